// lorvane's command line, driven through LorvaneTool::Run as a user drives
// it: the version line, the help and the argument errors.
#include "ToolOutput.h"

#include "base/Version.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    using namespace ToolOutput;

    // The expected line is built from Plugin::kVersionText, so a version bump needs no change
    // here. The same number has to appear twice, once for the tool and once for the plug-in, and
    // the compare is exact down to the newline.
    TEST(LorvaneToolCli, VersionNamesTheToolAndThePlugin)
    {
        const Result r = RunTool({"--version"});
        EXPECT_EQ(r.status, 0);
        const std::string version = Plugin::kVersionText;
        EXPECT_EQ(r.out, "lorvane " + version + " (Lorvane AE " + version + ")\n");
        EXPECT_EQ(r.err, "");
    }

    // Status 2 is a command line that could not be carried out, and its message goes to stderr
    // with stdout left empty. Status 0 is the reverse, so a script can read stdout without
    // filtering out errors.
    TEST(LorvaneToolCli, HelpAndArgumentErrors)
    {
        struct Case
        {
            std::vector<std::string> args;
            int status;
            const char* expected;  // on stdout for status 0, the one stderr line otherwise
        };
        // Neighbouring rows differ in one point. "upgrade-ini a -h" is one file short, yet help
        // wins over the argument count. "--ini" as the last argument and "--ini=" with nothing
        // after the sign give the same message. "--dry-run" is known to upgrade-ini but unknown to
        // scan-exe.
        const Case cases[] = {
            {{"--help"}, 0, "usage: lorvane check-ini [--preset] FILE\n       lorvane upgrade-ini [--dry-run] USER_FILE SHIPPED_FILE\n"},
            {{"-h"}, 0, "usage: lorvane check-ini [--preset] FILE\n"},
            {{"check-ini", "--help"}, 0, "usage: lorvane check-ini [--preset] FILE\n"},
            {{"presets", "--help"}, 0, "usage: lorvane presets [SETTINGS_FOLDER]\n"},
            {{"upgrade-ini", "a", "-h"}, 0, "usage: lorvane upgrade-ini [--dry-run] USER_FILE SHIPPED_FILE\n"},
            {{"scan-exe", "--help"}, 0, "usage: lorvane scan-exe [--ini FILE] GAME_EXE\n"},
            {{}, 2, "lorvane: no command given (see lorvane --help)\n"},
            {{"frob"}, 2, "lorvane: unknown command frob (see lorvane --help)\n"},
            {{"--frob"}, 2, "lorvane: unknown option --frob (see lorvane --help)\n"},
            {{"check-ini"}, 2, "lorvane: check-ini: expects 1 file argument, got 0 (see lorvane check-ini --help)\n"},
            {{"check-ini", "a", "b"}, 2,
             "lorvane: check-ini: expects 1 file argument, got 2 (see lorvane check-ini --help)\n"},
            {{"upgrade-ini", "a"}, 2,
             "lorvane: upgrade-ini: expects 2 file arguments, got 1 (see lorvane upgrade-ini --help)\n"},
            {{"upgrade-ini", "--dry-run=yes", "a", "b"}, 2, "lorvane: upgrade-ini: --dry-run takes no value\n"},
            {{"upgrade-ini", "--force", "a", "b"}, 2,
             "lorvane: upgrade-ini: unknown option --force (see lorvane upgrade-ini --help)\n"},
            {{"scan-exe", "game.exe", "--ini"}, 2, "lorvane: scan-exe: --ini needs a value\n"},
            {{"scan-exe", "--ini=", "game.exe"}, 2, "lorvane: scan-exe: --ini needs a value\n"},
            {{"scan-exe", "--dry-run", "game.exe"}, 2,
             "lorvane: scan-exe: unknown option --dry-run (see lorvane scan-exe --help)\n"},
            {{"check-ini", "--preset=yes", "a"}, 2, "lorvane: check-ini: --preset takes no value\n"},
            {{"check-ini", "--preset"}, 2,
             "lorvane: check-ini: expects 1 file argument, got 0 (see lorvane check-ini --help)\n"},
            {{"presets", "a", "b"}, 2,
             "lorvane: presets: expects 1 file argument, got 2 (see lorvane presets --help)\n"},
            {{"presets", "no-such-folder"}, 2, "lorvane: no-such-folder: no such folder\n"},
            // After "--" a name that starts with "-" is a file.
            {{"check-ini", "--", "-settings.ini"}, 2, "lorvane: -settings.ini: no such file\n"},
        };
        for (const Case& c : cases)
        {
            // Joined for the failure trace only; the row without arguments leaves it empty.
            std::string joined;
            for (const std::string& a : c.args)
                joined += a + " ";
            SCOPED_TRACE(joined);
            const Result r = RunTool(c.args);
            EXPECT_EQ(r.status, c.status);
            if (c.status == 0)
            {
                // rfind with position 0 can match at the very start only, so this is a prefix
                // test. It lets the "-h" row give just the first usage line, while the "--help"
                // row gives two.
                EXPECT_EQ(r.out.rfind(c.expected, 0), 0u) << r.out;
                EXPECT_EQ(r.err, "");
            }
            else
            {
                // Errors are compared whole, unlike help, so a second line on stderr or a changed
                // hint fails the row.
                EXPECT_EQ(r.err, c.expected);
                EXPECT_EQ(r.out, "");
            }
        }
    }
}
