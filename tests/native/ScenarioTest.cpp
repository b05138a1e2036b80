// The stand-in game's scenario reader on what a file system and an editor
// hand it: folders where files are expected, a byte-order mark, zero bytes.
#include "Scenario.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace
{
    namespace fs = std::filesystem;
    using TestSupport::WriteFile;
}

TEST(ScenarioReader, FoldersAreNotFiles)
{
    TestSupport::TempFolder folder;
    ASSERT_TRUE(WriteFile(folder.Path() + "settings.ini", "[A]\r\nk=1\r\n"));
    // The path exists under a file's name, so a check for mere existence would let it through.
    fs::create_directory(folder.Path() + "folder.ini");
    fs::create_directory(folder.Path() + "folder.txt");
    // The settings name has no folder part; the load below succeeds because it is looked up beside
    // the scenario file.
    ASSERT_TRUE(WriteFile(folder.Path() + "good.txt", "settings settings.ini\nwalk 10\n"));
    ASSERT_TRUE(WriteFile(folder.Path() + "bad.txt", "settings folder.ini\nwalk 10\n"));

    StandIn::Scenario scenario;
    std::string error;
    ASSERT_TRUE(StandIn::LoadScenario(folder.Path() + "good.txt", scenario, error)) << error;
    // The settings text arrives byte for byte, with its CR LF line ends kept.
    EXPECT_EQ(scenario.settingsText, "[A]\r\nk=1\r\n");

    const std::string scenarioFolder = folder.Path() + "folder.txt";
    EXPECT_FALSE(StandIn::LoadScenario(scenarioFolder, scenario, error));
    EXPECT_EQ(error, scenarioFolder + ": cannot read the scenario file (missing, or not a file)");

    EXPECT_FALSE(StandIn::LoadScenario(folder.Path() + "bad.txt", scenario, error));
    EXPECT_EQ(error, folder.Path() + "bad.txt:1: settings file \"" + folder.Path() +
                         "folder.ini\" not found or not a file; expected a readable settings file or \"settings none\"");
}

TEST(ScenarioReader, ByteOrderMarkAndZeroBytes)
{
    // A settings loader that always fails. The cases can use it because "settings none" asks for
    // no file.
    auto noFile = [](const std::string&, std::string&) { return false; };
    struct Case
    {
        const char* name;
        std::string text;
        bool reads;
        const char* error;  // after "s.txt:"
    };
    const Case cases[] = {
        {"a byte-order mark", "\xEF\xBB\xBFsettings none\nwalk 10\n", true, ""},
        {"a byte-order mark, CR LF", "\xEF\xBB\xBFsettings none\r\nwalk 10\r\n", true, ""},
        {"a byte-order mark later is text", "settings none\n\xEF\xBB\xBFwalk 10\n", false,
         "2: unknown situation \"\xEF\xBB\xBFwalk\""},
        {"a zero byte in a situation", std::string("settings none\nwa\0lk 10\n", 24), false,
         "2: unknown situation \"wa\\x00lk\"; expected one of: stand,"},
        {"a zero byte in a number", std::string("settings none\nwalk 1\0\n", 22), false,
         "2: bad number of frames \"1\\x00\""},
        {"a zero byte in a window size", std::string("settings none\nwindow-size 640\0 480\nwalk 1\n", 37), false,
         "2: expected \"window-size WIDTH HEIGHT\""},
        {"an escape in a key", "settings none\nstand 1\nkey down \x1B[2J\nstand 1\n", false,
         "3: unknown key \"\\x1B[2J\""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        StandIn::Scenario scenario;
        std::string error;
        EXPECT_EQ(StandIn::ParseScenario("s.txt", c.text, noFile, scenario, error), c.reads) << error;
        if (c.reads)
        {
            ASSERT_EQ(scenario.timeline.size(), 1u);
            EXPECT_EQ(scenario.timeline[0].situation, "walk");
            // Neither the mark nor CR LF shifts the line count.
            EXPECT_EQ(scenario.timeline[0].line, 2);
            continue;
        }
        // A zero byte has to appear as the visible characters \x00; a raw one would cut the
        // message short wherever it is handled as a C string.
        EXPECT_EQ(error.find('\0'), std::string::npos);
        // Searching backwards from position 0 can match at the start alone, so this is a prefix
        // test and the table may leave out the rest of a long message.
        EXPECT_EQ(error.rfind(std::string("s.txt:") + c.error, 0), 0u) << error;
    }
}
