// The DLL's entry point and the two exports the script extender looks for.
#include "platform/Platform.h"
#include "plugin/Plugin.h"
#include "skse/VersionRecord.h"

namespace
{
    // The loader's reasons for calling the entry point.
    constexpr unsigned long kProcessDetach = 0;
    constexpr unsigned long kProcessAttach = 1;
}

extern "C"
{
    // Constant-initialised: the loader reads it from the mapped file before any
    // of our code has run.
    __declspec(dllexport) extern constinit const SKSE::PluginVersionData SKSEPlugin_Version = Plugin::kVersionRecord;

    __declspec(dllexport) bool SKSEPlugin_Load(const SKSE::LoadInterface* skse) noexcept
    {
        return Plugin::Load(skse);
    }

    // The system's DLL entry point (BOOL WINAPI DllMain(HINSTANCE, DWORD,
    // LPVOID); on x64 there is one calling convention).
    int DllMain(void* instance, unsigned long reason, void*) noexcept
    {
        if (reason == kProcessAttach)
            Platform::DisableThreadNotifications(instance);
        else if (reason == kProcessDetach)
            Plugin::OnProcessDetach();
        return 1;
    }
}
