// The stand-in game: a Windows program named SkyrimSE.exe whose own image holds
// the planted game code at the game's offsets, and around it the game's own
// routines that run through every patched site (GameCode.h). It loads the
// plug-in from its Data\SKSE\Plugins folder the way the script extender does
// (with load and messaging interfaces of its own), calls SKSEPlugin_Load and
// sends the script extender's messages.
//
//   SkyrimSE.exe --setup FOLDER --plugin-dll DLL [--ini INI]
//       lays out a game folder: FOLDER\SkyrimSE.exe (this program),
//       FOLDER\Data\SKSE\Plugins\LorvaneAE.dll and its settings file.
//   SkyrimSE.exe [--report FILE] [MESSAGE ...]
//       runs in the current folder (the game folder) and sends the messages
//       (default 1 8 3); the report lists what happened, one "key=value" a line.
//   SkyrimSE.exe --play SCENARIO [--set KEY=VALUE ...] [--trace CSV] [--report FILE] [--quiet] [--fps N]
//                [--linger MS]
//       plays a scenario (Scenario.h) in this program's folder: writes the
//       scenario's settings file (with the --set changes after the
//       scenario's own), loads the plug-in, sends messages 1 and 8 and runs
//       the frames (Play.h); writes the trace and prints a summary per
//       situation. A bad scenario stops before anything runs, with one line
//       on standard error and exit code 2. The game has a window, a render
//       thread and input devices (GameWindow.h): it needs a display. With
//       --fps the frames keep to N a second, as under a display's vertical
//       sync, whatever the scenario's frame-rate line says (FramePacer.h);
//       without either each frame starts when the last is done. With
//       --linger the game waits up to MS after its window is gone for one
//       of the threads a plug-in ran at the last frame to end (the report
//       says when one did).
//   SkyrimSE.exe --situations
//       lists the situations a scenario may name, one a line.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Play.h"
#include "Scenario.h"
#include "game/EntryPoints.h"
#include "platform/Platform.h"
#include "skse/Interfaces.h"

namespace
{
    std::FILE* g_Report = nullptr;
    SKSE::EventCallback g_Listener = nullptr;
    int g_Registrations = 0;

    void Report(const std::string& line)
    {
        if (!g_Report)
            return;
        std::fprintf(g_Report, "%s\n", line.c_str());
        std::fflush(g_Report);
    }

    bool RegisterListener(SKSE::PluginHandle handle, const char* sender, SKSE::EventCallback callback)
    {
        ++g_Registrations;
        g_Listener = callback;
        Report(std::string("listener=") + (sender ? sender : "(null)") + " handle=" + std::to_string(handle));
        return true;
    }
    bool Dispatch(SKSE::PluginHandle, std::uint32_t, void*, std::uint32_t, const char*) { return false; }
    void* GetEventDispatcher(std::uint32_t) { return nullptr; }

    SKSE::MessagingInterface g_Messaging = {2, RegisterListener, Dispatch, GetEventDispatcher};

    void* QueryInterface(std::uint32_t id) { return id == SKSE::kInterfaceMessaging ? &g_Messaging : nullptr; }
    void* QueryNothing(std::uint32_t) { return nullptr; }
    SKSE::PluginHandle GetPluginHandle() { return 7; }
    std::uint32_t GetReleaseIndex() { return 0; }
    const void* GetPluginInfo(const char*) { return nullptr; }

    std::string SelfPath()
    {
        char path[MAX_PATH];
        const DWORD n = ::GetModuleFileNameA(nullptr, path, sizeof(path));
        return std::string(path, n);
    }

    bool MakeFolders(const std::string& path)
    {
        for (std::size_t i = 0; i < path.size(); ++i)
            if ((path[i] == '\\' || path[i] == '/') && i > 2)
                ::CreateDirectoryA(path.substr(0, i).c_str(), nullptr);
        return true;
    }

    int Setup(const std::string& folder, const std::string& dll, const std::string& ini)
    {
        const std::string root = folder.back() == '\\' || folder.back() == '/' ? folder : folder + "\\";
        const std::string plugins = root + "Data\\SKSE\\Plugins\\";
        MakeFolders(plugins + "LorvaneAE\\");
        if (!::CopyFileA(SelfPath().c_str(), (root + "SkyrimSE.exe").c_str(), FALSE))
        {
            std::fprintf(stderr, "stand-in: cannot copy the game into %s\n", root.c_str());
            return 1;
        }
        if (!::CopyFileA(dll.c_str(), (plugins + "LorvaneAE.dll").c_str(), FALSE))
        {
            std::fprintf(stderr, "stand-in: cannot copy %s\n", dll.c_str());
            return 1;
        }
        if (!ini.empty() && !::CopyFileA(ini.c_str(), (plugins + "LorvaneAE\\LorvaneAE.ini").c_str(), FALSE))
        {
            std::fprintf(stderr, "stand-in: cannot copy %s\n", ini.c_str());
            return 1;
        }
        return 0;
    }

    // The game's view of its own code: each site, resolved once by the
    // stand-in against its own image before the plug-in loads (a patched site
    // no longer matches its signature), and the first bytes there.
    void ReportSites(const char* when)
    {
        static const auto probes = EntryPoints::TryResolveAll(Platform::MainModule());
        for (const auto& probe : probes)
        {
            const EntryKind kind = probe.entry->Kind();
            if (kind != EntryKind::CodeLocation && kind != EntryKind::CallSite && kind != EntryKind::Function)
                continue;
            if (probe.resolution.status != Scanner::Status::Found)
                continue;
            // Enough bytes to cover the farthest patched offset (NopPatchSite3 + 0x66).
            constexpr int kDump = 0x70;
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(probe.resolution.address);
            char hex[3 * kDump + 1] = {};
            for (int i = 0; i < kDump; ++i)
                std::snprintf(hex + 3 * i, 4, "%02X ", bytes[i]);
            Report(std::string(when) + " " + probe.entry->Name() + "=" + std::string(hex, 3 * kDump - 1));
        }
    }

    int Run(const std::string& reportPath, std::vector<unsigned> messages)
    {
        if (!reportPath.empty())
            g_Report = std::fopen(reportPath.c_str(), "wb");
        if (messages.empty())
            messages = {SKSE::kMessagePostPostLoad, SKSE::kMessageDataLoaded, SKSE::kMessagePostLoadGame};

        HMODULE plugin = ::LoadLibraryA("Data\\SKSE\\Plugins\\LorvaneAE.dll");
        if (!plugin)
        {
            Report("loadlibrary=failed " + std::to_string(::GetLastError()));
            return 3;
        }
        using LoadFn = bool (*)(const SKSE::LoadInterface*);
        auto load = reinterpret_cast<LoadFn>(::GetProcAddress(plugin, "SKSEPlugin_Load"));
        if (!load || !::GetProcAddress(plugin, "SKSEPlugin_Version"))
        {
            Report("export=missing");
            return 4;
        }
        const bool noMessaging = std::getenv("LORVANE_STANDIN_NO_MESSAGING") != nullptr;
        SKSE::LoadInterface skse = {0x02000170, SKSE::kRuntime_1_6_353, 0, 0, noMessaging ? QueryNothing : QueryInterface,
                                    GetPluginHandle, GetReleaseIndex, GetPluginInfo};
        ReportSites("before-load");
        const bool loaded = load(&skse);
        Report(std::string("load=") + (loaded ? "1" : "0"));
        Report("registrations=" + std::to_string(g_Registrations));
        ReportSites("after-load");

        for (unsigned type : messages)
        {
            if (!g_Listener)
                break;
            SKSE::Message message{"SKSE", type, 0, nullptr};
            g_Listener(&message);
            Report("message=" + std::to_string(type));
            if (type == SKSE::kMessagePostPostLoad)
                ReportSites("after-message-1");
        }
        Report("done");
        if (g_Report)
            std::fclose(g_Report);
        g_Report = nullptr;
        return 0;
    }
    std::string SelfFolder()
    {
        const std::string self = SelfPath();
        return self.substr(0, self.find_last_of("\\/") + 1);
    }

    using LoadFn = bool (*)(const SKSE::LoadInterface*);

    // A path as this program opens it: under Wine a path of the Linux side
    // (/usr/share/...) becomes the drive path Wine gives it; anything else
    // stays as it is.
    std::string HostPath(const std::string& path)
    {
        if (path.empty() || path[0] != '/')
            return path;
        using DosNameFn = WCHAR*(CDECL*)(const char*);
        const auto dosName = reinterpret_cast<DosNameFn>(
            reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "wine_get_dos_file_name")));
        WCHAR* wide = dosName ? dosName(path.c_str()) : nullptr;
        if (!wide)
            return path;
        char narrow[MAX_PATH] = {};
        const int n = ::WideCharToMultiByte(CP_ACP, 0, wide, -1, narrow, MAX_PATH, nullptr, nullptr);
        ::HeapFree(::GetProcessHeap(), 0, wide);
        return n > 1 ? std::string(narrow) : path;
    }

    // Loads the plug-in from the game folder and calls SKSEPlugin_Load; false
    // when it refused (or could not be loaded at all, with a line on stderr).
    bool LoadPlugin(const std::string& folder)
    {
        const std::string dll = folder + "Data\\SKSE\\Plugins\\LorvaneAE.dll";
        HMODULE plugin = ::LoadLibraryA(dll.c_str());
        if (!plugin)
        {
            std::fprintf(stderr, "stand-in: cannot load %s (error %lu)\n", dll.c_str(), ::GetLastError());
            Report("loadlibrary=failed " + std::to_string(::GetLastError()));
            return false;
        }
        auto load = reinterpret_cast<LoadFn>(::GetProcAddress(plugin, "SKSEPlugin_Load"));
        if (!load || !::GetProcAddress(plugin, "SKSEPlugin_Version"))
        {
            std::fprintf(stderr, "stand-in: %s has no script extender exports\n", dll.c_str());
            Report("export=missing");
            return false;
        }
        SKSE::LoadInterface skse = {0x02000170, SKSE::kRuntime_1_6_353, 0, 0, QueryInterface,
                                    GetPluginHandle, GetReleaseIndex, GetPluginInfo};
        const bool loaded = load(&skse);
        Report(std::string("load=") + (loaded ? "1" : "0"));
        return loaded;
    }

    void Send(unsigned type)
    {
        if (!g_Listener)
            return;
        SKSE::Message message{"SKSE", type, 0, nullptr};
        g_Listener(&message);
        Report("message=" + std::to_string(type));
    }

    int PlayScenario(const std::string& file, const std::vector<std::pair<std::string, std::string>>& sets,
                     const std::string& trace, const std::string& reportPath, bool quiet, double fps,
                     double lingerMs)
    {
        StandIn::Scenario scenario;
        std::string error;
        if (!StandIn::LoadScenario(file, scenario, error))
        {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 2;
        }
        if (!sets.empty())
        {
            std::string missing, changed;
            if (!scenario.withSettings)
            {
                std::fprintf(stderr, "%s: --set with \"settings none\"; expected a settings file to change\n",
                             file.c_str());
                return 2;
            }
            if (!StandIn::ApplySets(scenario.settingsText, sets, changed, missing))
            {
                std::fprintf(stderr, "--set %s: no key \"%s\" in %s; expected a KEY of a KEY=VALUE line there\n",
                             missing.c_str(), missing.c_str(), scenario.settingsPath.c_str());
                return 2;
            }
            scenario.settingsText = changed;
        }
        // The scenario's settings file, where the plug-in looks for it.
        const std::string folder = SelfFolder();
        const std::string settings = folder + "Data\\SKSE\\Plugins\\LorvaneAE\\LorvaneAE.ini";
        MakeFolders(settings);
        if (scenario.withSettings)
        {
            std::FILE* f = std::fopen(settings.c_str(), "wb");
            const bool written = f && std::fwrite(scenario.settingsText.data(), 1, scenario.settingsText.size(), f) ==
                                          scenario.settingsText.size();
            if (!f || std::fclose(f) != 0 || !written)
            {
                std::fprintf(stderr, "stand-in: cannot write %s\n", settings.c_str());
                return 1;
            }
        }
        else
            ::DeleteFileA(settings.c_str());
        // The scenario's fonts, in the settings folder's Fonts folder.
        for (const std::string& font : scenario.fonts)
        {
            const std::string from = HostPath(font);
            const std::string name = from.substr(from.find_last_of("\\/") + 1);
            const std::string to = folder + "Data\\SKSE\\Plugins\\LorvaneAE\\Fonts\\" + name;
            MakeFolders(to);
            if (!::CopyFileA(from.c_str(), to.c_str(), FALSE))
            {
                std::fprintf(stderr, "stand-in: cannot copy the font %s to %s (error %lu)\n", font.c_str(), to.c_str(),
                             ::GetLastError());
                return 1;
            }
        }

        if (!reportPath.empty())
            g_Report = std::fopen(reportPath.c_str(), "wb");
        StandIn::PlayOptions options;
        options.tracePath = trace;
        options.summary = !quiet;
        options.report = g_Report;
        options.framesPerSecond = fps;
        options.lingerMs = lingerMs;
        {
            const std::string full = trace.empty() ? std::string() : [&] {
                char path[MAX_PATH];
                const DWORD n = ::GetFullPathNameA(trace.c_str(), sizeof path, path, nullptr);
                return n > 0 && n < sizeof path ? std::string(path, n) : trace;
            }();
            const auto slash = full.find_last_of("\\/");
            options.shotFolder = slash == std::string::npos ? folder : full.substr(0, slash + 1);
        }
        const int status = StandIn::Play(scenario, options, [&] { return LoadPlugin(folder); }, &Send);
        Report("done");
        if (g_Report)
            std::fclose(g_Report);
        g_Report = nullptr;
        return status;
    }
}

int main(int argc, char** argv)
{
    std::string report, setup, dll, ini, play, trace;
    double fps = 0, linger = 0;
    std::vector<std::pair<std::string, std::string>> sets;
    bool quiet = false;
    std::vector<unsigned> messages;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc)
            {
                std::fprintf(stderr, "stand-in: %s needs a value\n", arg.c_str());
                std::exit(2);
            }
            out = argv[++i];
        };
        if (arg == "--report")
            value(report);
        else if (arg == "--setup")
            value(setup);
        else if (arg == "--plugin-dll")
            value(dll);
        else if (arg == "--ini")
            value(ini);
        else if (arg == "--play")
            value(play);
        else if (arg == "--trace")
            value(trace);
        else if (arg == "--quiet")
            quiet = true;
        else if (arg == "--fps")
        {
            std::string rate;
            value(rate);
            char* end = nullptr;
            fps = std::strtod(rate.c_str(), &end);
            if (end == rate.c_str() || *end || !(fps >= 1 && fps <= 1000))
            {
                std::fprintf(stderr, "stand-in: --fps needs a frame rate from 1 to 1000, not %s\n", rate.c_str());
                return 2;
            }
        }
        else if (arg == "--situations")
        {
            for (const auto& situation : StandIn::Situations())
                std::printf("%-13s %s\n", situation.name, situation.what);
            return 0;
        }
        else if (arg == "--linger")
        {
            std::string ms;
            value(ms);
            char* end = nullptr;
            linger = std::strtod(ms.c_str(), &end);
            if (end == ms.c_str() || *end || !(linger >= 0 && linger <= 60000))
            {
                std::fprintf(stderr, "stand-in: --linger needs milliseconds from 0 to 60000, not %s\n", ms.c_str());
                return 2;
            }
        }
        else if (arg == "--set")
        {
            std::string pair;
            value(pair);
            const auto eq = pair.find('=');
            if (eq == std::string::npos || eq == 0)
            {
                std::fprintf(stderr, "stand-in: --set needs KEY=VALUE, not %s\n", pair.c_str());
                return 2;
            }
            sets.emplace_back(pair.substr(0, eq), pair.substr(eq + 1));
        }
        else
        {
            char* end = nullptr;
            const unsigned long type = std::strtoul(arg.c_str(), &end, 10);
            if (end == arg.c_str() || *end)
            {
                std::fprintf(stderr, "stand-in: unknown argument %s\n", arg.c_str());
                return 2;
            }
            messages.push_back(static_cast<unsigned>(type));
        }
    }
    if (!setup.empty())
    {
        if (dll.empty())
        {
            std::fprintf(stderr, "stand-in: --setup needs --plugin-dll\n");
            return 2;
        }
        return Setup(setup, dll, ini);
    }
    if (!play.empty())
    {
        if (!messages.empty())
        {
            std::fprintf(stderr, "stand-in: --play sends its own messages\n");
            return 2;
        }
        return PlayScenario(play, sets, trace, report, quiet, fps, linger);
    }
    return Run(report, messages);
}
