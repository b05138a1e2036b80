// Helpers shared by the native and Windows tests: temporary folders, files,
// and reading back the log with its timestamps masked.
#pragma once

#include <string>
#include <vector>

#include "platform/Platform.h"

namespace TestSupport
{
    // A fresh, empty folder under the system's temporary folder, removed with
    // everything in it when the object goes away. `Path()` ends in a separator.
    class TempFolder
    {
    public:
        TempFolder();
        ~TempFolder();
        TempFolder(const TempFolder&) = delete;
        TempFolder& operator=(const TempFolder&) = delete;
        const std::string& Path() const { return m_Path; }

    private:
        std::string m_Path;
    };

    bool WriteFile(const std::string& path, const std::string& bytes);
    std::string ReadFile(const std::string& path);
    std::vector<std::string> ReadLines(const std::string& path);

    // The lines of a log file with every "[dd/mm/yy hh:mm:ss]" head replaced by "[T]".
    std::vector<std::string> ReadLogLines(const std::string& path);
    std::string MaskTimestamps(const std::string& line);

    // The repository's root folder (tests read shipped files from it).
    std::string SourceDir();

    // One fault for the platform layer's file hook: `op` on a path ending in
    // `suffix` fails from the `from`-th such call on (counting from 1), for
    // `count` calls (0: every one after).
    struct FileFaultRule
    {
        Platform::FileOp op = Platform::FileOp::Write;
        const char* suffix = "";
        int from = 1;
        int count = 0;
        Platform::FileFault fault = Platform::FileFault::DiskFull;
    };

    // Sets the platform layer's file fault hook to these rules for its
    // lifetime (one at a time).
    class FileFaults
    {
    public:
        explicit FileFaults(std::vector<FileFaultRule> rules);
        ~FileFaults();
        FileFaults(const FileFaults&) = delete;
        FileFaults& operator=(const FileFaults&) = delete;
    };
}
