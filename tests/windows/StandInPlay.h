// Playing a scenario in the stand-in game from a test: the game folder, the
// process, its trace (by column name), its report and the plug-in's log.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "HostProcess.h"
#include "TestSupport.h"
#include "plugin/Plugin.h"

namespace StandInTest
{
    // The name is appended directly, so SelfFolder() has to end in a path separator; the same
    // holds for PluginDll().
    inline std::string StandIn() { return HostProcess::SelfFolder() + LORVANE_STANDIN_EXE; }
    inline std::string PluginDll() { return HostProcess::SelfFolder() + LORVANE_PLUGIN_DLL; }

    inline std::string FullPath(const std::string& path)
    {
        // GetFullPathNameA returns the length without the terminator on success, the needed size
        // when the buffer is too small, and 0 on failure. Only the first case passes both tests
        // below; otherwise the path comes back unchanged.
        char full[MAX_PATH];
        const DWORD n = ::GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
        return n > 0 && n < sizeof full ? std::string(full, n) : path;
    }

    inline std::vector<std::string> Split(const std::string& line, char separator)
    {
        std::vector<std::string> parts;
        std::string part;
        std::istringstream in(line);
        while (std::getline(in, part, separator))
            parts.push_back(part);
        // getline yields nothing after a final separator, so the empty last cell is added by hand:
        // "a,b," gives "a", "b" and "". Without it a row whose last column is empty would come out
        // one cell short. An empty line gives no parts at all.
        if (!line.empty() && line.back() == separator)
            parts.emplace_back();
        return parts;
    }

    inline std::vector<std::string> Lines(const std::string& text)
    {
        std::vector<std::string> lines;
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line))
        {
            // Drops the CR of a CRLF ending, which would otherwise stick to the last cell or
            // column name of the line.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(line);
        }
        return lines;
    }

    // One frame of the trace, by column name.
    struct Row
    {
        // Column name to index in cells. The rows of one trace share a single map; it is null in a
        // default-made Row.
        std::shared_ptr<const std::map<std::string, std::size_t>> columns;
        std::vector<std::string> cells;
        const std::string& Text(const std::string& column) const
        {
            // A null map, an unknown column and a row too short for the column all end in a test
            // failure and an empty string, never in a read out of range.
            const auto it = columns ? columns->find(column) : decltype(columns->end()){};
            if (!columns || it == columns->end() || it->second >= cells.size())
            {
                ADD_FAILURE() << "no column " << column;
                // Static because the function returns a reference that must outlive the call.
                static const std::string none;
                return none;
            }
            return cells[it->second];
        }
        // Text without a leading number reads as 0, and so does a missing column, though that also
        // records a failure.
        float Num(const std::string& column) const { return std::strtof(Text(column).c_str(), nullptr); }
        bool Hid(const std::string& node) const
        {
            // The cell is a list separated by '|'. Whole names are compared, so a node is not
            // matched by a longer name that contains it.
            for (const auto& n : Split(Text("hidden"), '|'))
                if (n == node)
                    return true;
            return false;
        }
        // Camera minus head, per axis.
        float Offset(char axis) const
        {
            const std::string a(1, axis);
            return Num("cam_" + a) - Num("head_" + a);
        }
        bool CameraIsTheGames() const
        {
            // Exact comparison is intended: both sides are parsed from the trace in the same way,
            // so equal text gives equal floats. There is no tolerance for rounding.
            return Num("cam_x") == Num("game_cam_x") && Num("cam_y") == Num("game_cam_y") &&
                   Num("cam_z") == Num("game_cam_z");
        }
    };

    struct Segment
    {
        std::string situation;
        // Zero-based indices into Played::rows, with last included: 0 and 11 cover twelve frames.
        std::size_t first = 0, last = 0;
    };

    struct Played
    {
        unsigned long exitCode = 0;
        std::string out, err, report;
        std::vector<Row> rows;
        std::vector<Segment> segments;
        std::vector<std::string> log;
        std::map<std::string, std::string> pngs;   // every PNG the game folder holds afterwards, by name

        // The last frame of the n-th segment of this situation.
        const Row& Last(const std::string& situation, int n = 0) const
        {
            // n counts from 0 and drops only on a segment whose situation matches. With segments
            // A, B, A and n = 1, the first A lowers n to 0, B leaves it alone, and the second A is
            // returned. The reference points into rows, so the Played must outlive it.
            for (const auto& s : segments)
                if (s.situation == situation && n-- == 0 && s.last < rows.size())
                    return rows[s.last];
            ADD_FAILURE() << "no segment " << situation;
            static const Row none;
            return none;
        }
        std::vector<const Row*> Frames(const std::string& situation) const
        {
            // Joins the frames of every matching segment in order. The pointers go into rows and
            // last only as long as this Played and its unchanged vector; no match gives an empty
            // list and no failure.
            std::vector<const Row*> frames;
            for (const auto& s : segments)
                if (s.situation == situation)
                    for (std::size_t i = s.first; i <= s.last && i < rows.size(); ++i)
                        frames.push_back(&rows[i]);
            return frames;
        }
        std::string ReportValue(const std::string& key) const
        {
            for (const auto& line : Lines(report))
                if (line.rfind(key + "=", 0) == 0)
                    return line.substr(key.size() + 1);
            // A missing key and a key with an empty value look the same to the caller.
            return "";
        }
        bool Logged(const std::string& text) const
        {
            for (const auto& l : log)
                if (l.find(text) != std::string::npos)
                    return true;
            return false;
        }
    };

    inline std::string ReadText(const std::string& path) { return TestSupport::ReadFile(path); }

    // Plays `scenario` (its text; "settings.ini" in it is the shipped
    // settings file, copied beside it) in a fresh game folder.
    // `during`, when given, runs while the stand-in plays (its process handle
    // and id), before the test waits for it to end; `prepare` gets the game
    // folder before the stand-in starts.
    inline Played Play(const std::string& scenario, const std::vector<std::string>& arguments = {},
                       const std::string& scenarioPath = "",
                       const std::function<void(HANDLE, DWORD)>& during = {},
                       const std::function<void(const std::string& game)>& prepare = {})
    {
        Played played;
        TestSupport::TempFolder folder;
        const std::string game = folder.Path();
        const std::string plugins = game + "Data\\SKSE\\Plugins\\";
        Plugin::CreateFolders(plugins + "LorvaneAE\\");
        // EXPECT rather than ASSERT, here and below, because ASSERT returns without a value and
        // this function returns a Played.
        EXPECT_TRUE(::CopyFileA(StandIn().c_str(), (game + "SkyrimSE.exe").c_str(), FALSE));
        EXPECT_TRUE(::CopyFileA(PluginDll().c_str(), (plugins + "LorvaneAE.dll").c_str(), FALSE));
        const std::string ini = ReadText(TestSupport::SourceDir() + "/dist/LorvaneAE.ini");
        EXPECT_FALSE(ini.empty());
        EXPECT_TRUE(TestSupport::WriteFile(game + "settings.ini", ini));
        // A given scenarioPath wins and the scenario text is then ignored. The child runs with the
        // game folder as its current directory, so a relative path would be resolved there;
        // FullPath makes one absolute beforehand.
        const std::string file = scenarioPath.empty() ? game + "scenario.txt" : scenarioPath;
        if (scenarioPath.empty())
            EXPECT_TRUE(TestSupport::WriteFile(file, scenario));
        ::DeleteFileA(HostProcess::PluginLogPath().c_str());
        if (prepare)
            prepare(game);

        std::string command = "\"" + game + "SkyrimSE.exe\" --play \"" + file + "\" --quiet --trace \"" + game +
                              "trace.csv\" --report \"" + game + "report.txt\"";
        // Arguments are joined unquoted, so one containing spaces must bring its own quotes.
        for (const auto& a : arguments)
            command += " " + a;
        // The child can write to these files only if the handles are inheritable and
        // CreateProcessA is told to inherit, hence TRUE in both places.
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE out = ::CreateFileA((game + "out.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                   0, nullptr);
        HANDLE err = ::CreateFileA((game + "err.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                   0, nullptr);
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = out;
        startup.hStdError = err;
        startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
        PROCESS_INFORMATION process{};
        // CreateProcessA takes a non-const command line, so it gets a writable, zero-terminated
        // copy.
        std::vector<char> line(command.begin(), command.end());
        line.push_back(0);
        // Under Wine on a busy machine a start has been seen to fail once in
        // a while with the same command succeeding right after: a failed
        // start is tried twice more (each failure said on stderr), so that
        // only a program that cannot start fails the test.
        BOOL started = FALSE;
        DWORD startError = 0;
        for (int attempt = 0; attempt < 3 && !started; ++attempt)
        {
            if (attempt > 0)
            {
                std::fprintf(stderr, "stand-in start failed (error %lu), trying again\n",
                             static_cast<unsigned long>(startError));
                ::Sleep(250);
            }
            started = ::CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, game.c_str(),
                                       &startup, &process);
            // Taken at once, before Sleep or CloseHandle can change the last error.
            startError = started ? 0 : ::GetLastError();
        }
        ::CloseHandle(out);
        ::CloseHandle(err);
        if (!started)
        {
            ADD_FAILURE() << "cannot start " << command << " (error " << startError << ")";
            // exitCode is still 0 here, so the recorded failure is what tells this from a
            // successful run.
            return played;
        }
        // Runs on this thread, so the two-minute wait below starts only after it returns. The
        // handle stays owned by Play and must not be closed by the callback.
        if (during)
            during(process.hProcess, process.dwProcessId);
        if (::WaitForSingleObject(process.hProcess, 120000) != WAIT_OBJECT_0)
        {
            ::TerminateProcess(process.hProcess, 0xDEAD);
            // Not a return: the output, log and trace written so far are still collected.
            ADD_FAILURE() << "the stand-in did not finish";
        }
        DWORD code = 0;
        ::GetExitCodeProcess(process.hProcess, &code);
        ::CloseHandle(process.hProcess);
        ::CloseHandle(process.hThread);
        played.exitCode = code;
        played.out = ReadText(game + "out.txt");
        played.err = ReadText(game + "err.txt");
        played.report = ReadText(game + "report.txt");
        // The log path does not depend on the game folder, which is why the old log is deleted
        // before the start. Two plays at the same time would share it.
        played.log = TestSupport::ReadLogLines(HostProcess::PluginLogPath());
        WIN32_FIND_DATAA found;
        HANDLE search = ::FindFirstFileA((game + "*.png").c_str(), &found);
        // No PNG at all gives an invalid handle, and pngs stays empty.
        if (search != INVALID_HANDLE_VALUE)
        {
            do
                played.pngs[found.cFileName] = ReadText(game + found.cFileName);
            while (::FindNextFileA(search, &found));
            ::FindClose(search);
        }

        const auto trace = Lines(ReadText(game + "trace.csv"));
        if (!trace.empty())
        {
            auto columns = std::make_shared<std::map<std::string, std::size_t>>();
            const auto header = Split(trace[0], ',');
            // A header "cam_x,head_x,hidden" maps to 0, 1 and 2, so tests do not depend on the
            // column order.
            for (std::size_t i = 0; i < header.size(); ++i)
                (*columns)[header[i]] = i;
            // Starts after the header, so rows[0] is the first frame, which is the numbering the
            // segments are applied to.
            for (std::size_t i = 1; i < trace.size(); ++i)
                if (!trace[i].empty())
                    played.rows.push_back({columns, Split(trace[i], ',')});
        }
        const auto segments = Lines(ReadText(game + "trace-segments.csv"));
        for (std::size_t i = 1; i < segments.size(); ++i)
        {
            const auto cells = Split(segments[i], ',');
            // The file has first, last, situation, while Segment begins with the situation:
            // "0,11,menu" becomes {"menu", 0, 11}. Lines without exactly three cells are skipped;
            // a bound that is not a number makes stoul throw.
            if (cells.size() == 3)
                played.segments.push_back({cells[2], std::stoul(cells[0]), std::stoul(cells[1])});
        }
        return played;
    }

}
