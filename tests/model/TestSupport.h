// Helpers shared by the native and Windows tests: temporary folders, files,
// and reading back the log with its timestamps masked.
#pragma once

#include <string>
#include <vector>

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
}
