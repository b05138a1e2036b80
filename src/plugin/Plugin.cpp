/*
 * Connects the plug-in to SKSE and starts its parts in order. Load() opens the log, runs Startup()
 * for the settings and version check, registers the message listener and applies the load-time
 * patches. The rest follows SKSE's messages: further patches once the plug-ins are loaded, the
 * editor thread and the settings watcher once the game data is there, and a call to the controller
 * after a save is loaded. g_Started links the two phases, as messages are ignored unless Startup()
 * succeeded. Exceptions are caught and logged before they can reach SKSE.
 */
#include "plugin/Plugin.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <thread>

#include "base/Log.h"
#include "base/Version.h"
#include "camera/Controller.h"
#include "config/ConfigSystem.h"
#include "editor/Editor.h"
#include "editor/Host.h"
#include "platform/Platform.h"
#include "plugin/Compatibility.h"
#include "plugin/FileSystem.h"
#include "wiring/Patch.h"

namespace Plugin
{
    namespace
    {
        // Null until Load() has obtained the interface, so Messaging() can return null.
        const SKSE::MessagingInterface* g_Messaging = nullptr;
        // Whether Startup() succeeded. The listener is registered either way,
        // but a plug-in that refused to start touches no game code: its
        // settings were never read.
        bool g_Started = false;
        // Used only as a number in the log message; the folder itself is chosen inside
        // Platform::DocumentsFolder().
        constexpr int kDocumentsFolderId = 5;
    }

    const SKSE::MessagingInterface* Messaging() { return g_Messaging; }

    std::string LogFilePath()
    {
        char tail[260];
        std::snprintf(tail, sizeof(tail), "\\My Games\\Skyrim Special Edition\\SKSE\\%s.log", kName);

        std::string documents;
        long result = 0;
        unsigned long lastError = 0;
        if (!Platform::DocumentsFolder(documents, result, lastError))
        {
            LogFatal("SHGetFolderPath %08X failed (result = %08X lasterr = %08X)", kDocumentsFolderId,
                     static_cast<unsigned>(result), static_cast<unsigned>(lastError));
            LogAssertionFailedCode("Log.cpp", 64, "SUCCEEDED(err)", result);
        }
        std::string path = documents + tail;
        // 259 characters and the closing zero fill a 260-byte path buffer.
        if (path.size() >= 260)
        {
            // The narrow file functions cannot open it; lines go to standard output.
            LogFatal("log path longer than 259 characters: %s", path.c_str());
            return {};
        }
        return path;
    }

    // Creates every folder in front of the last separator, parents first: "C:\Logs\Mod\x.log"
    // tries "C:", "C:\Logs" and "C:\Logs\Mod", and never the file name itself.
    bool CreateFolders(const std::string& path)
    {
        for (std::size_t i = 0; i < path.size(); ++i)
        {
            if (path[i] == '\\' || path[i] == '/')
            {
                // The result is ignored because a folder that already exists also gives false; the
                // check at the end decides.
                if (i > 0)
                    Platform::CreateFolder(path.substr(0, i));
            }
        }
        const std::size_t last = path.find_last_of("\\/");
        // A path with no folder part, or with only a leading separator, needs nothing created.
        return last == std::string::npos || last == 0 || Platform::PathExists(path.substr(0, last));
    }

    // An empty result means no log file was opened because the path was too long or its folder is
    // missing; otherwise the result is that of Log::Open().
    std::string OpenLog()
    {
        const std::string path = LogFilePath();
        if (path.empty())
            return {};
        if (!CreateFolders(path))
        {
            LogFatal("Log folder %s cannot be created: the log is written to standard output only.",
                     path.substr(0, path.find_last_of("\\/")).c_str());
            return {};
        }
        return Log::Open(path);
    }

    bool Startup()
    {
        if (!FileSystem::Get().Load())
            return false;
        if (ConfigSystem::Get().CheckCompatibility == 0)
            return true;
        // Must follow a successful FileSystem load, since it works on the settings read there. Its
        // findings do not change the result of Startup().
        CompatibilityCheck();
        return true;
    }

    bool Load(const SKSE::LoadInterface* skse) noexcept
    {
        try
        {
            // Comes first so that the messages of the steps below have a log to go to. An empty
            // result does not stop the load.
            OpenLog();
            Log::SetLogLevel(5);
            Log::SetPrintLevel(5);
            Log::Write(Log::kLevelMessage, "%s v%i.%i.%i", kDisplayName, kVersionMajor, kVersionMinor, kVersionPatch);

            const bool started = Startup();
            // Set before the listener is registered, so the handler finds the final value from its
            // first message on.
            g_Started = started;

            g_Messaging = skse ? static_cast<const SKSE::MessagingInterface*>(
                                     skse->QueryInterface(SKSE::kInterfaceMessaging))
                               : nullptr;
            if (!g_Messaging)
            {
                LogFatal("[FATAL ERROR] Failed to load SKSE messaging interface.\n");
                return false;
            }
            // skse cannot be null here, because a null one leaves g_Messaging null and has already
            // returned.
            g_Messaging->RegisterListener(skse->GetPluginHandle(), "SKSE", SKSEMessageHandler);

            if (!started)
                return false;

            // Reached only when the start-up checks passed and the listener is registered.
            Patch::ApplyLoadTimePatches();
            return true;
        }
        catch (const std::exception& e)
        {
            LogFatal("[FATAL ERROR] %s failed to load: %s", kDisplayName, e.what());
        }
        catch (...)
        {
            LogFatal("[FATAL ERROR] %s failed to load.", kDisplayName);
        }
        return false;
    }

    void GAME_CALL SKSEMessageHandler(SKSE::Message* message) noexcept
    {
        if (!message || !g_Started)
            return;
        try
        {
            switch (message->type)
            {
            case SKSE::kMessagePostPostLoad: OnAllPluginsLoaded(); break;
            case SKSE::kMessagePostLoadGame: OnSaveGameLoaded(); break;
            case SKSE::kMessageDataLoaded:
                // The two starts are independent: if one fails, that is logged and the other is
                // still tried.
                if (!Platform::StartThread(EditorThread, nullptr))
                    LogLine("   EditorThread:\t\t\tcould not be started");
                if (!SettingsWatcher::Start(ConfigSystem::Get()))
                    LogLine("   SettingsWatcher:\t\t\tcould not be started");
                break;
            default: break;
            }
        }
        catch (const std::exception& e)
        {
            LogFatal("[FATAL ERROR] message %u: %s", message->type, e.what());
        }
        catch (...)
        {
            LogFatal("[FATAL ERROR] message %u failed.", message->type);
        }
    }

    unsigned long EditorThread(void*) noexcept
    {
        // The game's start settles first: a process that ends right after
        // message 8 (a tool, a test, a game that quits at once) ends this
        // thread while it sleeps here, never while it holds a lock (the
        // log's, the heap's) that the teardown at exit will want.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        // The host data must be set before the editor runs. If building or handing over the path
        // throws, the thread ends with 0 and the rest of the plug-in goes on.
        try
        {
            // What the editor takes from the application info.
            Editor::SetHost({FileSystem::Get().m_ApplicationPath});
        }
        catch (...)
        {
            LogLine("   EditorThread:\t\t\tthe application info could not be handed to the editor, it does not start");
            return 0;
        }
        return Editor::RunEditorThread();
    }

    void OnAllPluginsLoaded() { Patch::SkyrimSE(); }

    void OnSaveGameLoaded()
    {
        // A save can be loaded while no controller exists; the message is then dropped.
        if (LorvaneSE* controller = LorvaneSE::Instance())
            controller->OnSaveGameLoaded();
    }

    // Only writes a log line; the paths and names are cleared later by the holder in
    // FileSystem::Get().
    void OnProcessDetach() noexcept
    {
        try
        {
            LogLine(" %s Unloading...", kDisplayName);
        }
        catch (...)
        {
            // The log line itself failed: there is nowhere left to say so,
            // and nothing may escape into the loader's detach.
        }
    }
}
