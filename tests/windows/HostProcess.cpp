#include "HostProcess.h"

#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "skse/Interfaces.h"

namespace HostProcess
{
    namespace
    {
        std::FILE* g_Report = nullptr;
        SKSE::EventCallback g_Listener = nullptr;
        int g_Registrations = 0;

        void Report(const std::string& line)
        {
            if (g_Report)
            {
                std::fprintf(g_Report, "%s\n", line.c_str());
                std::fflush(g_Report);
            }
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

        struct BoxSearch
        {
            DWORD process;
            HWND found;
        };

        // Quotes one argument; backslashes before the closing quote are doubled.
        std::string Quote(const std::string& arg)
        {
            std::string quoted = "\"" + arg;
            std::size_t trailing = 0;
            while (trailing < arg.size() && arg[arg.size() - 1 - trailing] == '\\')
                ++trailing;
            quoted.append(trailing, '\\');
            return quoted + "\"";
        }

        BOOL CALLBACK FindBox(HWND window, LPARAM param)
        {
            auto* search = reinterpret_cast<BoxSearch*>(param);
            DWORD pid = 0;
            ::GetWindowThreadProcessId(window, &pid);
            char cls[64] = {};
            ::GetClassNameA(window, cls, sizeof(cls));
            if (pid == search->process && std::strcmp(cls, "#32770") == 0 && ::IsWindowVisible(window))
            {
                search->found = window;
                return FALSE;
            }
            return TRUE;
        }
    }

    std::string SelfPath()
    {
        char path[MAX_PATH];
        const DWORD n = ::GetModuleFileNameA(nullptr, path, sizeof(path));
        return std::string(path, n);
    }

    std::string SelfFolder()
    {
        const std::string self = SelfPath();
        return self.substr(0, self.find_last_of("\\/") + 1);
    }

    std::string PluginLogPath()
    {
        char documents[MAX_PATH];
        ::SHGetFolderPathA(nullptr, CSIDL_PERSONAL | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, documents);
        return std::string(documents) + "\\My Games\\Skyrim Special Edition\\SKSE\\LorvaneAE.log";
    }

    Result Run(const std::string& dll, const std::string& gameFolder, const std::vector<unsigned>& messages)
    {
        Result result;
        const std::string reportPath = gameFolder + "host-report.txt";
        ::DeleteFileA(reportPath.c_str());

        std::string command = Quote(SelfPath()) + " --host " + Quote(dll) + " " + Quote(gameFolder) + " " +
                              Quote(reportPath);
        for (unsigned m : messages)
            command += " " + std::to_string(m);

        STARTUPINFOA startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process{};
        std::vector<char> line(command.begin(), command.end());
        line.push_back('\0');
        if (!::CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        {
            result.exitCode = 0xDEADBEEF;
            return result;
        }

        // Wait for the child, closing any message box it shows (after 60 s it is killed).
        for (int waited = 0; waited < 60000; waited += 50)
        {
            if (::WaitForSingleObject(process.hProcess, 50) == WAIT_OBJECT_0)
                break;
            BoxSearch search{process.dwProcessId, nullptr};
            ::EnumWindows(FindBox, reinterpret_cast<LPARAM>(&search));
            if (search.found && result.boxCaption.empty() && result.boxText.empty())
            {
                char caption[256] = {}, text[1024] = {};
                ::GetWindowTextA(search.found, caption, sizeof(caption));
                ::GetDlgItemTextA(search.found, 0xFFFF, text, sizeof(text));
                result.boxCaption = caption;
                result.boxText = text;
                if (result.boxCaption.empty())
                    result.boxCaption = "(untitled)";
                ::PostMessageA(search.found, WM_COMMAND, IDOK, 0);
            }
        }
        if (::WaitForSingleObject(process.hProcess, 0) != WAIT_OBJECT_0)
            ::TerminateProcess(process.hProcess, 0xDEAD);
        ::WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        ::GetExitCodeProcess(process.hProcess, &code);
        result.exitCode = code;
        ::CloseHandle(process.hProcess);
        ::CloseHandle(process.hThread);

        std::ifstream in(reportPath, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        result.output = text.str();
        return result;
    }

    int HostMain(int argc, char** argv)
    {
        if (argc < 5)
            return 2;
        const std::string dll = argv[2];
        const std::string game = argv[3];
        g_Report = std::fopen(argv[4], "wb");
        ::SetCurrentDirectoryA(game.c_str());

        // The host executable named by the settings is loaded, as the game's is.
        ::LoadLibraryA((game + "Host.dll").c_str());

        HMODULE plugin = ::LoadLibraryA(dll.c_str());
        if (!plugin)
        {
            Report("loadlibrary=failed");
            return 3;
        }
        using LoadFn = bool (*)(const SKSE::LoadInterface*);
        auto load = reinterpret_cast<LoadFn>(::GetProcAddress(plugin, "SKSEPlugin_Load"));
        if (!load)
        {
            Report("export=missing");
            return 4;
        }
        const bool noMessaging = std::getenv("LORVANE_HOST_NO_MESSAGING") != nullptr;
        SKSE::LoadInterface skse = {0x02000170, 0x01061610, 0, 0, noMessaging ? QueryNothing : QueryInterface,
                                    GetPluginHandle, GetReleaseIndex, GetPluginInfo};
        const bool loaded = load(&skse);
        Report(std::string("load=") + (loaded ? "1" : "0"));
        Report("registrations=" + std::to_string(g_Registrations));

        for (int i = 5; i < argc; ++i)
        {
            if (!g_Listener)
                break;
            SKSE::Message message{"SKSE", static_cast<std::uint32_t>(std::strtoul(argv[i], nullptr, 10)), 0, nullptr};
            g_Listener(&message);
            Report(std::string("message=") + argv[i]);
        }
        Report("done");
        std::fclose(g_Report);
        g_Report = nullptr;
        return 0;
    }
}
