// The lorvane tool in tests: run through LorvaneTool::Run as a user runs it,
// with what it prints captured, and its output read back (its lines, the rows
// of the scan-exe table).
#pragma once

#include "LorvaneTool.h"
#include "TestSupport.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace ToolOutput
{
    // What one run of the tool returned and printed.
    struct Result
    {
        int status = -1;
        std::string out, err;
    };

    inline Result RunTool(const std::vector<std::string>& args, const std::string& toolDirectory = {})
    {
        std::vector<const char*> argv = {"lorvane"};
        for (const std::string& arg : args)
            argv.push_back(arg.c_str());
        std::ostringstream out, err;
        Result result;
        result.status = LorvaneTool::Run(static_cast<int>(argv.size()), argv.data(), out, err, toolDirectory);
        result.out = out.str();
        result.err = err.str();
        return result;
    }

    // The settings file the release ships.
    inline std::string ShippedIni() { return TestSupport::SourceDir() + "/dist/LorvaneAE.ini"; }

    inline std::vector<std::string> OutputLines(const std::string& text)
    {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    inline std::string Hex(std::uint64_t value, int digits = 0)
    {
        char text[32];
        std::snprintf(text, sizeof(text), "0x%0*llX", digits, static_cast<unsigned long long>(value));
        return text;
    }

    // One row of the scan-exe table.
    struct ScanRow
    {
        std::string index, name, when, rule, status, offset, fromHint, resolved, absolute;
    };

    // The table's rows by entry name (rows start with their number).
    inline std::map<std::string, ScanRow> ParseScan(const std::string& out)
    {
        std::map<std::string, ScanRow> rows;
        for (const std::string& line : OutputLines(out))
        {
            if (line.empty() || line[0] < '1' || line[0] > '9')
                continue;
            std::istringstream in(line);
            ScanRow row;
            in >> row.index >> row.name >> row.when >> row.rule >> row.status >> row.offset >> row.fromHint >>
                row.resolved >> row.absolute;
            rows[row.name] = row;
        }
        return rows;
    }
}
