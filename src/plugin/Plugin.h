// The plug-in's outer shell: load, start-up, the script extender's messages,
// the editor thread and the unload line.
#pragma once

#include <string>

#include "platform/Abi.h"
#include "skse/Interfaces.h"

namespace Plugin
{
    // The whole load routine behind SKSEPlugin_Load.
    bool Load(const SKSE::LoadInterface* skse) noexcept;

    // Application info, settings and version check, then the compatibility checks.
    bool Startup();

    // Builds "<Documents>\My Games\Skyrim Special Edition\SKSE\LorvaneAE.log".
    // Ends the process through the assertion when Documents is not available.
    std::string LogFilePath();

    // Creates every folder along a path (each "\" or "/" ends one). True
    // when the last of them (the path up to its last separator) exists then.
    bool CreateFolders(const std::string& path);

    // Creates the folders of LogFilePath() and opens the log there. When the
    // folder cannot be had, one fatal line says so on standard output and
    // the log has no file; the load goes on. Returns the path opened, or "".
    std::string OpenLog();

    // The messaging listener.
    void GAME_CALL SKSEMessageHandler(SKSE::Message* message) noexcept;

    // The editor thread's start routine.
    unsigned long EditorThread(void* parameter) noexcept;

    // Message 1: every code patch and hook is installed from here.
    void OnAllPluginsLoaded();
    // Message 3: the camera controller is reset from here.
    void OnSaveGameLoaded();

    // Process detach: the unloading line (the singletons' teardowns follow).
    void OnProcessDetach() noexcept;

    // The messaging interface kept for the life of the library.
    const SKSE::MessagingInterface* Messaging();
}
