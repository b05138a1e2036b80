// Settings files that are not what they should be, made from the shipped
// file: one table for the native load tests and the Windows start-up tests,
// each of which says what it expects of every entry.
#pragma once

#include <string>
#include <vector>

namespace TestSupport
{
    struct OddSettingsFile
    {
        const char* name;
        bool folder = false;  // a folder where the file should be
        std::string bytes;    // the file's bytes otherwise
    };

    // In this order: a folder, empty, 10 MB of garbage, zero bytes inside the
    // lines, a byte-order mark before the first header, lines of 100,000
    // characters, the shipped file grown one byte past the settings files'
    // limit of 16 MiB. Empty when `shipped` holds no [MODULE DATA] header.
    std::vector<OddSettingsFile> OddSettingsFiles(const std::string& shipped);

    // Puts the entry at `path`; false when it cannot.
    bool MakeOddSettingsFile(const OddSettingsFile& file, const std::string& path);
}
