// lorvane: the command-line companion of the plug-in, for players and mod
// authors. It checks and upgrades settings files and checks a game executable
// against the entry-point table, offline, with the plug-in's own INI module,
// settings table, scanner and PE reader.
//
// Everything runs through Run(), which takes the command line and the output
// streams and returns the exit status, so that the tests drive the tool the
// way a user does without starting a process.
#pragma once

#include <ostream>
#include <string>

namespace LorvaneTool
{
    // Exit statuses.
    inline constexpr int kExitOk = 0;        // nothing to report
    inline constexpr int kExitProblems = 1;  // the check found problems, or the upgrade was refused
    inline constexpr int kExitUsage = 2;     // bad arguments or an unusable input file

    // argv[0] is the program's name; argv[1] the command. `toolDirectory` is
    // the folder of the lorvane executable, where scan-exe looks for a
    // LorvaneAE.ini first (empty: not looked at).
    int Run(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
            const std::string& toolDirectory = {});
}
