// lorvane check-ini on the shipped settings file and on copies of it with
// every kind of fault, with notes after values, with numbers outside the
// editor's ranges, behind a byte-order mark, with a very long key and with
// control bytes in keys and section names.
#include "LorvaneToolTest.h"
#include "ToolOutput.h"
#include "Commands.h"

#include "TestSupport.h"
#include "config/ConfigSystem.h"
#include "config/Ini.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

namespace
{
    using namespace ToolOutput;
    using namespace LorvaneToolTest;

    // Gives the number counted from 1, as the tool prints it, of the first line equal to `exact`.
    // When there is none the test is marked failed and the result is one past the last line, so
    // callers must not use it as an index without care.
    std::size_t LineNumberOf(const std::vector<std::string>& lines, const std::string& exact)
    {
        const auto it = std::find(lines.begin(), lines.end(), exact);
        EXPECT_NE(it, lines.end()) << exact;
        return static_cast<std::size_t>(it - lines.begin()) + 1;
    }

    // One row of the check-ini report, with the group header it stands under.
    struct ReportRow
    {
        // `where` is "line N", or "-" for something missing that has no line; `key` stays empty in
        // rows about a section or a stray line.
        std::string group, key, where, problem;
    };

    // Turns the printed report back into rows. Rows are indented by two blanks; a line without the
    // indent either opens a group, when it begins with a bracket, or is passed over, as the
    // summary line is.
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
            // Skips the padding between the columns, then takes the rest of the line with its
            // blanks.
            std::getline(in >> std::ws, row.problem);
            rows.push_back(row);
        }
        return rows;
    }

    // check-ini on the shipped file with the line of one key replaced by
    // `line` ("KEY=VALUE"), written as `path`: the tool's output, the key and
    // the line's number in the file.
    struct OneLineCheck
    {
        Result result;
        std::string key;
        // Counted from 1, to match the report.
        std::size_t lineNumber = 0;
    };
    // Changes a single line of the shipped file, so whatever the tool reports comes from that
    // line. For "fFOVFirstPerson=300" the key is the part before the equals sign, and the shipped
    // file must contain it.
    OneLineCheck CheckShippedWithLine(const std::string& path, const std::string& line)
    {
        OneLineCheck check;
        check.key = line.substr(0, line.find('='));
        std::vector<std::string> lines = ShippedLines();
        // The equals sign belongs to the search text: without it bEnableBody would also fit the
        // start of bEnableBodyConsole.
        lines[IndexOf(lines, check.key + "=")] = line;
        check.lineNumber = LineNumberOf(lines, line);
        // ADD_FAILURE is used because ASSERT macros return without a value and cannot stand in a
        // function that returns one.
        if (!TestSupport::WriteFile(path, JoinLines(lines, "\r\n")))
            ADD_FAILURE() << "cannot write " << path;
        check.result = RunTool({"check-ini", path});
        return check;
    }

    TEST(LorvaneToolCheckIni, ShippedFileReadsCleanly)
    {
        const Result r = RunTool({"check-ini", ShippedIni()});
        EXPECT_EQ(r.status, 0) << r.out;
        // The count of 154 is written out here and in the summaries below, so a key added to or
        // taken from the shipped file means changing each of them.
        EXPECT_EQ(r.out, ShippedIni() + ": all 154 keys read cleanly\n");
        EXPECT_EQ(r.err, "");
    }

    TEST(LorvaneToolCheckIni, ReportsEveryKindOfFault)
    {
        // The shipped file with one fault of each kind, and values that look
        // odd but convert whole (they must not be reported); a note after a
        // number is read as part of it, a warning.
        std::vector<std::string> lines = ShippedLines();
        // The helpers look up the position at every call, because the inserts and erases before it
        // move the lines. Each prefix must still be present in its shipped form when its turn
        // comes.
        auto replace = [&](const std::string& prefix, const std::string& with) { lines[IndexOf(lines, prefix)] = with; };
        auto insertAfter = [&](const std::string& prefix, const std::string& line) {
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(IndexOf(lines, prefix)) + 1, line);
        };
        auto erase = [&](const std::string& prefix) {
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(IndexOf(lines, prefix)));
        };
        replace("MenuKey=", "MenuKey=zz");
        replace("MenuTimeout=", "MenuTimeout=99999999999");
        replace("fBodyHeightOffset=", "fBodyHeightOffset=abc");
        replace("bEnableShadows=", "bEnableShadows=yes");
        replace("fFOVCombat=", "fFOVCombat=");
        erase("WindowName=");
        erase("MenuFontSize=");
        // The second copy goes right below the first, and the report names that later line as the
        // one the plug-in reads.
        insertAfter("bEnableHead=", "bEnableHead=0");
        insertAfter("bEnableHeadHorse=", "bTypo=1");
        insertAfter("bEnableHeadDragon=", "bHideBow=1");
        insertAfter("[FIXES]", "# a note the plug-in does not read");
        // Section names are matched with their case: this one change makes [HEADBOB] missing and
        // [Headbob] unknown, and its keys are reported under both.
        replace("[HEADBOB]", "[Headbob]");
        // Moves each line down by one, so line numbers are taken from the finished list and not
        // while it is being edited.
        lines.insert(lines.begin(), "stray=1");
        replace("bEnableBody=", "bEnableBody=1 ; on");
        // Blanks around the key and before the value are accepted and -1 converts whole, so this
        // line must not appear in the report.
        replace("bEnableBodyConsole=", "  bEnableBodyConsole =  -1");
        // 9e1 is 90, read to its last character and within the range of 1 to 165, so there is
        // nothing to report.
        replace("fFOVFirstPerson=", "fFOVFirstPerson=9e1");

        // IndexOf counts from 0 and the report from 1. The duplicate stands directly below, and
        // the assertion confirms it before the numbers are used.
        const std::size_t headFirst = IndexOf(lines, "bEnableHead=") + 1;
        const std::size_t headSecond = headFirst + 1;
        ASSERT_EQ(lines[headSecond - 1], "bEnableHead=0");

        auto at = [&](const std::string& exact) { return "line " + std::to_string(LineNumberOf(lines, exact)); };
        // The rows are compared by position, so they must stand in the order the tool prints them.
        // The problem texts are matched as parts of the printed ones, which is why some stop
        // before the sentence ends.
        std::vector<ReportRow> expected = {
            {"(before the first section header)", "", at("stray=1"), "key stray above the first section header"},
            {"[MODULE DATA]", "WindowName", "-", "missing (read as an empty text)"},
            {"[MODULE DATA]", "MenuKey", at("MenuKey=zz"), "does not convert to a base-16 integer: \"zz\""},
            {"[MODULE DATA]", "MenuTimeout", at("MenuTimeout=99999999999"),
             "does not convert to an integer: \"99999999999\" (takes its default 60)"},
            {"[MODULE DATA]", "MenuFontSize", "-", "missing (takes its default 18.0)"},
            {"[GENERAL]", "bEnableBody", at("bEnableBody=1 ; on"),
             "warning: only \"1\" of \"1 ; on\" is read, \"; on\" is ignored (comments go on lines of their own"},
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
        // Adds a row for each key left under the misspelt header: 14 of them, which with the 15
        // above makes 29 rows. The keys come from the settings table, so the list follows it when
        // it changes.
        for (const SettingInfo& info : kCameraSettings)
        {
            if (std::string(info.section) != "HEADBOB")
                continue;
            const std::string line = lines[IndexOf(lines, std::string(info.key) + "=")];
            expected.push_back({"[Headbob]", info.key, at(line), "unknown key, not read (it belongs in [HEADBOB])"});
        }

        TestSupport::TempFolder folder;
        // Both line endings must give the same rows and numbers; a stray CR left on a value would
        // show up in the quoted texts.
        for (const char* ending : {"\n", "\r\n"})
        {
            SCOPED_TRACE(ending[0] == '\r' ? "CR LF" : "LF");
            const std::string path = folder.Path() + "faults.ini";
            ASSERT_TRUE(TestSupport::WriteFile(path, JoinLines(lines, ending)));
            const Result r = RunTool({"check-ini", path});
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "");
            const std::vector<ReportRow> rows = ParseReport(r.out);
            // An assertion, since the loop indexes both lists and would run past the shorter one.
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
            // The totals count problems, not rows: the one row for [HEADBOB] stands for 14 missing
            // keys, which with the two erased ones makes 16. The 17 unknown are [Headbob], its 14
            // keys, bTypo and bHideBow. 16 + 17 + 1 + 5 + 2 = 41, and the warning is counted
            // apart.
            EXPECT_EQ(out.back(), path + ": 41 problems: 16 missing, 17 unknown, 1 duplicated, 5 not convertible, "
                                         "2 ignored lines, 1 warning");
        }
    }

    // A note after a text value becomes part of the text: a warning, which
    // leaves the exit status alone; after a number it is ignored by the
    // conversion, a warning of its own (the number warnings' test).
    TEST(LorvaneToolCheckIni, WarnsOfANoteAfterAText)
    {
        std::vector<std::string> lines = ShippedLines();
        lines[IndexOf(lines, "ApplicationName=")] = "ApplicationName=SkyrimSE.exe ; the game";
        lines[IndexOf(lines, "fBodyHeightOffset=")] = "fBodyHeightOffset=0.0 ; mine";
        TestSupport::TempFolder folder;
        const std::string path = folder.Path() + "note.ini";
        ASSERT_TRUE(TestSupport::WriteFile(path, JoinLines(lines, "\r\n")));
        const Result r = RunTool({"check-ini", path});
        // Warnings alone leave the status at 0, so a script that tests the status still accepts
        // such a file.
        EXPECT_EQ(r.status, 0) << r.out;
        const std::vector<ReportRow> rows = ParseReport(r.out);
        ASSERT_EQ(rows.size(), 2u) << r.out;
        EXPECT_EQ(rows[0].group, "[MODULE DATA]");
        EXPECT_EQ(rows[0].key, "ApplicationName");
        EXPECT_EQ(rows[0].where, "line " + std::to_string(LineNumberOf(lines, "ApplicationName=SkyrimSE.exe ; the game")));
        EXPECT_TRUE(Contains(rows[0].problem, "warning")) << rows[0].problem;
        // The quoted value includes the note, because the whole of it is what gets used as the
        // text.
        EXPECT_TRUE(Contains(rows[0].problem, "\"SkyrimSE.exe ; the game\"")) << rows[0].problem;
        EXPECT_EQ(rows[1].key, "fBodyHeightOffset");
        // The number must get the warning about a part being ignored, not the one meant for texts:
        // its note has no effect on the value.
        EXPECT_FALSE(Contains(rows[1].problem, "the text goes on")) << rows[1].problem;
        EXPECT_EQ(OutputLines(r.out).back(), path + ": all 154 keys read cleanly; 2 warnings above");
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
        // Both ends belong to the range. The float nearest to 0.01 lies slightly below the double
        // 0.01, so comparing it with a double bound would warn wrongly. nan is neither below nor
        // above a bound, so it needs a test of its own to be reported.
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
            const std::string path = folder.Path() + "range.ini";
            const OneLineCheck check = CheckShippedWithLine(path, c.line);
            const Result& r = check.result;
            EXPECT_EQ(r.status, c.status) << r.out;
            EXPECT_EQ(r.err, "");
            const std::vector<ReportRow> rows = ParseReport(r.out);
            // No expected problem means no row at all and a summary without a count of warnings.
            if (!c.problem)
            {
                EXPECT_TRUE(rows.empty()) << r.out;
                EXPECT_EQ(OutputLines(r.out).back(), path + ": all 154 keys read cleanly");
                continue;
            }
            ASSERT_EQ(rows.size(), 1u) << r.out;
            EXPECT_EQ(rows[0].key, check.key);
            EXPECT_EQ(rows[0].where, "line " + std::to_string(check.lineNumber));
            EXPECT_TRUE(Contains(rows[0].problem, c.problem)) << rows[0].problem;
            // A value that converts still counts as read cleanly and the warning is just added to
            // the summary; one that does not convert must not be called a warning as well.
            if (c.status == 0)
                EXPECT_EQ(OutputLines(r.out).back(), path + ": all 154 keys read cleanly; 1 warning above");
            else
                EXPECT_FALSE(Contains(r.out, "warning")) << r.out;
        }
    }

    // A number is read up to the first character that is no part of it, as
    // files in use rely on: check-ini warns of each number read in part and
    // names the part ignored. "nan" and "inf" are read whole.
    TEST(LorvaneToolCheckIni, WarnsOfANumberReadInPart)
    {
        struct Case
        {
            const char* line;  // replaces the shipped line of its key
            // The expected rows in printed order; an empty list means that the value is read whole
            // and raises nothing.
            std::vector<std::string> problems;
        };
        // The range check works on the part that was read: 300,5 becomes 300 and is reported
        // twice, first for the ignored rest and then for the range. 0,75 becomes 0, the lowest
        // allowed value, so it gets one row. 0x2D shows that the prefix counts as part of a
        // base-16 number.
        const Case cases[] = {
            {"fFOVFirstPerson=85,5",
             {"warning: only \"85\" of \"85,5\" is read, \",5\" is ignored (the decimal separator is a point: 85.5)"}},
            {"fHeadBobRotationIdle=0,75",
             {"warning: only \"0\" of \"0,75\" is read, \",75\" is ignored (the decimal separator is a point: 0.75)"}},
            {"fFOVFirstPerson=85abc", {"warning: only \"85\" of \"85abc\" is read, \"abc\" is ignored"}},
            {"fFOVFirstPerson=85 ; wider",
             {"warning: only \"85\" of \"85 ; wider\" is read, \"; wider\" is ignored (comments go on lines of "
              "their own, starting with \";\")"}},
            {"bEnableBody=1 # on", {"warning: only \"1\" of \"1 # on\" is read, \"# on\" is ignored (comments go"}},
            {"MenuKey=0x2Dz", {"warning: only \"0x2D\" of \"0x2Dz\" is read, \"z\" is ignored"}},
            {"MenuTimeout=12,5", {"warning: only \"12\" of \"12,5\" is read, \",5\" is ignored"}},
            {"fFOVFirstPerson=300,5",
             {"warning: only \"300\" of \"300,5\" is read", "warning: \"300,5\" is outside the useful range 1 to 165"}},
            {"fFOVFirstPerson=9e1", {}},
            {"fFOVFirstPerson=inf", {"warning: \"inf\" is outside the useful range 1 to 165"}},
            {"fHeadBobRotationIdle=nan", {"warning: \"nan\" is outside the useful range 0 to 1"}},
        };
        TestSupport::TempFolder folder;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.line);
            const std::string path = folder.Path() + "part.ini";
            const OneLineCheck check = CheckShippedWithLine(path, c.line);
            const Result& r = check.result;
            // Each of these values has a readable start, so even the partly read ones leave the
            // status at 0.
            EXPECT_EQ(r.status, 0) << r.out;
            const std::vector<ReportRow> rows = ParseReport(r.out);
            ASSERT_EQ(rows.size(), c.problems.size()) << r.out;
            for (std::size_t i = 0; i < rows.size(); ++i)
            {
                EXPECT_EQ(rows[i].key, check.key);
                EXPECT_EQ(rows[i].where, "line " + std::to_string(check.lineNumber));
                EXPECT_TRUE(Contains(rows[i].problem, c.problems[i])) << rows[i].problem;
            }
            // The texts are matched in part, so an extra hint about the decimal point would go
            // unnoticed above; this makes sure an integer key does not get one.
            if (c.problems.size() == 1 && check.key == "MenuTimeout")
                EXPECT_FALSE(Contains(rows[0].problem, "decimal")) << "an integer has no decimals";
        }
    }

    TEST(LorvaneToolCheckIni, ByteOrderMarkHidesTheFirstSection)
    {
        TestSupport::TempFolder folder;
        const std::string path = folder.Path() + "bom.ini";
        std::string bytes;
        ASSERT_TRUE(ReadFileBytes(ShippedIni(), bytes));
        // The text before the first header is cut away, so the mark sits directly in front of the
        // bracket. The line then no longer begins with a bracket and is not taken for a header.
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
        // One cause is seen from two sides: the keys are reported as stray, and the section they
        // were meant for as missing with its 11 keys.
        EXPECT_TRUE(Contains(r.out, "missing section: its 11 keys are missing")) << r.out;
    }

    // A file past the settings files' limit is refused with one line, as the
    // plug-in refuses it; the file is left as it was.
    TEST(LorvaneToolCheckIni, AFileLargerThanTheLimitIsRefused)
    {
        TestSupport::TempFolder folder;
        const std::string path = folder.Path() + "large.ini";
        std::string bytes;
        ASSERT_TRUE(ReadFileBytes(ShippedIni(), bytes));
        // 16 * 1024 * 1024 + 1 = 16777217 bytes, one more than the limit, so this tests the
        // boundary itself.
        bytes.resize(16 * 1024 * 1024 + 1, ';');
        ASSERT_TRUE(TestSupport::WriteFile(path, bytes));
        const Result r = RunTool({"check-ini", path});
        // Status 2 stands for a file that was not checked at all, unlike 1 for a file with faults;
        // the report stays empty.
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "lorvane: " + path +
                             ": is larger than 16 MiB (16777216 bytes), the limit for a settings file, not read\n");
        EXPECT_EQ(TestSupport::ReadFile(path), bytes);
    }

    // A key a megabyte long beside many short ones: the long cell runs past
    // its column instead of widening every row to it.
    TEST(LorvaneToolCheckIni, ALongKeyDoesNotWidenEveryRow)
    {
        // The added section is unknown, so each of its keys yields a row and the column width has
        // to cope with 100000 characters next to names such as u0.
        std::string text = TestSupport::ReadFile(ShippedIni()) + "\r\n[Extra]\r\n" + std::string(100000, 'k') + "=1\r\n";
        for (int i = 0; i < 500; ++i)
            text += "u" + std::to_string(i) + "=1\r\n";
        TestSupport::TempFolder folder;
        const std::string path = folder.Path() + "long.ini";
        ASSERT_TRUE(TestSupport::WriteFile(path, text));
        const Result r = RunTool({"check-ini", path});
        EXPECT_EQ(r.status, 1);
        // Padding 500 rows to the long key would take some 50 million characters; the bound leaves
        // room for the key once and for the short rows.
        EXPECT_LT(r.out.size(), 200000u);
        const std::vector<ReportRow> rows = ParseReport(r.out);
        // Row 0 is the section itself, so the long key is row 1, printed in full and not
        // shortened.
        ASSERT_EQ(rows.size(), 502u) << "the section, its long key and the 500 short ones";
        EXPECT_EQ(rows[1].key.size(), 100000u);
        // The short rows keep one alignment, at the capped width.
        const std::vector<std::string> lines = OutputLines(r.out);
        // The blank after u0 ends the name, so the match is on the whole key.
        const auto row = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("  u0 ", 0) == 0; });
        ASSERT_NE(row, lines.end());
        // Two blanks of indent, the key column at its greatest width and two blanks between the
        // columns come before the place.
        EXPECT_EQ(row->find("line "), 2 + LorvaneTool::kMaxColumnWidth + 2) << *row;
    }

    TEST(LorvaneToolCheckIni, ControlBytesOfKeysAndSectionsAreShownEscaped)
    {
        TestSupport::TempFolder folder;
        const std::string path = folder.Path() + "controls.ini";
        // A hex escape in a literal runs on over any hex digits that follow, so the text is split
        // after \x9B to keep the 6 out of it. C2 9B is well-formed UTF-8 for a control character,
        // while FF FE is not UTF-8 at all.
        ASSERT_TRUE(TestSupport::WriteFile(path, TestSupport::ReadFile(ShippedIni()) +
                                                     "\r\n[\x1B]2Jtitle\x07]\r\nb\x1B[2JClear=1\r\n\xC2\x9B" "6n=1\r\n"
                                                     "gr\xC3\xBC\xC3\x9F=1\r\n\xFF\xFE=1\r\n"));
        const Result r = RunTool({"check-ini", path});
        EXPECT_EQ(r.status, 1);
        // The cast matters where char is signed: bytes from 0x80 up would be negative there and
        // count as below 0x20, and the well-formed UTF-8 key would fail the test.
        for (char c : r.out)
            ASSERT_FALSE(static_cast<unsigned char>(c) < 0x20 && c != '\n') << "a raw control byte in:\n" << r.out;
        // Searching backwards from position 0 can match just at the start, so the escaped header
        // must be the first line of the report.
        EXPECT_EQ(r.out.rfind("[\\x1B]2Jtitle\\x07]\n", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("  b\\x1B[2JClear "), std::string::npos) << r.out;
        // A control character made of two bytes is escaped byte by byte, although its UTF-8 is
        // valid.
        EXPECT_NE(r.out.find("  \\xC2\\x9B" "6n "), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("  gr\xC3\xBC\xC3\x9F "), std::string::npos) << "well-formed UTF-8 stays";
        EXPECT_NE(r.out.find("  \\xFF\\xFE "), std::string::npos) << r.out;
    }
}
