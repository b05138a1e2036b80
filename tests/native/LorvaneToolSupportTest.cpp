// What lorvane's commands share: the text shown for what a terminal would
// act on, and the input files no command can use (missing, a folder, empty).
#include "LorvaneToolTest.h"
#include "ToolOutput.h"
#include "Commands.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>

namespace
{
    using namespace ToolOutput;
    using namespace LorvaneToolTest;
    namespace fs = std::filesystem;

    // Runs each text through LorvaneTool::Printable twice. A control byte, or a byte that is no
    // part of well-formed UTF-8, must come out as \x and two upper-case hex digits, while the
    // printable characters in the table pass unchanged.
    TEST(LorvaneToolOutput, PrintableEscapesWhatATerminalActsOn)
    {
        struct Case
        {
            std::string text, shown;
        };
        // The third case gives its length, 6, because a std::string built from a plain literal
        // would end at the zero byte; the six bytes are a, NUL, b, tab, c and 0x7F.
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
            EXPECT_EQ(LorvaneTool::Printable(c.text), c.shown) << testing::PrintToString(c.text);
            // This holds because a backslash is not escaped itself, so \x1B stays \x1B on the
            // second pass.
            EXPECT_EQ(LorvaneTool::Printable(c.shown), c.shown) << "shown once is shown";
        }
    }

    // ---- bad input files, every command ---------------------------------------------

    TEST(LorvaneToolInput, SettingsFilesThatCannotBeUsed)
    {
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
        // Taken before the runs, since good.ini is one of the two files of each upgrade-ini call
        // below, once as the user's file; no call may change its bytes.
        const std::string before = TestSupport::ReadFile(good);
        for (const Bad& bad : bads)
        {
            SCOPED_TRACE(bad.path);
            ExpectFileError(RunTool({"check-ini", bad.path}), bad.path, bad.problem);
            ExpectFileError(RunTool({"upgrade-ini", bad.path, good}), bad.path, bad.problem);
            ExpectFileError(RunTool({"upgrade-ini", good, bad.path}), bad.path, bad.problem);
            // Here good.ini stands in the place of the executable, and the error is about it and
            // not about bad.path: the executable is looked at before the file given with --ini.
            ExpectFileError(RunTool({"scan-exe", "--ini", bad.path, good}), good,
                            "not a PE file: no MZ signature");
        }
        // Nothing was written.
        EXPECT_EQ(TestSupport::ReadFile(good), before);
        // Three entries, because missing.ini must not have been created and no temporary file may
        // stay behind.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 3)
            << "good.ini, empty.ini and sub only";
        EXPECT_EQ(fs::file_size(empty), 0u);
    }
}
