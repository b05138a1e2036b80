// lorvane, the command-line companion, driven through LorvaneTool::Run as a
// user drives it: check-ini on the shipped settings file and on a copy with
// every kind of fault, upgrade-ini on a user file and the shipped file (kept
// lines, refusals, a failing write), scan-exe on PE32+ files built here from
// the synthetic game image (as the stand-in game's code is), one of them with
// a damaged signature, and the argument and input-file errors.
#include "ToolOutput.h"
#include "ByteWriter.h"
#include "LorvaneTool.h"
#include "Commands.h"

#include "SyntheticImage.h"
#include "TestSupport.h"
#include "base/Version.h"
#include "config/ConfigSystem.h"
#include "config/Ini.h"
#include "game/EntryPoints.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
    using namespace ToolOutput;
    using namespace ByteWriter;
    namespace fs = std::filesystem;
    using Bytes = std::vector<std::uint8_t>;
    using LorvaneModel::SyntheticImage;

    // ---- running the tool -------------------------------------------------------

    struct Result
    {
        // A Result that has not been filled holds -1, a status that no test here expects, so it
        // cannot pass for a finished run.
        int status = -1;
        std::string out, err;
    };

    // Calls LorvaneTool::Run in this process, with string streams in place of stdout and stderr,
    // so a test can compare both texts byte for byte. toolDirectory stays empty except in the test
    // of the search for a settings file beside the tool.
    Result RunTool(const std::vector<std::string>& args, const std::string& toolDirectory = {})
    {
        // The pointers are borrowed from args, which outlives the call. The array starts with the
        // program name, as on a real command line, and the count passed to Run marks its end.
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

    bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

    // Taken from the source tree, so the tests read the settings file as it is shipped. The totals
    // written out in the tests (154 keys, 26 added keys, 14 keys in [HEADBOB]) have to follow when
    // a setting is added to it.
    std::string ShippedIni() { return TestSupport::SourceDir() + "/dist/LorvaneAE.ini"; }

    // An input error: status 2, one line on stderr naming the file, nothing on stdout.
    void ExpectFileError(const Result& r, const std::string& path, const std::string& problem)
    {
        // With EXPECT all three parts are reported even when the first differs. Comparing the
        // whole of stderr also catches a second error line, which a search for the problem text
        // would miss.
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "lorvane: " + path + ": " + problem + "\n");
    }

    // ---- the command line ---------------------------------------------------------

    TEST(LorvaneToolCli, VersionNamesTheToolAndThePlugin)
    {
        const Result r = RunTool({"--version"});
        EXPECT_EQ(r.status, 0);
        const std::string version = Plugin::kVersionText;
        // Both numbers come from Plugin::kVersionText, so the expected line follows a change of
        // version by itself.
        EXPECT_EQ(r.out, "lorvane " + version + " (Lorvane AE " + version + ")\n");
        EXPECT_EQ(r.err, "");
    }

    // Help is compared as the start of stdout, because more text may follow the usage lines, and
    // an error as the whole of stderr. Asking for help wins over a wrong number of arguments:
    // "upgrade-ini a -h" gives the usage and status 0, while "upgrade-ini a" gives status 2.
    TEST(LorvaneToolCli, HelpAndArgumentErrors)
    {
        struct Case
        {
            std::vector<std::string> args;
            int status;
            const char* expected;  // on stdout for status 0, the one stderr line otherwise
        };
        // Some cases lie close together: "--ini=" with nothing behind the equals sign counts as no
        // value, --dry-run refuses to be given one, and --dry-run, which upgrade-ini knows, is an
        // unknown option to scan-exe.
        const Case cases[] = {
            {{"--help"}, 0, "usage: lorvane check-ini FILE\n       lorvane upgrade-ini [--dry-run] USER_FILE SHIPPED_FILE\n"},
            {{"-h"}, 0, "usage: lorvane check-ini FILE\n"},
            {{"check-ini", "--help"}, 0, "usage: lorvane check-ini FILE\n"},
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
            // After "--" a name that starts with "-" is a file.
            {{"check-ini", "--", "-settings.ini"}, 2, "lorvane: -settings.ini: no such file\n"},
        };
        for (const Case& c : cases)
        {
            // All cases fail on the same lines of this loop, so the arguments go into the trace to
            // tell them apart.
            std::string joined;
            for (const std::string& a : c.args)
                joined += a + " ";
            SCOPED_TRACE(joined);
            const Result r = RunTool(c.args);
            EXPECT_EQ(r.status, c.status);
            if (c.status == 0)
            {
                // rfind with position 0 can match only at the very start, so it returns 0 for a
                // prefix and npos for anything else. The other starts-with tests here are written
                // the same way.
                EXPECT_EQ(r.out.rfind(c.expected, 0), 0u) << r.out;
                EXPECT_EQ(r.err, "");
            }
            else
            {
                EXPECT_EQ(r.err, c.expected);
                EXPECT_EQ(r.out, "");
            }
        }
    }

    // ---- settings files -------------------------------------------------------------

    std::vector<std::string> ShippedLines()
    {
        std::string bytes;
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a
        // function that returns the lines. An unreadable file is reported here and the test goes
        // on.
        EXPECT_TRUE(ReadFileBytes(ShippedIni(), bytes)) << ShippedIni();
        return SplitIniLines(bytes);
    }

    // The ending goes between the lines and not after the last one: "a" and "b" joined with CR LF
    // give a, CR, LF, b. A text ends with a line break only if its last line is empty.
    std::string JoinLines(const std::vector<std::string>& lines, const char* ending)
    {
        std::string text;
        for (std::size_t i = 0; i < lines.size(); ++i)
            text += (i ? ending : "") + lines[i];
        return text;
    }

    // Index of the first line that starts with `prefix`.
    std::size_t IndexOf(const std::vector<std::string>& lines, const std::string& prefix)
    {
        // The first match in the whole file wins, whatever section it is in, so a key is best
        // passed with its equals sign: "bEnableHead=" does not match "bEnableHeadHorse=1", but
        // "bEnableHead" would. A line that is indented is not found under its key.
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].rfind(prefix, 0) == 0)
                return i;
        // The index returned after this only lets the caller go on. The test has already failed,
        // so an edit of the wrong line cannot go unnoticed.
        ADD_FAILURE() << "no line starts with " << prefix;
        return 0;
    }

    // Counts from 1, as the tool's report does, and compares the whole line. Call it after the
    // last edit, since a line inserted above moves the number.
    std::size_t LineNumberOf(const std::vector<std::string>& lines, const std::string& exact)
    {
        const auto it = std::find(lines.begin(), lines.end(), exact);
        EXPECT_NE(it, lines.end()) << exact;
        return static_cast<std::size_t>(it - lines.begin()) + 1;
    }

    // One row of the check-ini report, with the group header it stands under.
    struct ReportRow
    {
        // `where` is "line N", or "-" for something that stands on no line. `key` is empty when
        // the row is about a section or about a line outside the known keys, and `group` keeps the
        // brackets of the header.
        std::string group, key, where, problem;
    };

    // Reads the report back by its layout: a line that starts with two spaces is a row, one that
    // starts with [ or ( names the group of the rows after it, and others, such as the summary,
    // are passed over. The keys in the report must hold no space and be neither "line" nor "-",
    // since words are told apart by spaces.
    std::vector<ReportRow> ParseReport(const std::string& out)
    {
        std::vector<ReportRow> rows;
        std::string group;
        for (const std::string& line : OutputLines(out))
        {
            if (line.rfind("  ", 0) != 0)
            {
                if (!line.empty() && (line[0] == '[' || line[0] == '('))
                    group = line;
                continue;
            }
            std::istringstream in(line);
            ReportRow row;
            row.group = group;
            std::string first;
            in >> first;
            if (first != "line" && first != "-")
            {
                row.key = first;
                in >> first;
            }
            row.where = first;
            if (first == "line")
            {
                std::string number;
                in >> number;
                row.where += " " + number;
            }
            // Skips the padding between the columns, then takes the rest of the line whole,
            // because the problem text has spaces of its own.
            std::getline(in >> std::ws, row.problem);
            rows.push_back(row);
        }
        return rows;
    }

    TEST(LorvaneToolCheckIni, ShippedFileReadsCleanly)
    {
        const Result r = RunTool({"check-ini", ShippedIni()});
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.out, ShippedIni() + ": all 154 keys read cleanly\n");
        EXPECT_EQ(r.err, "");
    }

    // The edits give 28 rows but 41 problems: the single row for the missing [HEADBOB] stands for
    // its 14 keys, and the other 27 rows count once each, so 27 + 14 = 41.
    TEST(LorvaneToolCheckIni, ReportsEveryKindOfFault)
    {
        // The shipped file with one fault of each kind, and values that look
        // odd but convert (they must not be reported).
        std::vector<std::string> lines = ShippedLines();
        // The helpers look their line up anew each time, so insertions and erasures made before do
        // not matter. The line must still start with the prefix, though: once it is replaced by an
        // indented one, it is no longer found.
        auto replace = [&](const std::string& prefix, const std::string& with) { lines[IndexOf(lines, prefix)] = with; };
        auto insertAfter = [&](const std::string& prefix, const std::string& line) {
            // The 1 puts the new line directly below the one found, and so into the same section.
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(IndexOf(lines, prefix)) + 1, line);
        };
        auto erase = [&](const std::string& prefix) {
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(IndexOf(lines, prefix)));
        };
        replace("MenuKey=", "MenuKey=zz");
        // Only digits, but too large for a 32-bit integer, so it is reported like a text that is
        // no number at all.
        replace("MenuTimeout=", "MenuTimeout=99999999999");
        replace("fBodyHeightOffset=", "fBodyHeightOffset=abc");
        replace("bEnableShadows=", "bEnableShadows=yes");
        // The key is there and only its value is empty, so this counts as not convertible and not
        // as missing.
        replace("fFOVCombat=", "fFOVCombat=");
        erase("WindowName=");
        erase("MenuFontSize=");
        insertAfter("bEnableHead=", "bEnableHead=0");
        // bTypo is a key of no section, whereas bHideBow, inserted next, is one of [HIDE]; the
        // report names that section in the second row only.
        insertAfter("bEnableHeadHorse=", "bTypo=1");
        insertAfter("bEnableHeadDragon=", "bHideBow=1");
        insertAfter("[FIXES]", "# a note the plug-in does not read");
        // Section names are compared with their case. This one changed line causes 29 of the 41
        // problems: [Headbob] is an unknown section, the 14 keys under it are unknown there, and
        // the 14 keys of [HEADBOB] are missing.
        replace("[HEADBOB]", "[Headbob]");
        // Goes above every header and moves each line below it by one, so the line numbers are
        // taken only after this.
        lines.insert(lines.begin(), "stray=1");
        // This line and the next two must give no row: a flag with a note after it, a negative
        // flag with spaces around key and value, and a number in exponent form (9e1 is 90, inside
        // that setting's range of 1 to 165).
        replace("bEnableBody=", "bEnableBody=1 ; on");
        replace("bEnableBodyConsole=", "  bEnableBodyConsole =  -1");
        replace("fFOVFirstPerson=", "fFOVFirstPerson=9e1");

        // IndexOf counts from 0 and the report from 1. The copy was inserted directly below the
        // shipped line, so it is on the next line, and the report must name it as the one the
        // plug-in reads: the later of two equal keys counts.
        const std::size_t headFirst = IndexOf(lines, "bEnableHead=") + 1;
        const std::size_t headSecond = headFirst + 1;
        ASSERT_EQ(lines[headSecond - 1], "bEnableHead=0");

        auto at = [&](const std::string& exact) { return "line " + std::to_string(LineNumberOf(lines, exact)); };
        // The rows are compared by position, so their order is tested too. Lines above the first
        // header come first, and the unknown section comes last; within [GENERAL] the unknown keys
        // follow the known ones.
        std::vector<ReportRow> expected = {
            {"(before the first section header)", "", at("stray=1"), "key stray above the first section header"},
            {"[MODULE DATA]", "WindowName", "-", "missing (read as an empty text)"},
            {"[MODULE DATA]", "MenuKey", at("MenuKey=zz"), "does not convert to a base-16 integer: \"zz\""},
            {"[MODULE DATA]", "MenuTimeout", at("MenuTimeout=99999999999"),
             "does not convert to an integer: \"99999999999\""},
            {"[MODULE DATA]", "MenuFontSize", "-", "missing (read as 0)"},
            {"[GENERAL]", "bEnableShadows", at("bEnableShadows=yes"), "does not convert to a flag"},
            {"[GENERAL]", "fBodyHeightOffset", at("fBodyHeightOffset=abc"), "does not convert to a number: \"abc\""},
            {"[GENERAL]", "bEnableHead", "line " + std::to_string(headSecond),
             "duplicated (also on line " + std::to_string(headFirst) + "); the plug-in reads this line"},
            {"[GENERAL]", "bTypo", at("bTypo=1"), "unknown key, not read"},
            {"[GENERAL]", "bHideBow", at("bHideBow=1"), "unknown key, not read (it belongs in [HIDE])"},
            {"[FIXES]", "", at("# a note the plug-in does not read"),
             "not a key, a section header or a ; comment, ignored: \"# a note the plug-in does not read\""},
            {"[FOV]", "fFOVCombat", at("fFOVCombat="), "does not convert to a number: \"\""},
            {"[HEADBOB]", "", "-", "missing section: its 14 keys are missing"},
            {"[Headbob]", "", at("[Headbob]"), "unknown section, nothing in it is read"},
        };
        for (const SettingInfo& info : kCameraSettings)
        {
            if (std::string(info.section) != "HEADBOB")
                continue;
            // The line is looked up by its key because the shipped value stands in it. IndexOf
            // takes the first match in the file, so these keys must not also stand in an earlier
            // section.
            const std::string line = lines[IndexOf(lines, std::string(info.key) + "=")];
            expected.push_back({"[Headbob]", info.key, at(line), "unknown key, not read (it belongs in [HEADBOB])"});
        }

        TestSupport::TempFolder folder;
        // Both rounds expect the same rows. If a carriage return were left on a line, it would
        // turn up in the quoted values or spoil the section headers in the second round.
        for (const char* ending : {"\n", "\r\n"})
        {
            SCOPED_TRACE(ending[0] == '\r' ? "CR LF" : "LF");
            const std::string path = folder.Path() + "faults.ini";
            ASSERT_TRUE(TestSupport::WriteFile(path, JoinLines(lines, ending)));
            const Result r = RunTool({"check-ini", path});
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "");
            const std::vector<ReportRow> rows = ParseReport(r.out);
            // ASSERT, because the loop below uses each row's position as an index into expected.
            ASSERT_EQ(rows.size(), expected.size()) << r.out;
            for (std::size_t i = 0; i < rows.size(); ++i)
            {
                SCOPED_TRACE(expected[i].group + " " + expected[i].key);
                EXPECT_EQ(rows[i].group, expected[i].group);
                EXPECT_EQ(rows[i].key, expected[i].key);
                EXPECT_EQ(rows[i].where, expected[i].where);
                EXPECT_TRUE(Contains(rows[i].problem, expected[i].problem)) << rows[i].problem;
            }
            const std::vector<std::string> out = OutputLines(r.out);
            ASSERT_FALSE(out.empty());
            // The 16 missing are the 14 keys of [HEADBOB], WindowName and MenuFontSize. The 17
            // unknown are the 14 keys under [Headbob], that section itself, bTypo and bHideBow.
            // MenuKey, MenuTimeout, bEnableShadows, fBodyHeightOffset and fFOVCombat do not
            // convert, and the ignored lines are stray=1 and the # note.
            EXPECT_EQ(out.back(), path + ": 41 problems: 16 missing, 17 unknown, 1 duplicated, 5 not convertible, "
                                         "2 ignored lines");
        }
    }

    // A note after a text value becomes part of the text: a warning, which
    // leaves the exit status alone; after a number it is harmless.
    TEST(LorvaneToolCheckIni, WarnsOfANoteAfterAText)
    {
        std::vector<std::string> lines = ShippedLines();
        lines[IndexOf(lines, "ApplicationName=")] = "ApplicationName=SkyrimSE.exe ; the game";
        // The number ends before the space, so the note plays no part in the conversion, and this
        // line must add no row to the one for ApplicationName.
        lines[IndexOf(lines, "fBodyHeightOffset=")] = "fBodyHeightOffset=0.0 ; mine";
        TestSupport::TempFolder folder;
        const std::string path = folder.Path() + "note.ini";
        ASSERT_TRUE(TestSupport::WriteFile(path, JoinLines(lines, "\r\n")));
        const Result r = RunTool({"check-ini", path});
        EXPECT_EQ(r.status, 0) << r.out;
        const std::vector<ReportRow> rows = ParseReport(r.out);
        ASSERT_EQ(rows.size(), 1u) << r.out;
        EXPECT_EQ(rows[0].group, "[MODULE DATA]");
        EXPECT_EQ(rows[0].key, "ApplicationName");
        EXPECT_EQ(rows[0].where, "line " + std::to_string(LineNumberOf(lines, "ApplicationName=SkyrimSE.exe ; the game")));
        EXPECT_TRUE(Contains(rows[0].problem, "warning")) << rows[0].problem;
        EXPECT_TRUE(Contains(rows[0].problem, "\"SkyrimSE.exe ; the game\"")) << rows[0].problem;
        EXPECT_EQ(OutputLines(r.out).back(), path + ": all 154 keys read cleanly; 1 warning above");
    }

    // A number outside the range of its slider in the editor reads cleanly and
    // is used as written: a warning, which leaves the exit status alone. Keys
    // without a slider (flags, the module data's float box) have no range.
    TEST(LorvaneToolCheckIni, WarnsOfANumberOutsideTheEditorsRange)
    {
        struct Case
        {
            const char* line;     // replaces the shipped line of its key
            int status;
            const char* problem;  // the one row expected, or nullptr for none
        };
        // The ends belong to the range: 165 passes and 300 does not. 0.01 has no exact binary
        // form, so the lower end must be compared in the precision of the setting. NaN is neither
        // below nor above any number, so comparing with the two ends by < and > alone would let it
        // through; here it must give a warning.
        const Case cases[] = {
            {"fFOVFirstPerson=165", 0, nullptr},                                      // the top of the range
            {"fSwitchPOVDetectDistance=0.01", 0, nullptr},                           // the bottom, as a float
            {"fFOVFirstPerson=300", 0, "warning: \"300\" is outside the useful range 1 to 165"},
            {"fNearDistanceFirstPerson=0.5", 0, "warning: \"0.5\" is outside the useful range 1 to 50"},
            {"fNearDistancePitchThreshold=10", 0, "warning: \"10\" is outside the useful range -90 to 0"},
            {"fHeadBobRotationIdle=nan", 0, "warning: \"nan\" is outside the useful range 0 to 1"},
            {"bEnableBody=7", 0, nullptr},
            {"MenuFontSize=500", 0, nullptr},
            {"fFOVFirstPerson=abc", 1, "does not convert to a number: \"abc\""},
        };
        TestSupport::TempFolder folder;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.line);
            const std::string line = c.line;
            // "fFOVFirstPerson=300" gives the key fFOVFirstPerson; with the equals sign put back,
            // it finds the shipped line to replace.
            const std::string key = line.substr(0, line.find('='));
            std::vector<std::string> lines = ShippedLines();
            lines[IndexOf(lines, key + "=")] = line;
            const std::string path = folder.Path() + "range.ini";
            ASSERT_TRUE(TestSupport::WriteFile(path, JoinLines(lines, "\r\n")));

            const Result r = RunTool({"check-ini", path});
            EXPECT_EQ(r.status, c.status) << r.out;
            EXPECT_EQ(r.err, "");
            const std::vector<ReportRow> rows = ParseReport(r.out);
            if (!c.problem)
            {
                EXPECT_TRUE(rows.empty()) << r.out;
                EXPECT_EQ(OutputLines(r.out).back(), path + ": all 154 keys read cleanly");
                continue;
            }
            ASSERT_EQ(rows.size(), 1u) << r.out;
            EXPECT_EQ(rows[0].key, key);
            EXPECT_EQ(rows[0].where, "line " + std::to_string(LineNumberOf(lines, line)));
            EXPECT_TRUE(Contains(rows[0].problem, c.problem)) << rows[0].problem;
            // With status 0 the number is usable and the row is a warning. With status 1 the
            // conversion error must stand alone: a value that is no number is not also held
            // against the range.
            if (c.status == 0)
                EXPECT_EQ(OutputLines(r.out).back(), path + ": all 154 keys read cleanly; 1 warning above");
            else
                EXPECT_FALSE(Contains(r.out, "warning")) << r.out;
        }
    }

    TEST(LorvaneToolCheckIni, ByteOrderMarkHidesTheFirstSection)
    {
        TestSupport::TempFolder folder;
        const std::string path = folder.Path() + "bom.ini";
        std::string bytes;
        ASSERT_TRUE(ReadFileBytes(ShippedIni(), bytes));
        const std::size_t header = bytes.find("[MODULE DATA]");
        ASSERT_NE(header, std::string::npos);
        // The header as the first line, behind a byte-order mark.
        ASSERT_TRUE(TestSupport::WriteFile(path, "\xEF\xBB\xBF" + bytes.substr(header)));
        const Result r = RunTool({"check-ini", path});
        EXPECT_EQ(r.status, 1);
        const std::vector<ReportRow> rows = ParseReport(r.out);
        ASSERT_FALSE(rows.empty()) << r.out;
        EXPECT_EQ(rows[0].group, "(before the first section header)");
        EXPECT_EQ(rows[0].where, "line 1");
        EXPECT_TRUE(Contains(rows[0].problem, "UTF-8 byte-order mark")) << rows[0].problem;
        // Its keys stand above every section the plug-in sees, so none is read.
        EXPECT_TRUE(Contains(r.out, "key ApplicationName above the first section header")) << r.out;
        EXPECT_TRUE(Contains(r.out, "missing section: its 11 keys are missing")) << r.out;
    }

    // A key a megabyte long beside many short ones: the long cell runs past
    // its column instead of widening every row to it.
    TEST(LorvaneToolCheckIni, ALongKeyDoesNotWidenEveryRow)
    {
        // The added section and all its keys are unknown to the plug-in. That gives one row for
        // the section, one for the key of 100,000 bytes and 500 for the short keys, 502 in all.
        std::string text = TestSupport::ReadFile(ShippedIni()) + "\r\n[Extra]\r\n" + std::string(100000, 'k') + "=1\r\n";
        for (int i = 0; i < 500; ++i)
            text += "u" + std::to_string(i) + "=1\r\n";
        TestSupport::TempFolder folder;
        const std::string path = folder.Path() + "long.ini";
        ASSERT_TRUE(TestSupport::WriteFile(path, text));
        const Result r = RunTool({"check-ini", path});
        EXPECT_EQ(r.status, 1);
        // If the long key set the width of the column, about 500 rows of 100,000 bytes each would
        // come to some 50 MB. With the width capped, the long key takes up 100,000 bytes once and
        // everything else has to fit into as much again.
        EXPECT_LT(r.out.size(), 200000u);
        const std::vector<ReportRow> rows = ParseReport(r.out);
        ASSERT_EQ(rows.size(), 502u) << "the section, its long key and the 500 short ones";
        EXPECT_EQ(rows[1].key.size(), 100000u);
        // The short rows keep one alignment, at the capped width.
        const std::vector<std::string> lines = OutputLines(r.out);
        const auto row = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("  u0 ", 0) == 0; });
        ASSERT_NE(row, lines.end());
        // Two spaces of indent, the key column at its full width and two spaces between the
        // columns. The place starts there in a short row although the section also holds the long
        // key.
        EXPECT_EQ(row->find("line "), 2 + LorvaneTool::kMaxColumnWidth + 2) << *row;
    }

    // Keys and section names are copied from the settings file into the report, so control bytes
    // in them would reach the terminal if they were printed raw.
    TEST(LorvaneToolCheckIni, ControlBytesOfKeysAndSectionsAreShownEscaped)
    {
        TestSupport::TempFolder folder;
        const std::string path = folder.Path() + "controls.ini";
        // The literal is broken after \x9B because a hex escape takes in every hex digit that
        // follows, and the 6 would become part of it. The keys hold an escape sequence, a C1
        // control in UTF-8, letters beyond ASCII, and two bytes that are not UTF-8 at all.
        ASSERT_TRUE(TestSupport::WriteFile(path, TestSupport::ReadFile(ShippedIni()) +
                                                     "\r\n[\x1B]2Jtitle\x07]\r\nb\x1B[2JClear=1\r\n\xC2\x9B" "6n=1\r\n"
                                                     "gr\xC3\xBC\xC3\x9F=1\r\n\xFF\xFE=1\r\n"));
        const Result r = RunTool({"check-ini", path});
        EXPECT_EQ(r.status, 1);
        // The cast matters where char is signed: the bytes of the non-ASCII letters would be
        // negative there and so count as below 0x20. ASSERT ends the test at the first raw byte,
        // so the report is printed once and not for each such byte.
        for (char c : r.out)
            ASSERT_FALSE(static_cast<unsigned char>(c) < 0x20 && c != '\n') << "a raw control byte in:\n" << r.out;
        EXPECT_EQ(r.out.rfind("[\\x1B]2Jtitle\\x07]\n", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("  b\\x1B[2JClear "), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("  \\xC2\\x9B" "6n "), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("  gr\xC3\xBC\xC3\x9F "), std::string::npos) << "well-formed UTF-8 stays";
        EXPECT_NE(r.out.find("  \\xFF\\xFE "), std::string::npos) << r.out;
    }

    // A sequence stays raw only if it is well-formed UTF-8 for a character that is not a control;
    // otherwise each of its bytes is escaped by itself. U+00A0, the first character after the C1
    // controls, marks the border: it stays, while U+009B becomes \xC2\x9B.
    TEST(LorvaneToolOutput, PrintableEscapesWhatATerminalActsOn)
    {
        struct Case
        {
            std::string text, shown;
        };
        // The third text needs its explicit length, since the zero byte would end it after the a
        // otherwise: 6 bytes go in, and NUL, tab and DEL come out escaped.
        const Case cases[] = {
            {"plain text; [x] = 1", "plain text; [x] = 1"},
            {"\x1B[31m", "\\x1B[31m"},
            {std::string("a\0b\tc\x7F", 6), "a\\x00b\\x09c\\x7F"},
            {"\xC2\x9B", "\\xC2\\x9B"},               // U+009B, the C1 control sequence introducer
            {"\xC2\xA0\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC2\xA0\xE2\x82\xAC\xF0\x9F\x98\x80"},
            {"\x9B", "\\x9B"},                           // a stray continuation byte
            {"\xC3", "\\xC3"},                           // cut off
            {"\xC0\xAF", "\\xC0\\xAF"},                 // overlong
            {"\xED\xA0\x80", "\\xED\\xA0\\x80"},       // a surrogate
            {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"}, // past U+10FFFF
        };
        for (const Case& c : cases)
        {
            // PrintToString writes the unprintable bytes of the text as escapes, so a failure
            // message does not itself send them to the terminal.
            EXPECT_EQ(LorvaneTool::Printable(c.text), c.shown) << testing::PrintToString(c.text);
            // Were the backslash escaped as well, the second pass would change \x1B and this would
            // fail.
            EXPECT_EQ(LorvaneTool::Printable(c.shown), c.shown) << "shown once is shown";
        }
    }

    // ---- upgrade-ini ----------------------------------------------------------------

    // A user's file from an older release that the user has edited: two keys
    // and the last section missing, own comments, spacing and values, and a
    // key the shipped file no longer has.
    std::vector<std::string> UserLines()
    {
        // Starting from the shipped lines leaves only the differences made below, so the tests can
        // work out exactly what an upgrade has to add.
        std::vector<std::string> lines = ShippedLines();
        // Cuts off the header and everything under it. Comment lines that stand above the header
        // stay in the user's file, just as erase takes out a key's line and leaves its comments.
        lines.resize(IndexOf(lines, "[CAMERA]"));
        auto erase = [&](const std::string& prefix) {
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(IndexOf(lines, prefix)));
        };
        auto insertAfter = [&](const std::string& prefix, const std::string& line) {
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(IndexOf(lines, prefix)) + 1, line);
        };
        erase("MenuFontSize=");
        erase("fBodyHeightOffset=");
        // The spacing and the changed value must survive the upgrade byte for byte. The key is
        // still recognised behind its indent, so the shipped bEnableBody must not be added a
        // second time.
        lines[IndexOf(lines, "bEnableBody=")] = "  bEnableBody  =  0";
        lines[IndexOf(lines, "fFOVFirstPerson=")] = "fFOVFirstPerson=95 ; wider";
        insertAfter("[GENERAL]", "; my own note: body off");
        insertAfter("bEnableShadows=", "bMyOldKey=1");
        return lines;
    }

    // True when `lines` appear in `result` in order, each byte for byte; the
    // lines of `result` that are not among them go to `extra`.
    bool KeptInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& result,
                     std::vector<std::string>& extra)
    {
        // How many of `lines` have been found so far; each line of result is compared only with
        // the next one still wanted. For a, b in the result a, x, b it ends at 2 with x in extra.
        // For the result b, a it ends at 1, which means the order was not kept.
        std::size_t next = 0;
        extra.clear();
        for (const std::string& line : result)
        {
            if (next < lines.size() && line == lines[next])
                ++next;
            else
                extra.push_back(line);
        }
        // When this is true, extra holds exactly result.size() - lines.size() lines, which is what
        // lets the tests count the added ones.
        return next == lines.size();
    }

    // The ";" comment lines right above the line `at` (none across a blank line).
    std::vector<std::string> CommentsAbove(const std::vector<std::string>& lines, std::size_t at)
    {
        std::size_t first = at;
        // The test of first comes before the index, which would otherwise fall below the start at
        // the top of the file. If the line right above is no comment, first stays at `at` and the
        // result is empty.
        while (first > 0 && !lines[first - 1].empty() && lines[first - 1][0] == ';')
            --first;
        return {lines.begin() + static_cast<std::ptrdiff_t>(first), lines.begin() + static_cast<std::ptrdiff_t>(at)};
    }

    // What upgrading UserLines() adds, as prefixes of the added lines: the two
    // missing keys, the missing section's header and its keys.
    std::vector<std::string> AddedByUpgrade()
    {
        IniDocument shipped;
        EXPECT_TRUE(LoadIniDocument(ShippedIni(), shipped));
        // The two keys must be the ones UserLines erases, and the header that of the section it
        // cuts off. The keys of [CAMERA] are read from the shipped file and need no list here.
        std::vector<std::string> added = {"MenuFontSize=", "fBodyHeightOffset=", "[CAMERA]"};
        for (const auto& [key, value] : shipped.get("CAMERA"))
            added.push_back(key + "=");
        return added;
    }

    // How many lines that is with the shipped comments above each.
    std::size_t AddedLineCount()
    {
        const std::vector<std::string> shippedLines = ShippedLines();
        std::size_t count = 0;
        // Each prefix counts as its own line plus the comments above it: a key under three comment
        // lines adds 4.
        for (const std::string& prefix : AddedByUpgrade())
            count += 1 + CommentsAbove(shippedLines, IndexOf(shippedLines, prefix)).size();
        return count;
    }

    // Upgrades a fresh copy of the user's file once for each line ending, then looks at it from
    // four sides: the printed report, the lines of the written file, the values as the plug-in's
    // loader reads them, and a second run. The result has CR LF line ends even where the user's
    // file had LF.
    TEST(LorvaneToolUpgradeIni, AddsShippedKeysAndKeepsEveryLine)
    {
        IniDocument shipped;
        ASSERT_TRUE(LoadIniDocument(ShippedIni(), shipped));
        TestSupport::TempFolder folder;
        for (const char* ending : {"\r\n", "\n"})
        {
            SCOPED_TRACE(ending[0] == '\r' ? "CR LF" : "LF");
            const std::string path = folder.Path() + "LorvaneAE.ini";
            const std::vector<std::string> user = UserLines();
            ASSERT_TRUE(TestSupport::WriteFile(path, JoinLines(user, ending)));

            const Result r = RunTool({"upgrade-ini", path, ShippedIni()});
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            // The sections are padded to the width of the longest one shown, [MODULE DATA] with 13
            // characters, plus two spaces. The line for the new section comes before those for its
            // keys.
            std::vector<std::string> expectedOut = {
                "added  [MODULE DATA]  MenuFontSize=" + shipped.get("MODULE DATA").get("MenuFontSize"),
                "added  [GENERAL]      fBodyHeightOffset=" + shipped.get("GENERAL").get("fBodyHeightOffset"),
                "added  [CAMERA]       (new section)",
            };
            for (const auto& [key, value] : shipped.get("CAMERA"))
                expectedOut.push_back("added  [CAMERA]       " + key + "=" + value);
            // The 26 are MenuFontSize, fBodyHeightOffset and the 24 keys of [CAMERA]; the header
            // is counted apart, as the new section.
            expectedOut.push_back(path + ": added 26 keys (1 new section); every existing line was kept");
            EXPECT_EQ(OutputLines(r.out), expectedOut);

            // Every line of the user's file is still there, in order; what was
            // added is the missing keys and the missing section, nothing else.
            const std::string bytes = TestSupport::ReadFile(path);
            // A doubled carriage return would mean that a line which already ended in CR LF was
            // given a second CR.
            EXPECT_EQ(bytes.find("\r\r"), std::string::npos);
            for (std::size_t i = bytes.find('\n'); i != std::string::npos; i = bytes.find('\n', i + 1))
                ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "line ends are CR LF";
            std::vector<std::string> extra;
            const std::vector<std::string> written = SplitIniLines(bytes);
            // The lines are compared without their line ends, so this also holds in the round
            // where LF was turned into CR LF.
            EXPECT_TRUE(KeptInOrder(user, written, extra));
            EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1)
                << "nothing is left beside the file";
            // Each added line (the 26 keys and the header) comes with the
            // shipped comment lines above it, and nothing else was added.
            const std::vector<std::string> shippedLines = ShippedLines();
            std::size_t addedLines = 0;
            for (const std::string& prefix : AddedByUpgrade())
            {
                SCOPED_TRACE(prefix);
                const std::vector<std::string> comments = CommentsAbove(shippedLines, IndexOf(shippedLines, prefix));
                const std::size_t at = IndexOf(written, prefix);
                ASSERT_GE(at, comments.size());
                EXPECT_EQ(CommentsAbove(written, at), comments);
                addedLines += 1 + comments.size();
            }
            // 27 is the 26 keys and the header with no comment at all. Being above it shows that
            // the comparisons in the loop were not all between empty lists.
            EXPECT_GT(addedLines, 27u) << "the shipped file comments its keys";
            EXPECT_EQ(addedLines, AddedLineCount());
            // Every expected line has been found above, so an equal count means that nothing
            // besides them was added.
            EXPECT_EQ(extra.size(), addedLines);

            IniDocument result;
            ASSERT_TRUE(LoadIniDocument(path, result));
            // Walks through every shipped setting. The user's two edited values must win over the
            // shipped ones, and the note after 95 is still part of the value's text. bMyOldKey is
            // not in the shipped file, so it is looked at after the loop.
            for (const auto& [name, section] : shipped)
                for (const auto& [key, value] : section)
                {
                    SCOPED_TRACE(name + " " + key);
                    ASSERT_TRUE(result.has(name) && result.get(name).has(key));
                    if (key == "bEnableBody")
                        EXPECT_EQ(result.get(name).get(key), "0");
                    else if (key == "fFOVFirstPerson")
                        EXPECT_EQ(result.get(name).get(key), "95 ; wider");
                    else
                        EXPECT_EQ(result.get(name).get(key), value);
                }
            EXPECT_EQ(result.get("GENERAL").get("bMyOldKey"), "1");

            // Once upgraded there is nothing more to add, and the file is not touched.
            const Result again = RunTool({"upgrade-ini", path, ShippedIni()});
            EXPECT_EQ(again.status, 0);
            EXPECT_EQ(again.out, path + ": nothing to add; the file was left as it was\n");
            EXPECT_EQ(TestSupport::ReadFile(path), bytes);
        }
    }

    // Both files start out with the same text, so the output of the dry run can be compared with
    // the bytes the real run writes. It follows that a dry run prints the new text alone, without
    // the "added" lines.
    TEST(LorvaneToolUpgradeIni, DryRunPrintsWhatWouldBeWritten)
    {
        TestSupport::TempFolder folder;
        const std::string text = JoinLines(UserLines(), "\n");
        const std::string dry = folder.Path() + "dry.ini";
        const std::string real = folder.Path() + "real.ini";
        ASSERT_TRUE(TestSupport::WriteFile(dry, text));
        ASSERT_TRUE(TestSupport::WriteFile(real, text));

        const Result r = RunTool({"upgrade-ini", "--dry-run", dry, ShippedIni()});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(TestSupport::ReadFile(dry), text);
        ASSERT_EQ(RunTool({"upgrade-ini", real, ShippedIni()}).status, 0);
        EXPECT_EQ(r.out, TestSupport::ReadFile(real));
        // Without this, a dry run and an upgrade that both changed nothing would pass as well.
        EXPECT_NE(r.out, text);
    }

    // Each case puts one line into the user's file that the merge cannot carry over. The run must
    // name that line by its number, return 1, and leave the file and its folder as they were, in a
    // dry run too. Status 2 is for input that cannot be used at all.
    TEST(LorvaneToolUpgradeIni, RefusesWhenTheMergeWouldLoseALine)
    {
        struct Case
        {
            const char* name;
            // The text returned is searched for in the edited lines to get the expected number, so
            // it has to be unique there; with several copies the last one would be taken.
            std::function<std::string(std::vector<std::string>&)> edit;  // returns the line that is named
            std::string reason;
        };
        auto insertAfter = [](std::vector<std::string>& lines, const std::string& prefix, const std::string& line) {
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(IndexOf(lines, prefix)) + 1, line);
            return line;
        };
        // In the third case the 7 goes in above the shipped value 1. The later value counts, so
        // the merge would write 1 over the 7, which is the change the message quotes. The last
        // case gives its length, 5, because the literal holds a zero byte.
        const Case cases[] = {
            {"hash comment", [&](auto& l) { return insertAfter(l, "[FIXES]", "# note"); },
             "not a key, a section header or a ; comment, which the merge drops: \"# note\""},
            {"key above the first section",
             [](auto& l) {
                 l.insert(l.begin(), "stray=1");
                 return std::string("stray=1");
             },
             "a key above the first section header, which the merge drops: \"stray=1\""},
            {"repeated key with another value",
             [](auto& l) {
                 l.insert(l.begin() + static_cast<std::ptrdiff_t>(IndexOf(l, "bAdjustPlayerScale=")), "bAdjustPlayerScale=7");
                 return std::string("bAdjustPlayerScale=7");
             },
             "with another value; the merge would rewrite it to \"1\""},
            {"carriage return inside a line", [&](auto& l) { return insertAfter(l, "[FIXES]", "; note\rmore"); },
             "holds a carriage return or a zero byte inside the line, which the merge drops"},
            {"zero byte", [&](auto& l) { return insertAfter(l, "[FIXES]", std::string("; a\0b", 5)); },
             "holds a carriage return or a zero byte inside the line, which the merge drops"},
        };
        TestSupport::TempFolder folder;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            std::vector<std::string> lines = UserLines();
            const std::string named = c.edit(lines);
            std::size_t number = 0;
            for (std::size_t i = 0; i < lines.size(); ++i)
                if (lines[i] == named)
                    number = i + 1;
            const std::string path = folder.Path() + "user.ini";
            const std::string text = JoinLines(lines, "\r\n");
            ASSERT_TRUE(TestSupport::WriteFile(path, text));
            // The dry run comes second and works on the same file, so it sees the same line only
            // because the run before it wrote nothing.
            for (bool dryRun : {false, true})
            {
                SCOPED_TRACE(dryRun ? "dry run" : "write");
                const Result r = dryRun ? RunTool({"upgrade-ini", "--dry-run", path, ShippedIni()})
                                        : RunTool({"upgrade-ini", path, ShippedIni()});
                EXPECT_EQ(r.status, 1);
                EXPECT_EQ(r.out, "");
                const std::vector<std::string> err = OutputLines(r.err);
                ASSERT_EQ(err.size(), 3u) << r.err;
                EXPECT_EQ(err[0], "lorvane: " + path + ": the merge would drop or change 1 line, so nothing was written:");
                // The number has to stand at the start of the line, while the reason may come
                // anywhere after it, since some cases quote the line and others do not.
                EXPECT_EQ(err[1].rfind("  line " + std::to_string(number) + ": ", 0), 0u) << err[1];
                EXPECT_TRUE(Contains(err[1], c.reason)) << err[1];
                EXPECT_EQ(err[2], "lorvane: " + path +
                                      ": make these lines ; comments, correct or remove them, then run upgrade-ini again");
                EXPECT_EQ(TestSupport::ReadFile(path), text);
                // user.ini alone: no temporary file and no backup is left beside it after a
                // refusal.
                EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1);
            }
        }
    }

    TEST(LorvaneToolUpgradeIni, LinesTheMergeKeepsAreNotRefused)
    {
        TestSupport::TempFolder folder;
        const std::string path = folder.Path() + "user.ini";
        // A key repeated with the same value is copied unchanged, both times.
        std::vector<std::string> lines = UserLines();
        // The same key as in the refused case, but with the shipped value: writing the later value
        // over the earlier one changes nothing, so no line is lost.
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(IndexOf(lines, "bAdjustPlayerScale=")), "bAdjustPlayerScale=1");
        ASSERT_TRUE(TestSupport::WriteFile(path, JoinLines(lines, "\r\n")));
        const Result r = RunTool({"upgrade-ini", path, ShippedIni()});
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<std::string> extra;
        EXPECT_TRUE(KeptInOrder(lines, SplitIniLines(TestSupport::ReadFile(path)), extra));
        EXPECT_EQ(extra.size(), AddedLineCount());

        // A header that stands twice, of a section that gains a key: the key
        // goes in once, after the first copy.
        lines = UserLines();
        // UserLines stops before [CAMERA], so this second [GENERAL] ends the file. The missing
        // fBodyHeightOffset could go under either copy, and a key added to both would show in the
        // counts below.
        lines.push_back("[GENERAL]");
        lines.push_back("bLater=1");
        ASSERT_TRUE(TestSupport::WriteFile(path, JoinLines(lines, "\r\n")));
        const Result repeated = RunTool({"upgrade-ini", path, ShippedIni()});
        EXPECT_EQ(repeated.status, 0) << repeated.err;
        const std::vector<std::string> written = SplitIniLines(TestSupport::ReadFile(path));
        EXPECT_TRUE(KeptInOrder(lines, written, extra));
        EXPECT_EQ(extra.size(), AddedLineCount());
        EXPECT_EQ(std::count_if(written.begin(), written.end(),
                                [](const std::string& l) { return l.rfind("fBodyHeightOffset=", 0) == 0; }),
                  1);
        EXPECT_LT(IndexOf(written, "fBodyHeightOffset="), IndexOf(written, "bLater=1"));

        // A line the merge would drop does not matter when nothing is to be added.
        std::vector<std::string> complete = ShippedLines();
        // This file lacks no shipped key, so nothing has to be merged and the # line is no reason
        // to refuse. In a file with missing keys, the refusal test above expects status 1 for such
        // a line.
        complete.insert(complete.begin() + 1, "# note");
        const std::string text = JoinLines(complete, "\n");
        ASSERT_TRUE(TestSupport::WriteFile(path, text));
        const Result nothing = RunTool({"upgrade-ini", path, ShippedIni()});
        EXPECT_EQ(nothing.status, 0);
        EXPECT_EQ(nothing.out, path + ": nothing to add; the file was left as it was\n");
        EXPECT_EQ(TestSupport::ReadFile(path), text);
    }

    TEST(LorvaneToolUpgradeIni, FailedWriteLeavesTheFile)
    {
        TestSupport::TempFolder folder;
        const std::string path = folder.Path() + "user.ini";
        const std::string text = JoinLines(UserLines(), "\r\n");
        ASSERT_TRUE(TestSupport::WriteFile(path, text));
        Result r;
        {
            // The new text is first written beside the file, and that is the step made to fail
            // here, so the user's file has not been touched yet and needs no restoring. The inner
            // block ends the life of `faults` before the results are looked at.
            TestSupport::FileFaults faults({{Platform::FileOp::Write, ".tmp"}});
            r = RunTool({"upgrade-ini", path, ShippedIni()});
        }
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "lorvane: " + path +
                             ": could not be written (writing the new text beside it: No space left on device); the "
                             "file was left as it was\n");
        EXPECT_EQ(TestSupport::ReadFile(path), text);
        EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1);
    }

    // The save is the plug-in's: a hard-linked file stays linked and keeps
    // its permissions, a symbolic link stays a link to the upgraded file, and
    // a save that was cut off is put right before the file is read.
    TEST(LorvaneToolUpgradeIni, SavesThePluginsWay)
    {
        TestSupport::TempFolder folder;
        const std::string text = JoinLines(UserLines(), "\r\n");
        const std::string stored = folder.Path() + "stored.ini";
        const std::string linked = folder.Path() + "linked.ini";
        ASSERT_TRUE(TestSupport::WriteFile(stored, text));
        // Two names for one file. If the save renamed a new file over linked.ini, stored.ini would
        // keep the old text and the link count would fall to 1; both are tested at the end.
        fs::create_hard_link(stored, linked);
        fs::permissions(linked, fs::perms::owner_read | fs::perms::owner_write);
        const std::string symbolic = folder.Path() + "symbolic.ini";
        // A relative target is resolved from the folder of the link itself, so this points at
        // linked.ini beside it. The tool is given only the link in the runs below.
        fs::create_symlink("linked.ini", symbolic);

        // Cut off: every write in place fails, and so does putting back.
        Result r;
        {
            // This time the fault is on the file itself. Its backup has been written by then, and
            // the error has to name it, because neither the new text nor the old one can be put
            // into the file.
            TestSupport::FileFaults faults({{Platform::FileOp::Write, "linked.ini"}});
            r = RunTool({"upgrade-ini", symbolic, ShippedIni()});
        }
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("; its old text is kept in " + linked + ".bak, which the next run"), std::string::npos)
            << r.err;
        // Shows that the file really was left damaged. It is an ASSERT because the restoring
        // tested next would prove nothing if the old text were still there.
        ASSERT_NE(TestSupport::ReadFile(stored), text);

        r = RunTool({"upgrade-ini", symbolic, ShippedIni()});
        EXPECT_EQ(r.status, 0) << r.err;
        const std::vector<std::string> out = OutputLines(r.out);
        ASSERT_FALSE(out.empty());
        // The line names the file as it was given, the link, but the backup by the file behind the
        // link. The upgrade goes on in the same run from the restored text, and so adds the usual
        // 26 keys.
        EXPECT_EQ(out.front(), symbolic + ": restored from " + linked + ".bak, which a save that was cut off left");
        EXPECT_EQ(out.back(), symbolic + ": added 26 keys (1 new section); every existing line was kept");
        std::vector<std::string> extra;
        EXPECT_TRUE(KeptInOrder(UserLines(), SplitIniLines(TestSupport::ReadFile(stored)), extra));
        EXPECT_TRUE(fs::is_symlink(symbolic));
        // stored.ini and linked.ini; a symbolic link does not count as a hard link.
        EXPECT_EQ(fs::hard_link_count(stored), 2u);
        EXPECT_EQ(fs::status(stored).permissions(), fs::perms::owner_read | fs::perms::owner_write);
        // A backup is what tells a run that the save before it was cut off, so it must not outlive
        // one that went through.
        EXPECT_FALSE(fs::exists(linked + ".bak"));
        EXPECT_FALSE(fs::exists(linked + ".lock"));
    }

    TEST(LorvaneToolUpgradeIni, RefusesAShippedKeyThatCannotBeWritten)
    {
        TestSupport::TempFolder folder;
        const std::string user = folder.Path() + "user.ini";
        const std::string shipped = folder.Path() + "shipped.ini";
        ASSERT_TRUE(TestSupport::WriteFile(user, "[A]\r\nk=1\r\n"));
        ASSERT_TRUE(TestSupport::WriteFile(shipped, "[A]\r\nk=1\r\nq\\ =3\r\n"));
        const Result r = RunTool({"upgrade-ini", user, shipped});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "lorvane: " + user +
                             ": the key \"q\\\" in [A] cannot be written so that it reads back the same (the file "
                             "format's only escape is \\=), so nothing was written\n");
        EXPECT_EQ(TestSupport::ReadFile(user), "[A]\r\nk=1\r\n");
    }

    // Two runs on one file at once: one adds the keys, the other then finds
    // nothing to add, and each says what it did.
    TEST(LorvaneToolUpgradeIni, TwoRunsTakeTurns)
    {
        TestSupport::TempFolder folder;
        const std::string path = folder.Path() + "LorvaneAE.ini";
        // Upgraded once with no other run near it, this file shows what each round below must
        // produce.
        const std::string once = folder.Path() + "once.ini";
        const std::string text = JoinLines(UserLines(), "\r\n");
        ASSERT_TRUE(TestSupport::WriteFile(once, text));
        ASSERT_EQ(RunTool({"upgrade-ini", once, ShippedIni()}).status, 0);
        // Which run gets to the file first can differ from round to round, so one round alone
        // would say little.
        for (int round = 0; round < 20; ++round)
        {
            SCOPED_TRACE(round);
            ASSERT_TRUE(TestSupport::WriteFile(path, text));
            Result a, b;
            // The thread writes b, and join must come before b is read. Both runs are given the
            // same path, so they compete for the file.
            std::thread other([&] { b = RunTool({"upgrade-ini", path, ShippedIni()}); });
            a = RunTool({"upgrade-ini", path, ShippedIni()});
            other.join();
            EXPECT_EQ(a.status, 0) << a.err;
            EXPECT_EQ(b.status, 0) << b.err;
            const std::string nothing = path + ": nothing to add; the file was left as it was\n";
            // The sum of two booleans: 0 would mean that both runs added the keys, and 2 that
            // neither did.
            EXPECT_EQ((a.out == nothing) + (b.out == nothing), 1) << a.out << b.out;
            EXPECT_EQ(TestSupport::ReadFile(path), TestSupport::ReadFile(once));
        }
    }

    // A hundred thousand added keys, each with its shipped comment: every one
    // arrives and every line is kept. (The time it takes is recorded, not
    // held to a limit: the sanitizer builds run it ten times slower. The
    // check that every line is kept is linear; 40,000 keys once took seconds.)
    TEST(LorvaneToolUpgradeIni, ManyAddedKeysAllArrive_Slow)
    {
        TestSupport::TempFolder folder;
        const std::string user = folder.Path() + "user.ini";
        const std::string shipped = folder.Path() + "shipped.ini";
        // The keys run from k0 to k99999 and none of them is the user's own k, so all are new.
        // They go into [A], which the user's file already has, so the summary speaks of no new
        // section.
        std::string many = "[A]\r\nk=1\r\n";
        for (int i = 0; i < 100000; ++i)
            many += "; about k" + std::to_string(i) + "\r\nk" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
        ASSERT_TRUE(TestSupport::WriteFile(user, "[A]\r\nk=1\r\n"));
        ASSERT_TRUE(TestSupport::WriteFile(shipped, many));
        const auto start = std::chrono::steady_clock::now();
        const Result r = RunTool({"upgrade-ini", user, shipped});
        const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(OutputLines(r.out).back(), user + ": added 100000 keys; every existing line was kept");
        RecordProperty("seconds", std::to_string(seconds));
    }

    // ---- bad input files, every command ---------------------------------------------

    TEST(LorvaneToolInput, SettingsFilesThatCannotBeUsed)
    {
        // Needs a file of each unusable kind beside a good one, so that each argument of a command
        // can be bad while the others are right.
        TestSupport::TempFolder folder;
        const std::string good = folder.Path() + "good.ini";
        ASSERT_TRUE(fs::copy_file(ShippedIni(), good));
        const std::string missing = folder.Path() + "missing.ini";
        const std::string empty = folder.Path() + "empty.ini";
        ASSERT_TRUE(TestSupport::WriteFile(empty, ""));
        const std::string folderPath = folder.Path() + "sub";
        fs::create_directory(folderPath);

        struct Bad
        {
            std::string path;
            const char* problem;
        };
        const Bad bads[] = {
            {missing, "no such file"},
            {folderPath, "is a folder, not a file"},
            {empty, "is empty"},
        };
        const std::string before = TestSupport::ReadFile(good);
        // Each path is tried as the file of check-ini, as either file of upgrade-ini, and as the
        // value of --ini.
        for (const Bad& bad : bads)
        {
            SCOPED_TRACE(bad.path);
            ExpectFileError(RunTool({"check-ini", bad.path}), bad.path, bad.problem);
            ExpectFileError(RunTool({"upgrade-ini", bad.path, good}), bad.path, bad.problem);
            ExpectFileError(RunTool({"upgrade-ini", good, bad.path}), bad.path, bad.problem);
            // The settings file good.ini is given as the executable. The error names it and not
            // bad.path, so the executable is judged before the --ini file is.
            ExpectFileError(RunTool({"scan-exe", "--ini", bad.path, good}), good,
                            "not a PE file: no MZ signature");
        }
        // Nothing was written.
        EXPECT_EQ(TestSupport::ReadFile(good), before);
        // No run may have created missing.ini, nor left a temporary file in the folder.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 3)
            << "good.ini, empty.ini and sub only";
        EXPECT_EQ(fs::file_size(empty), 0u);
    }

    // ---- PE32+ files built here -----------------------------------------------------


    // A VS_VERSIONINFO node and its children.
    struct VersionNode
    {
        std::u16string key;
        // 1 marks a text value and 0 a binary one, as the root's fixed information is.
        std::uint16_t type = 1;
        Bytes value;
        // Kept apart from value.size() because the unit depends on the type: 16-bit characters for
        // a text, with its closing zero, and bytes for binary data.
        std::uint16_t valueLength = 0;
        std::vector<VersionNode> children;
    };

    // Writes the node and, by recursion, its children behind it. The format wants values and
    // children on 32-bit boundaries, and the padding goes by the size of `out`, so the root has to
    // start on such a boundary; VersionBlock gives it an empty buffer.
    void EmitNode(const VersionNode& n, Bytes& out)
    {
        const std::size_t start = out.size();
        // Leaves room for the three 16-bit fields in front of the key. They are filled in last,
        // because the length is known only when the children have been written.
        out.resize(start + 6, 0);
        for (char16_t c : n.key)
        {
            out.push_back(static_cast<std::uint8_t>(c));
            out.push_back(static_cast<std::uint8_t>(c >> 8));
        }
        // The 16-bit zero that closes the key.
        out.insert(out.end(), {0, 0});
        Pad(out, 4);
        out.insert(out.end(), n.value.begin(), n.value.end());
        for (const VersionNode& child : n.children)
        {
            // Padding before a child lies after the end of the child before it, so it counts in
            // the length of the parent and not in that of the sibling.
            Pad(out, 4);
            EmitNode(child, out);
        }
        // Covers the header, key, value and all children. The field has 16 bits, so a whole block
        // must stay below 64 KB.
        Put16(out, start, static_cast<std::uint16_t>(out.size() - start));
        Put16(out, start + 2, n.valueLength);
        Put16(out, start + 4, n.type);
    }

    // A version resource whose fixed information says 1.0.0.0 and whose
    // US-English string table says `productVersion`: the plug-in reads the string.
    Bytes VersionBlock(const std::string& productVersion)
    {
        // The product version here differs from the string, so a reader that took the fixed
        // information would be found out by printing 1.0.0.0. The upper and lower 16 bits of each
        // word are two numbers: 0x10000 is 1 and 0.
        Bytes fixed(52, 0);
        Put32(fixed, 0, 0xFEEF04BDu);
        Put32(fixed, 4, 0x10000);
        Put32(fixed, 8, 0x10000);
        Put32(fixed, 16, 0x10000);
        VersionNode text{u"ProductVersion", 1, {}, 0, {}};
        for (char c : productVersion)
            text.value.insert(text.value.end(), {static_cast<std::uint8_t>(c), 0});
        text.value.insert(text.value.end(), {0, 0});
        text.valueLength = static_cast<std::uint16_t>(productVersion.size() + 1);
        // The tree is built from the inside out, since each parent takes a copy of its finished
        // child: a node must be complete before it is put into the next one.
        VersionNode table{u"040904B0", 1, {}, 0, {text}};
        VersionNode strings{u"StringFileInfo", 1, {}, 0, {table}};
        VersionNode root{u"VS_VERSION_INFO", 0, fixed, 52, {strings}};
        Bytes block;
        EmitNode(root, block);
        return block;
    }

    constexpr std::uint64_t kImageBase = 0x140000000ull;
    constexpr std::size_t kPeOffset = 0x80;
    // After the 4-byte signature and the 20-byte file header, so at 0x98. With 240 bytes of
    // optional header the section table starts at 0x188, the offset quoted in one of the errors
    // expected below.
    constexpr std::size_t kOptOffset = kPeOffset + 4 + 20;
    constexpr std::size_t kSectionTable = kOptOffset + 240;
    // Two section headers of 40 bytes end at 0x1D8, so they fit well within this, and the raw data
    // of .text starts right after it.
    constexpr std::size_t kHeaderSize = 0x400;

    // Headers, ".text" at RVA 0x1000 holding `code`, and, when a product
    // version is given, ".rsrc" with a version resource.
    Bytes BuildPe(const Bytes& code, const std::optional<std::string>& productVersion)
    {
        Bytes rsrc;
        // The first page behind the code: 0x200 bytes of code end at 0x1200, which gives 0x2000.
        // It is worked out before the resources because they hold an RVA of their own. The 1 keeps
        // an empty .text from sharing its page with .rsrc.
        std::uint32_t rsrcRva = Align(0x1000 + std::max<std::size_t>(code.size(), 1), 0x1000);
        if (productVersion)
        {
            // Room for three nested directories with one entry each, at 0x00, 0x18 and 0x30, and
            // the data entry at 0x48. The version block follows at 0x60.
            rsrc.assign(0x60, 0);
            Put16(rsrc, 0x0E, 1);  // root: one id entry
            Put32(rsrc, 0x10, 16);
            // The high bit says that the offset leads to another directory; the language entry
            // below has 0x48 without it, so that one leads to data. These offsets count from the
            // start of .rsrc.
            Put32(rsrc, 0x14, 0x80000000u | 0x18);
            Put16(rsrc, 0x18 + 0x0E, 1);  // name level
            Put32(rsrc, 0x28, 1);
            Put32(rsrc, 0x2C, 0x80000000u | 0x30);
            Put16(rsrc, 0x30 + 0x0E, 1);  // language level
            Put32(rsrc, 0x40, 0x409);
            Put32(rsrc, 0x44, 0x48);
            const Bytes block = VersionBlock(*productVersion);
            // Unlike the offsets in the directories, the place of the data is an RVA, so the start
            // of .rsrc in the image has to be added.
            Put32(rsrc, 0x48, rsrcRva + 0x60);
            Put32(rsrc, 0x4C, static_cast<std::uint32_t>(block.size()));
            Put32(rsrc, 0x50, 1200);
            rsrc.insert(rsrc.end(), block.begin(), block.end());
        }
        const std::uint16_t sectionCount = productVersion ? 2 : 1;
        const std::uint32_t textRaw = Align(code.size(), 0x200);
        const std::uint32_t rsrcRaw = Align(rsrc.size(), 0x200);
        // Without resources the image ends at the page where they would have started. With them,
        // 0x200 bytes of code give 0x3000.
        const std::uint32_t sizeOfImage =
            productVersion ? Align(rsrcRva + rsrc.size(), 0x1000) : rsrcRva;

        // Starts out as zeros, so only the fields that must differ from zero are written below,
        // and the padding after each section needs no step of its own.
        Bytes b(kHeaderSize + textRaw + rsrcRaw, 0);
        b[0] = 'M';
        b[1] = 'Z';
        Put32(b, 0x3C, kPeOffset);
        std::memcpy(&b[kPeOffset], "PE\0\0", 4);
        Put16(b, kPeOffset + 4, 0x8664);
        Put16(b, kPeOffset + 6, sectionCount);
        Put16(b, kPeOffset + 20, 240);
        Put16(b, kPeOffset + 22, 0x22);
        Put16(b, kOptOffset, 0x20B);
        Put32(b, kOptOffset + 16, 0x1000);
        Put64(b, kOptOffset + 24, kImageBase);
        Put32(b, kOptOffset + 32, 0x1000);
        Put32(b, kOptOffset + 36, 0x200);
        Put32(b, kOptOffset + 56, sizeOfImage);
        Put32(b, kOptOffset + 60, kHeaderSize);
        Put32(b, kOptOffset + 108, 16);
        if (productVersion)
        {
            // The resource table is entry 2 of the data directories, at 8 bytes an entry. When no
            // version is given it stays zero, which scan-exe reports as an image without
            // resources.
            Put32(b, kOptOffset + 112 + 2 * 8, rsrcRva);
            Put32(b, kOptOffset + 112 + 2 * 8 + 4, static_cast<std::uint32_t>(rsrc.size()));
        }
        // Fills in one 40-byte section header. The name is copied without a closing zero into a
        // field of 8 bytes that is already zero, so it may have at most 8 characters. A virtual
        // size of 0 is written as 1.
        auto section = [&](std::size_t index, const char* name, std::uint32_t rva, std::size_t size,
                           std::uint32_t raw, std::uint32_t rawSize, std::uint32_t flags) {
            const std::size_t h = kSectionTable + index * 40;
            std::memcpy(&b[h], name, std::strlen(name));
            Put32(b, h + 8, static_cast<std::uint32_t>(std::max<std::size_t>(size, 1)));
            Put32(b, h + 12, rva);
            Put32(b, h + 16, rawSize);
            Put32(b, h + 20, raw);
            Put32(b, h + 36, flags);
        };
        section(0, ".text", 0x1000, code.size(), kHeaderSize, textRaw, 0x60000020);
        std::copy(code.begin(), code.end(), b.begin() + kHeaderSize);
        if (productVersion)
        {
            section(1, ".rsrc", rsrcRva, rsrc.size(), kHeaderSize + textRaw, rsrcRaw, 0x40000040);
            std::copy(rsrc.begin(), rsrc.end(), b.begin() + kHeaderSize + textRaw);
        }
        return b;
    }

    bool WriteBytes(const std::string& path, const Bytes& bytes)
    {
        // Built from a range and not from a pointer, so zero bytes do not cut the text short.
        return TestSupport::WriteFile(path, std::string(bytes.begin(), bytes.end()));
    }

    // What the planted image says each entry must resolve to, as offsets.
    struct Expect
    {
        // When this is false, the two offsets mean nothing, and ExpectRows does not read them.
        bool present = false;
        std::uint64_t match = 0, address = 0;
    };

    // The stand-in game as a PE file: the planted code of a synthetic image
    // (written by the same WriteCodeFile the stand-in's build uses) at RVA 0x1000.
    std::vector<Expect> WriteGameExe(const std::string& path, const SyntheticImage::Options& options,
                                     const std::string& productVersion)
    {
        SyntheticImage image(options);
        // The image hands its code over as a file, which is read back and removed, so that only
        // the executable remains.
        const std::string codePath = path + ".code";
        EXPECT_TRUE(image.WriteCodeFile(codePath));
        const std::string code = TestSupport::ReadFile(codePath);
        fs::remove(codePath);
        EXPECT_TRUE(WriteBytes(path, BuildPe(Bytes(code.begin(), code.end()), productVersion)));
        std::vector<Expect> expects;
        for (std::size_t i = 0; i < EntryPoints::kCount; ++i)
        {
            const SyntheticImage::Expectation& e = image.Expected(i);
            // The image gives addresses and the tool prints offsets, so the base is taken off
            // here. ExpectRows adds kImageBase where the tool shows an absolute address.
            expects.push_back({e.present, e.match - image.Base(), e.address - image.Base()});
        }
        return expects;
    }


    // A sign and the size of the number: -33 gives "-0x21", and a positive value or zero gets a
    // plus.
    std::string SignedHex(std::int64_t value)
    {
        return (value < 0 ? "-" : "+") + Hex(static_cast<std::uint64_t>(value < 0 ? -value : value));
    }

    // Every row against the planted image's expectations.
    void ExpectRows(const std::string& out, const std::vector<Expect>& expects)
    {
        // A map by name, so the order of the printed rows does not matter to the lookup; the
        // number printed in each row is compared on its own below.
        const std::map<std::string, ScanRow> rows = ParseScan(out);
        ASSERT_EQ(rows.size(), EntryPoints::kCount) << out;
        std::size_t index = 0;
        for (const GameEntryPoint* entry : EntryPoints::All())
        {
            SCOPED_TRACE(entry->Name());
            // Taken at the index counted from 0 and then raised, so that `index` equals the number
            // counted from 1 which the row must show. `expects` has to be in the order of
            // EntryPoints::All().
            const Expect& e = expects[index++];
            const auto it = rows.find(entry->Name());
            ASSERT_NE(it, rows.end());
            const ScanRow& row = it->second;
            EXPECT_EQ(row.index, std::to_string(index));
            EXPECT_EQ(row.when, entry->When() == EntryWhen::Eager ? "at-load" : "first-use");
            if (!e.present)
            {
                EXPECT_EQ(row.status, "missing");
                EXPECT_EQ(row.offset, "-");
                EXPECT_EQ(row.fromHint, "-");
                EXPECT_EQ(row.resolved, "");
                // A missing entry has no place, so the remaining columns are not compared with
                // anything.
                continue;
            }
            EXPECT_EQ(row.status, "found");
            EXPECT_EQ(row.offset, Hex(e.match, 8));
            // The subtraction is done on unsigned numbers and wraps when the match lies below the
            // hint; the cast turns the result into the negative distance. A match 0x21 below the
            // hint gives -0x21.
            EXPECT_EQ(row.fromHint, SignedHex(static_cast<std::int64_t>(e.match - entry->Hint())));
            const Scanner::Rule rule = entry->Rule();
            // A Direct rule without an adjustment resolves to the match itself, so the tool leaves
            // the resolved column empty, and the planted image must agree that the two are equal.
            const bool resolvedShown = rule.kind != Scanner::RuleKind::Direct || rule.adjustment != 0;
            if (resolvedShown)
            {
                EXPECT_EQ(row.resolved, Hex(e.address, 8));
                EXPECT_EQ(row.absolute, Hex(kImageBase + e.address));
            }
            else
            {
                EXPECT_EQ(e.address, e.match);
                EXPECT_EQ(row.resolved, "");
            }
        }
    }

    // Builds three executables once for all its tests: one complete, one without an entry needed
    // at load, and one without an entry needed on first use. The tests must leave these files
    // unchanged, since they share them.
    class LorvaneToolScanExe : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            // Held by a pointer so that TearDownTestSuite can remove the folder after the last
            // test, while the static strings and expectations may live on.
            s_Folder = new TestSupport::TempFolder;
            s_Good = s_Folder->Path() + "SkyrimSE.exe";
            s_GoodExpects = WriteGameExe(s_Good, {}, "1.6.353.0");

            // PlayerVar broken, and every signature 0x21 bytes below its hint.
            SyntheticImage::Options damaged;
            damaged.damaged = SyntheticImage::IndexOf(EntryPoints::PlayerVar);
            // Moves every signature away from its hint, so this file also tests the search around
            // a hint and the negative distances in the report.
            damaged.shift = -0x21;
            s_Damaged = s_Folder->Path() + "SkyrimSE_NoPlayerVar.exe";
            s_DamagedExpects = WriteGameExe(s_Damaged, damaged, "1.6.353.0");

            SyntheticImage::Options lazy;
            // CameraVar is resolved on first use and PlayerVar at load, which is why the two files
            // lead to different last lines.
            lazy.damaged = SyntheticImage::IndexOf(EntryPoints::CameraVar);
            s_NoCamera = s_Folder->Path() + "SkyrimSE_NoCameraVar.exe";
            s_NoCameraExpects = WriteGameExe(s_NoCamera, lazy, "1.6.353.0");
        }
        static void TearDownTestSuite()
        {
            delete s_Folder;
            s_Folder = nullptr;
        }

        // Writes a settings file with the version range and nothing else, and returns its path. A
        // second call with the same name overwrites the first file.
        static std::string Ini(const std::string& name, const std::string& min, const std::string& max)
        {
            const std::string path = s_Folder->Path() + name;
            EXPECT_TRUE(TestSupport::WriteFile(path, "[MODULE DATA]\r\nApplicationMinVersion=" + min +
                                                         "\r\nApplicationMaxVersion=" + max + "\r\n"));
            return path;
        }

        static TestSupport::TempFolder* s_Folder;
        static std::string s_Good, s_Damaged, s_NoCamera;
        static std::vector<Expect> s_GoodExpects, s_DamagedExpects, s_NoCameraExpects;
    };
    TestSupport::TempFolder* LorvaneToolScanExe::s_Folder = nullptr;
    std::string LorvaneToolScanExe::s_Good, LorvaneToolScanExe::s_Damaged, LorvaneToolScanExe::s_NoCamera;
    std::vector<Expect> LorvaneToolScanExe::s_GoodExpects, LorvaneToolScanExe::s_DamagedExpects,
        LorvaneToolScanExe::s_NoCameraExpects;

    TEST_F(LorvaneToolScanExe, StandInGameResolvesEveryEntry)
    {
        const Result r = RunTool({"scan-exe", s_Good, "--ini", ShippedIni()});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.err, "");
        const std::vector<std::string> lines = OutputLines(r.out);
        ASSERT_GE(lines.size(), 3u);
        const std::string file = TestSupport::ReadFile(s_Good);
        Bytes header(file.begin(), file.begin() + kHeaderSize);
        // Four bytes, lowest first. The size depends on how much code was planted, so it is read
        // from the file's own header and not written out here.
        const std::uint32_t sizeOfImage = header[kOptOffset + 56] | (header[kOptOffset + 57] << 8) |
                                          (header[kOptOffset + 58] << 16) | (header[kOptOffset + 59] << 24);
        EXPECT_EQ(lines[0], s_Good + ": PE32+ x64, ImageBase 0x140000000, SizeOfImage " + Hex(sizeOfImage) +
                                ", 2 sections");
        EXPECT_EQ(lines[1], "ProductVersion:     1.6.353.0");
        EXPECT_EQ(lines[2], "MODULE DATA range:  1.6.318.0 to 1.6.353.0 (" + ShippedIni() + "): accepts 1.6.353.0");
        ExpectRows(r.out, s_GoodExpects);
        // Status 0 needs both: the version accepted by the range, and every entry point found.
        EXPECT_EQ(lines.back(), s_Good + ": 51 of 51 entry points found; the plug-in would load");
    }

    TEST_F(LorvaneToolScanExe, DamagedSignatureIsARowAndStopsTheLoad)
    {
        const Result r = RunTool({"scan-exe", s_Damaged, "--ini", ShippedIni()});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "");
        // Makes sure the planted image really lacks PlayerVar. Otherwise the rows would be
        // compared with the wrong expectation.
        ASSERT_FALSE(s_DamagedExpects[SyntheticImage::IndexOf(EntryPoints::PlayerVar)].present);
        ExpectRows(r.out, s_DamagedExpects);
        // The entry was found although its signature lies 0x21 bytes below the hint, as the shift
        // asked.
        EXPECT_EQ(ParseScan(r.out)["NodeTypeId1"].fromHint, "-0x21");
        EXPECT_EQ(OutputLines(r.out).back(),
                  s_Damaged + ": 50 of 51 entry points found; the plug-in would stop the game at load: PlayerVar is "
                              "missing (\"Signature with search_start=17c5e6 not found!\")");
    }

    // An entry missing here still leads to status 1, but the plug-in gets through its load first,
    // so the last line must say when the game would stop instead of saying that it stops at load.
    TEST_F(LorvaneToolScanExe, MissingLazyEntryStopsOnFirstUse)
    {
        const Result r = RunTool({"scan-exe", s_NoCamera, "--ini", ShippedIni()});
        EXPECT_EQ(r.status, 1);
        ExpectRows(r.out, s_NoCameraExpects);
        EXPECT_EQ(OutputLines(r.out).back(),
                  s_NoCamera + ": 50 of 51 entry points found; the plug-in would load, then stop the game when "
                               "CameraVar is first used (\"Signature with search_start=2d1e28 not found!\")");
    }

    TEST_F(LorvaneToolScanExe, VersionRangeOfTheSettingsFile)
    {
        struct Case
        {
            const char* min;
            const char* max;
            bool accepted;
        };
        // Each of the four numbers is checked on its own.
        const Case cases[] = {
            {"1.6.318.0", "1.6.353.0", true},
            {"1.5.97.0", "1.6.1170.0", true},
            {"1.6.353", "1.6.353.0", true},
            {"1.6.318.0", "1.6.352.0", false},
            {"1.6.400.0", "1.6.1170.0", false},
            {"1.7.0.0", "1.7.9.0", false},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.min) + " " + c.max);
            const std::string ini = Ini("range.ini", c.min, c.max);
            const Result r = RunTool({"scan-exe", "--ini=" + ini, s_Good});
            EXPECT_EQ(r.status, c.accepted ? 0 : 1);
            EXPECT_TRUE(Contains(r.out, std::string("): ") + (c.accepted ? "accepts" : "refuses") + " 1.6.353.0\n"))
                << r.out;
            // All 51 entries are found in every case, so the status of 1 comes from the range
            // alone. The plug-in would stop before it looked for any entry.
            if (!c.accepted)
                EXPECT_EQ(OutputLines(r.out).back(),
                          s_Good + ": 51 of 51 entry points found; the plug-in would stop at start-up: "
                                   "\"m_ApplicationVersion not supported: v1.6.353.0\"");
        }
    }

    // The places are tried in this order: beside the tool, in the LorvaneAE folder beside the
    // tool, then in the game's plug-in folder. The files are added from the last place to the
    // first and stay there, so each new one must win over those already present.
    TEST_F(LorvaneToolScanExe, FindsTheSettingsFileBesideTheToolOrInTheGame)
    {
        // A small executable with the version resource and no planted code.
        TestSupport::TempFolder root;
        const std::string game = root.Path() + "game";
        const std::string tool = root.Path() + "tool";
        fs::create_directories(game + "/Data/SKSE/Plugins/LorvaneAE");
        fs::create_directories(tool + "/LorvaneAE");
        const std::string exe = game + "/SkyrimSE.exe";
        // 0x200 bytes of 0xCC stand in for code, so no signature matches and every scan of this
        // file ends with status 1, whatever the range says.
        ASSERT_TRUE(WriteBytes(exe, BuildPe(Bytes(0x200, 0xCC), "1.6.353.0")));
        const std::string besideTool = tool + "/LorvaneAE.ini";
        const std::string inToolFolder = tool + "/LorvaneAE/LorvaneAE.ini";
        const std::string inGame = game + "/Data/SKSE/Plugins/LorvaneAE/LorvaneAE.ini";
        // Each place gets its own upper end (353, 340 and 350), so the printed range shows which
        // file was read as well as the path does.
        auto put = [](const std::string& path, const char* max) {
            return TestSupport::WriteFile(path, std::string("[MODULE DATA]\nApplicationMinVersion=1.6.318.0\n"
                                                            "ApplicationMaxVersion=") + max + "\n");
        };

        // Passes the tool's folder to RunTool and returns the third line of the report, the one
        // about the range. With fewer lines it returns an empty text, which fails the comparison
        // and does not index past the end.
        auto rangeLine = [&](const std::vector<std::string>& args) {
            const Result r = RunTool(args, tool);
            EXPECT_EQ(r.status, 1);  // no entry point in this image
            const std::vector<std::string> lines = OutputLines(r.out);
            return lines.size() > 2 ? lines[2] : std::string();
        };
        // Nothing found.
        EXPECT_EQ(rangeLine({"scan-exe", exe}),
                  "MODULE DATA range:  not checked: no settings file at " + besideTool + ", " + inToolFolder +
                      " or " + inGame + " (give one with --ini FILE)");
        // Found in the game; in the folder beside the tool first; beside the tool before that.
        ASSERT_TRUE(put(inGame, "1.6.353.0"));
        EXPECT_EQ(rangeLine({"scan-exe", exe}),
                  "MODULE DATA range:  1.6.318.0 to 1.6.353.0 (" + inGame + "): accepts 1.6.353.0");
        ASSERT_TRUE(put(inToolFolder, "1.6.340.0"));
        EXPECT_EQ(rangeLine({"scan-exe", exe}),
                  "MODULE DATA range:  1.6.318.0 to 1.6.340.0 (" + inToolFolder + "): refuses 1.6.353.0");
        ASSERT_TRUE(put(besideTool, "1.6.350.0"));
        EXPECT_EQ(rangeLine({"scan-exe", exe}),
                  "MODULE DATA range:  1.6.318.0 to 1.6.350.0 (" + besideTool + "): refuses 1.6.353.0");
        // --ini wins over all of them.
        EXPECT_EQ(rangeLine({"scan-exe", "--ini", ShippedIni(), exe}),
                  "MODULE DATA range:  1.6.318.0 to 1.6.353.0 (" + ShippedIni() + "): accepts 1.6.353.0");
    }

    TEST_F(LorvaneToolScanExe, ImageWithoutSignaturesOrVersion)
    {
        TestSupport::TempFolder folder;
        const std::string exe = folder.Path() + "NoVersion.exe";
        ASSERT_TRUE(WriteBytes(exe, BuildPe(Bytes(0x200, 0xCC), std::nullopt)));
        const Result r = RunTool({"scan-exe", exe, "--ini", ShippedIni()});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "");
        const std::vector<std::string> lines = OutputLines(r.out);
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[1], "ProductVersion:     none (the image has no resources); the plug-in reads 0.0.0.0");
        EXPECT_EQ(lines[2], "MODULE DATA range:  1.6.318.0 to 1.6.353.0 (" + ShippedIni() + "): refuses 0.0.0.0");
        for (const auto& [name, row] : ParseScan(r.out))
            EXPECT_EQ(row.status, "missing") << name;
        // All 51 are missing, but the last line names only one of them, LoadPatchSite1, and the
        // stop at load.
        EXPECT_EQ(lines.back(), exe + ": 0 of 51 entry points found; the plug-in would stop the game at load: "
                                      "LoadPatchSite1 is missing (\"Signature with search_start=c411f0 not found!\")");
    }

    TEST_F(LorvaneToolScanExe, ExecutablesThatCannotBeUsed)
    {
        TestSupport::TempFolder folder;
        // The complete file that each case damages in a copy of its own. It is 0x800 bytes long:
        // 0x400 of headers and 0x200 for each of the two sections.
        const Bytes small = BuildPe(Bytes(0x200, 0xCC), "1.6.353.0");
        struct Bad
        {
            const char* name;
            std::function<void(Bytes&)> damage;  // applied to a copy of `small`; null: no file written
            std::string problem;
        };
        const std::size_t text = kSectionTable;       // header of .text
        const std::size_t rsrc = kSectionTable + 40;  // header of .rsrc
        // The cases also fix which error comes first. Six bytes of text give "no MZ signature" and
        // not a truncated header, while 0x30 bytes that do start with MZ give the truncated DOS
        // header. The cut at kSectionTable + 20, or 0x19C, lies in the first section header and is
        // reported as the table, before SizeOfHeaders is.
        const Bad bads[] = {
            {"empty.exe", [](Bytes& b) { b.clear(); }, "is empty"},
            {"text.exe", [](Bytes& b) { b.assign({'[', 'M', 'O', 'D', ']', '\n'}); }, "not a PE file: no MZ signature"},
            {"pe32.exe", [](Bytes& b) { Put16(b, kOptOffset, 0x10B); },
             "not a PE32+ image: PE32 image (optional header magic 0x10B)"},
            {"arm64.exe", [](Bytes& b) { Put16(b, kPeOffset + 4, 0xAA64); }, "not an x64 image: machine 0xAA64"},
            {"dos-only.exe", [](Bytes& b) { b.resize(0x30); }, "the headers are truncated: DOS header needs 0x40 bytes, the file has 0x30"},
            {"cut-headers.exe", [](Bytes& b) { b.resize(kSectionTable + 20); },
             "the section table lies outside the file: 2 entries at 0x188 reach past the end of the file (0x19C "
             "bytes)"},
            {"cut-headers2.exe", [](Bytes& b) { b.resize(0x300); },
             "the headers are truncated: SizeOfHeaders 0x400 exceeds the file (0x300 bytes)"},
            {"cut-sections.exe", [](Bytes& b) { b.resize(0x500); },
             "a section's raw data lies outside the file: section 0 (.text): raw data 0x400+0x200 lies outside the "
             "file (0x500 bytes)"},
            {"raw-outside.exe", [&](Bytes& b) { Put32(b, rsrc + 20, 0x7FFFFFF0u); },
             "a section's raw data lies outside the file: section 1 (.rsrc): raw data 0x7FFFFFF0+0x200 lies outside "
             "the file (0x800 bytes)"},
            {"virtual-outside.exe", [&](Bytes& b) { Put32(b, text + 8, 0x100000); },
             "a section lies outside the image: section 0 (.text): 0x1000+0x100000 lies outside SizeOfImage 0x3000"},
            {"huge-image.exe", [&](Bytes& b) { Put32(b, kOptOffset + 56, 0x40000000u); },
             "claims an image of 0x40000000 bytes (SizeOfImage), more than a file of 0x800 bytes can fill"},
        };
        for (const Bad& bad : bads)
        {
            SCOPED_TRACE(bad.name);
            Bytes bytes = small;
            // Changes the copy only, so no damage carries over to the next case.
            bad.damage(bytes);
            const std::string path = folder.Path() + bad.name;
            ASSERT_TRUE(WriteBytes(path, bytes));
            ExpectFileError(RunTool({"scan-exe", path, "--ini", ShippedIni()}), path, bad.problem);
        }
        const std::string missing = folder.Path() + "missing.exe";
        ExpectFileError(RunTool({"scan-exe", missing}), missing, "no such file");
        ExpectFileError(RunTool({"scan-exe", folder.Path()}), folder.Path(), "is a folder, not a file");
        // A usable executable with an unusable --ini.
        ExpectFileError(RunTool({"scan-exe", s_Good, "--ini", missing}), missing, "no such file");
    }

    TEST_F(LorvaneToolScanExe, EveryTruncationIsOneErrorLine)
    {
        // Every prefix of a complete image cuts its headers or a section's data.
        TestSupport::TempFolder folder;
        const Bytes small = BuildPe(Bytes(0x200, 0xCC), "1.6.353.0");
        const std::string path = folder.Path() + "cut.exe";
        // 2048 files, from an empty one to one that lacks just its last byte. That byte is
        // padding, but it still belongs to the raw data of .rsrc, so the file is refused as well.
        for (std::size_t size = 0; size < small.size(); ++size)
        {
            SCOPED_TRACE(size);
            ASSERT_TRUE(WriteBytes(path, Bytes(small.begin(), small.begin() + static_cast<std::ptrdiff_t>(size))));
            const Result r = RunTool({"scan-exe", path});
            // ASSERT stops at the first length that goes wrong; with EXPECT, one fault in the tool
            // could fill the log with thousands of messages.
            ASSERT_EQ(r.status, 2);
            ASSERT_EQ(r.out, "");
            ASSERT_EQ(OutputLines(r.err).size(), 1u) << r.err;
            ASSERT_EQ(r.err.rfind("lorvane: " + path + ": ", 0), 0u) << r.err;
        }
        ASSERT_TRUE(WriteBytes(path, small));
        EXPECT_EQ(RunTool({"scan-exe", path}).status, 1);  // complete: it scans (and finds nothing)
    }
}
