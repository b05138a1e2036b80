/*
 * Gives tests throwaway folders, whole-file reading and writing, log lines that compare equal
 * between runs, and file operations that fail on demand. Log reading is plain line reading
 * followed by timestamp masking. The fault rules and their counters are globals shared by the hook
 * and the object that installs it, so one set is in force at a time.
 */
#include "TestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>

namespace TestSupport
{
    TempFolder::TempFolder()
    {
        std::random_device device;
        std::mt19937_64 rng(device());
        const auto base = std::filesystem::temp_directory_path();
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            char name[64];
            std::snprintf(name, sizeof(name), "lorvane-test-%016llx", static_cast<unsigned long long>(rng()));
            const auto candidate = base / name;
            std::error_code ec;
            // A name already taken also gives false, so an existing folder is not reused and the
            // next random number is tried.
            if (std::filesystem::create_directory(candidate, ec))
            {
                m_Path = candidate.string();
                // The trailing separator lets a caller append a file name directly.
                m_Path += static_cast<char>(std::filesystem::path::preferred_separator);
                return;
            }
        }
        std::abort();
    }

    TempFolder::~TempFolder()
    {
        std::error_code ec;
        // The error_code form reports a failed removal instead of throwing, which would end the
        // program from a destructor.
        std::filesystem::remove_all(m_Path, ec);
    }

    bool WriteFile(const std::string& path, const std::string& bytes)
    {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (!file)
            return false;
        const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        // fclose stands first so that the file is closed even after a short write; it also
        // flushes, so a late write error shows up here.
        return std::fclose(file) == 0 && ok;
    }

    std::string ReadFile(const std::string& path)
    {
        // A file that cannot be opened gives an empty string, just as an empty file does.
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

    std::vector<std::string> ReadLines(const std::string& path)
    {
        std::vector<std::string> lines;
        std::ifstream in(path, std::ios::binary);
        std::string line;
        while (std::getline(in, line))
        {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(line);
        }
        return lines;
    }

    std::string MaskTimestamps(const std::string& line)
    {
        static const std::regex stamp(R"(\[\d\d/\d\d/\d\d \d\d:\d\d:\d\d\])");
        return std::regex_replace(line, stamp, "[T]");
    }

    std::vector<std::string> ReadLogLines(const std::string& path)
    {
        std::vector<std::string> lines = ReadLines(path);
        for (auto& line : lines)
            line = MaskTimestamps(line);
        return lines;
    }

    namespace
    {
        std::vector<FileFaultRule> g_Rules;
        std::vector<int> g_Seen;

        Platform::FileFault Hook(Platform::FileOp op, const std::string& path)
        {
            for (std::size_t i = 0; i < g_Rules.size(); ++i)
            {
                const FileFaultRule& rule = g_Rules[i];
                const std::string suffix = rule.suffix;
                if (rule.op != op || path.size() < suffix.size() ||
                    path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0)
                    continue;
                // A match counts even outside the window: with from 2 and count 3, matches 2, 3
                // and 4 get the fault, while 1 and 5 go on to the later rules. A call faulted here
                // is not counted by those.
                const int n = ++g_Seen[i];
                if (n >= rule.from && (rule.count == 0 || n < rule.from + rule.count))
                    return rule.fault;
            }
            return Platform::FileFault::None;
        }
    }

    FileFaults::FileFaults(std::vector<FileFaultRule> rules)
    {
        g_Rules = std::move(rules);
        g_Seen.assign(g_Rules.size(), 0);
        // Installed last, once each rule has its counter, since the hook indexes both vectors
        // together.
        Platform::SetFileFaultHook(&Hook);
    }

    FileFaults::~FileFaults()
    {
        Platform::SetFileFaultHook(nullptr);
        g_Rules.clear();
    }

    std::string SourceDir()
    {
        // ctest passes the checkout's folder at run time; nothing compiled in
        // names it, so that a second clone's build hits the compiler cache.
        if (const char* dir = std::getenv("LORVANE_SOURCE_DIR"); dir && *dir)
            return dir;
        // A test program started by hand from inside the checkout (its build
        // folder, say): the nearest folder above that holds src/LAYERS.
        std::error_code error;
        for (std::filesystem::path dir = std::filesystem::current_path(error); !error && !dir.empty();
             dir = dir.parent_path())
        {
            if (std::filesystem::exists(dir / "src" / "LAYERS", error))
                return dir.string();
            // The parent of a root is the root itself, so without this test the walk would not
            // end.
            if (dir == dir.parent_path())
                break;
        }
        return ".";
    }
}
