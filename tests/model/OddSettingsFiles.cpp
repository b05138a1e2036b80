/*
 * Turns the shipped settings text into a table of misshapen variants held in memory, which a
 * second function puts on disk one entry at a time, as a folder or as raw bytes.
 */
#include "OddSettingsFiles.h"

#include "TestSupport.h"

#include <algorithm>
#include <filesystem>
#include <random>
#include <system_error>

namespace TestSupport
{
    std::vector<OddSettingsFile> OddSettingsFiles(const std::string& shipped)
    {
        const std::size_t header = shipped.find("[MODULE DATA]");
        if (header == std::string::npos)
        return {};
        std::string withZeros = shipped;
        // The zero goes in after the b, so the word no longer matches; resuming at + 3 lands just
        // past the E.
        for (std::size_t at = withZeros.find("bEnable"); at != std::string::npos;
             at = withZeros.find("bEnable", at + 3))
            withZeros.insert(at + 1, 1, '\0');
        std::string garbage(10 * 1024 * 1024, '\0');
        // The fixed seed gives the same garbage on every run, so a failure can be repeated.
        std::mt19937 random(14);
        std::generate(garbage.begin(), garbage.end(), [&] { return static_cast<char>(random()); });
        // The long value is the last line, with no line break after it.
        const std::string longLines =
            "; " + std::string(100000, 'c') + "\r\n" + shipped + "\r\n[GENERAL]\r\nbLong=" + std::string(100000, '1');
        // Comment lines after the shipped text, to one byte past 16 MiB.
        std::string tooLarge = shipped + "\r\n";
        while (tooLarge.size() < 16 * 1024 * 1024)
            tooLarge += "; " + std::string(1000, 'p') + "\r\n";
        // The loop adds 1004 bytes a turn and stops at 16777216 or above; this trims the excess
        // or, from exactly 16777216, adds one p to reach 16777217.
        tooLarge.resize(16 * 1024 * 1024 + 1, 'p');
        return {
            {"a folder", true, {}},
            {"empty", false, ""},
            {"10 MB of garbage", false, garbage},
            {"zero bytes inside the lines", false, withZeros},
            {"a byte-order mark before the first header", false, "\xEF\xBB\xBF" + shipped.substr(header)},
            {"lines of 100,000 characters", false, longLines},
            {"one byte past 16 MiB", false, tooLarge},
        };
    }

    bool MakeOddSettingsFile(const OddSettingsFile& file, const std::string& path)
    {
        if (!file.folder)
            return WriteFile(path, file.bytes);
        std::error_code ec;
        // Also false when a folder is already there, so the path must be new and its parent must
        // exist.
        return std::filesystem::create_directory(path, ec);
    }
}
