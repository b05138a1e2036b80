// The script extender's plug-in interface as the loader passes it to us: the
// load interface, the messaging interface and its message record, and the
// plug-in version record the loader reads from our export table. The layouts
// are the loader's binary contract, so every field is checked at compile time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/Abi.h"

namespace SKSE
{
    using PluginHandle = std::uint32_t;

    constexpr std::uint32_t kInterfaceMessaging = 5;

    // Message types the plug-in reacts to.
    constexpr std::uint32_t kMessagePostPostLoad = 1;
    constexpr std::uint32_t kMessagePostLoadGame = 3;
    constexpr std::uint32_t kMessageDataLoaded = 8;

    struct LoadInterface
    {
        std::uint32_t skseVersion;     // 00
        std::uint32_t runtimeVersion;  // 04
        std::uint32_t editorVersion;   // 08
        std::uint32_t isEditor;        // 0C
        void*(GAME_CALL* QueryInterface)(std::uint32_t id);             // 10
        PluginHandle(GAME_CALL* GetPluginHandle)();                      // 18
        std::uint32_t(GAME_CALL* GetReleaseIndex)();                     // 20
        const void*(GAME_CALL* GetPluginInfo)(const char* name);         // 28
    };
    static_assert(offsetof(LoadInterface, QueryInterface) == 0x10);
    static_assert(offsetof(LoadInterface, GetPluginHandle) == 0x18);
    static_assert(offsetof(LoadInterface, GetReleaseIndex) == 0x20);
    static_assert(offsetof(LoadInterface, GetPluginInfo) == 0x28);
    static_assert(sizeof(LoadInterface) == 0x30);

    struct Message
    {
        const char* sender;      // 00
        std::uint32_t type;      // 08
        std::uint32_t dataLen;   // 0C
        void* data;              // 10
    };
    static_assert(offsetof(Message, type) == 0x08);
    static_assert(offsetof(Message, dataLen) == 0x0C);
    static_assert(offsetof(Message, data) == 0x10);
    static_assert(sizeof(Message) == 0x18);

    using EventCallback = void(GAME_CALL*)(Message* message);

    struct MessagingInterface
    {
        std::uint32_t interfaceVersion;  // 00
        bool(GAME_CALL* RegisterListener)(PluginHandle listener, const char* sender, EventCallback handler);  // 08
        bool(GAME_CALL* Dispatch)(PluginHandle sender, std::uint32_t type, void* data, std::uint32_t dataLen,
                                  const char* receiver);                                                    // 10
        void*(GAME_CALL* GetEventDispatcher)(std::uint32_t dispatcherId);                                   // 18
    };
    static_assert(offsetof(MessagingInterface, RegisterListener) == 0x08);
    static_assert(offsetof(MessagingInterface, Dispatch) == 0x10);
    static_assert(offsetof(MessagingInterface, GetEventDispatcher) == 0x18);
    static_assert(sizeof(MessagingInterface) == 0x20);

    // Runtime versions in the loader's packing: major in bits 24-31, minor in
    // 16-23, build in 4-15, sub-build in 0-3.
    constexpr std::uint32_t MakeRuntimeVersion(std::uint32_t major, std::uint32_t minor, std::uint32_t build,
                                               std::uint32_t sub)
    {
        return (major << 24) | (minor << 16) | ((build & 0xFFF) << 4) | (sub & 0xF);
    }
    constexpr std::uint32_t kRuntime_1_6_353 = MakeRuntimeVersion(1, 6, 353, 0);
    static_assert(kRuntime_1_6_353 == 0x01061610);

    // The version record the loader reads from the mapped file before calling
    // SKSEPlugin_Load. It must be constant-initialised data.
    struct PluginVersionData
    {
        static constexpr std::uint32_t kVersion = 1;
        // Flag for a plug-in that finds every game address by byte signatures.
        static constexpr std::uint32_t kVersionIndependentSignatureScanning = 2;

        std::uint32_t dataVersion;                        // 000
        std::uint32_t pluginVersion;                      // 004
        char name[256];                                   // 008
        char author[256];                                 // 108
        char supportEmail[252];                           // 208
        std::uint32_t versionIndependenceEx;              // 304
        std::uint32_t versionIndependence;                // 308
        std::uint32_t compatibleVersions[16];             // 30C
        std::uint32_t seVersionRequired;                  // 34C
    };
    static_assert(offsetof(PluginVersionData, dataVersion) == 0x000);
    static_assert(offsetof(PluginVersionData, pluginVersion) == 0x004);
    static_assert(offsetof(PluginVersionData, name) == 0x008);
    static_assert(offsetof(PluginVersionData, author) == 0x108);
    static_assert(offsetof(PluginVersionData, supportEmail) == 0x208);
    static_assert(offsetof(PluginVersionData, versionIndependenceEx) == 0x304);
    static_assert(offsetof(PluginVersionData, versionIndependence) == 0x308);
    static_assert(offsetof(PluginVersionData, compatibleVersions) == 0x30C);
    static_assert(offsetof(PluginVersionData, seVersionRequired) == 0x34C);
    static_assert(sizeof(PluginVersionData) == 848);
}
