// Editor sessions in child processes of the Windows test program: each starts
// with fresh singletons and hooks and ends with the process's teardown. The
// parent writes the session's settings ("key=value" lines) into a folder and
// starts this program again with a filter that runs one disabled child test;
// the child reads the settings, plays, reports what it saw ("key=value"
// lines) and writes the plug-in's log there.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "HostProcess.h"
#include "TestSupport.h"

namespace EditorSession
{
    // The child learns its folder from this variable.
    constexpr const char* kFolderVariable = "LORVANE_EDITOR_SESSION";

    using Values = std::map<std::string, std::string>;

    inline Values ReadValues(const std::string& path)
    {
        Values values;
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line))
        {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            const auto eq = line.find('=');
            if (eq != std::string::npos)
                values[line.substr(0, eq)] = line.substr(eq + 1);
        }
        return values;
    }

    inline int Int(const Values& values, const std::string& key, int fallback = 0)
    {
        const auto it = values.find(key);
        return it == values.end() ? fallback : std::atoi(it->second.c_str());
    }

    // ---- the child's side ---------------------------------------------------

    class Report
    {
    public:
        explicit Report(const std::string& path) : m_Out(path, std::ios::binary) {}
        template <typename T>
        void operator()(const std::string& key, const T& value)
        {
            std::ostringstream text;
            text << value;
            m_Out << key << "=" << text.str() << "\n";
            m_Out.flush();
        }

    private:
        std::ofstream m_Out;
    };

    // ---- the parent's side --------------------------------------------------

    struct Session
    {
        Values report;
        std::vector<std::string> log;
        unsigned long exitCode = 0;

        bool Logged(const std::string& line) const
        {
            for (const auto& l : log)
                if (l == line)
                    return true;
            return false;
        }
        bool LoggedStart(const std::string& head) const
        {
            for (const auto& l : log)
                if (l.rfind(head, 0) == 0)
                    return true;
            return false;
        }
        int Count(const std::string& line) const
        {
            int n = 0;
            for (const auto& l : log)
                n += l == line;
            return n;
        }
        std::string At(const std::string& key) const
        {
            const auto it = report.find(key);
            return it == report.end() ? "(none)" : it->second;
        }
        // The log lines from the first one that starts with `head`.
        std::vector<std::string> From(const std::string& head) const
        {
            for (std::size_t i = 0; i < log.size(); ++i)
                if (log[i].rfind(head, 0) == 0)
                    return {log.begin() + static_cast<long>(i), log.end()};
            return {};
        }
        std::string LogText() const
        {
            std::string text;
            for (const auto& l : log)
                text += l + "\n";
            return text;
        }
    };

    // Plays one session in a child process running the disabled test `child`
    // ("Suite.DISABLED_Name"). `exe` is the program to run (this one, or a
    // copy of it in the game folder); the game folder is the child's current
    // folder.
    inline Session Play(const std::string& child, const std::string& settings, const TestSupport::TempFolder& folder,
                        std::string exe = "", const char* dllOverrides = nullptr)
    {
        Session session;
        const std::string root = folder.Path();
        std::ofstream(root + "session.txt", std::ios::binary) << settings;
        if (exe.empty())
            exe = HostProcess::SelfPath();
        std::string command = "\"" + exe + "\" --gtest_also_run_disabled_tests --gtest_filter=" + child;
        ::SetEnvironmentVariableA(kFolderVariable, root.c_str());
        if (dllOverrides)
            ::SetEnvironmentVariableA("WINEDLLOVERRIDES", dllOverrides);
        STARTUPINFOA startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process{};
        const BOOL started = ::CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                              root.c_str(), &startup, &process);
        ::SetEnvironmentVariableA(kFolderVariable, nullptr);
        if (dllOverrides)
            ::SetEnvironmentVariableA("WINEDLLOVERRIDES", nullptr);
        if (!started)
        {
            ADD_FAILURE() << "cannot start " << command;
            return session;
        }
        if (::WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0)
        {
            ADD_FAILURE() << "the session did not end";
            ::TerminateProcess(process.hProcess, 0xDEAD);
            ::WaitForSingleObject(process.hProcess, INFINITE);
        }
        DWORD code = 0;
        ::GetExitCodeProcess(process.hProcess, &code);
        session.exitCode = code;
        ::CloseHandle(process.hProcess);
        ::CloseHandle(process.hThread);
        session.report = ReadValues(root + "report.txt");
        session.log = TestSupport::ReadLogLines(root + "editor.log");
        return session;
    }
}
