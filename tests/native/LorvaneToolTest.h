// What the native tests of the lorvane tool share: the check of an input
// error, and the shipped settings file as lines to edit and join again.
#pragma once

#include "ToolOutput.h"

#include "config/Ini.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace LorvaneToolTest
{
    inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

    // An input error: status 2, one line on stderr naming the file, nothing on stdout.
    inline void ExpectFileError(const ToolOutput::Result& r, const std::string& path, const std::string& problem)
    {
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "lorvane: " + path + ": " + problem + "\n");
    }

    inline std::vector<std::string> ShippedLines()
    {
        std::string bytes;
        EXPECT_TRUE(ReadFileBytes(ToolOutput::ShippedIni(), bytes)) << ToolOutput::ShippedIni();
        return SplitIniLines(bytes);
    }

    inline std::string JoinLines(const std::vector<std::string>& lines, const char* ending)
    {
        std::string text;
        for (std::size_t i = 0; i < lines.size(); ++i)
            text += (i ? ending : "") + lines[i];
        return text;
    }

    // Index of the first line that starts with `prefix`.
    inline std::size_t IndexOf(const std::vector<std::string>& lines, const std::string& prefix)
    {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].rfind(prefix, 0) == 0)
                return i;
        ADD_FAILURE() << "no line starts with " << prefix;
        return 0;
    }
}
