#include "HostProcess.h"

#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>


namespace HostProcess
{
    namespace
    {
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

        // True means only that the process was started, so the caller must check the code too. One
        // still running after 60 seconds gives STILL_ACTIVE (259), which Run treats as a failed
        // set-up.
        bool RunAndWait(std::string command, const std::string& folder, DWORD& code)
        {
            STARTUPINFOA startup{};
            startup.cb = sizeof(startup);
            PROCESS_INFORMATION process{};
            command.push_back('\0');
            if (!::CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                  folder.empty() ? nullptr : folder.c_str(), &startup, &process))
                return false;
            ::WaitForSingleObject(process.hProcess, 60000);
            ::GetExitCodeProcess(process.hProcess, &code);
            ::CloseHandle(process.hProcess);
            ::CloseHandle(process.hThread);
            return true;
        }

        struct BoxSearch
        {
            DWORD process;
            HWND found;
        };

        BOOL CALLBACK FindBox(HWND window, LPARAM param)
        {
            auto* search = reinterpret_cast<BoxSearch*>(param);
            DWORD pid = 0;
            ::GetWindowThreadProcessId(window, &pid);
            char cls[64] = {};
            ::GetClassNameA(window, cls, sizeof(cls));
            // #32770 is the window class of Windows dialogs, message boxes included. The process
            // id keeps out those of other programs, and returning FALSE ends the enumeration at
            // the first match.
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
        // The separator is kept, so callers can append a name directly.
        return self.substr(0, self.find_last_of("\\/") + 1);
    }

    std::string PluginLogPath()
    {
        char documents[MAX_PATH];
        ::SHGetFolderPathA(nullptr, CSIDL_PERSONAL | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, documents);
        return std::string(documents) + "\\My Games\\Skyrim Special Edition\\SKSE\\LorvaneAE.log";
    }

    Result Run(const std::string& standIn, const std::string& dll, const std::string& gameFolder,
               const std::vector<unsigned>& messages, const std::string& workingFolder)
    {
        Result result;
        DWORD setupCode = 0;
        if (!RunAndWait(Quote(standIn) + " --setup " + Quote(gameFolder) + " --plugin-dll " + Quote(dll), "",
                        setupCode) ||
            setupCode != 0)
        {
            result.exitCode = 0xDEADBEEF;
            return result;
        }

        // The game folder must end in a separator. An old report is deleted first, so that a child
        // that dies early cannot seem to have written it.
        const std::string reportPath = gameFolder + "standin-report.txt";
        ::DeleteFileA(reportPath.c_str());
        std::string command = Quote(gameFolder + "SkyrimSE.exe") + " --report " + Quote(reportPath);
        for (unsigned m : messages)
            command += " " + std::to_string(m);

        STARTUPINFOA startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process{};
        // CreateProcessA takes a writable, zero-terminated buffer, hence the copy.
        std::vector<char> line(command.begin(), command.end());
        line.push_back('\0');
        const std::string& startIn = workingFolder.empty() ? gameFolder : workingFolder;
        if (!::CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, startIn.c_str(), &startup,
                              &process))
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
                // The placeholder makes a box without a title count as seen.
                if (result.boxCaption.empty())
                    result.boxCaption = "(untitled)";
                ::PostMessageA(search.found, WM_COMMAND, IDOK, 0);
            }
        }
        // A wait of 0 only asks whether the process has ended or the loop ran out of time.
        // Termination is not immediate, so the endless wait after it is needed before the exit
        // code is read.
        if (::WaitForSingleObject(process.hProcess, 0) != WAIT_OBJECT_0)
            ::TerminateProcess(process.hProcess, 0xDEAD);
        ::WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        ::GetExitCodeProcess(process.hProcess, &code);
        result.exitCode = code;
        ::CloseHandle(process.hProcess);
        ::CloseHandle(process.hThread);

        // If the child wrote no report, the stream does not open and the output stays empty.
        std::ifstream in(reportPath, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        result.output = text.str();
        return result;
    }
}
