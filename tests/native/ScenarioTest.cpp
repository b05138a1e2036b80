// The stand-in game's scenario reader on what a file system and an editor
// hand it: folders where files are expected, a byte-order mark, zero bytes.
#include "Scenario.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

namespace
{
    namespace fs = std::filesystem;
    using TestSupport::WriteFile;
}

// Runs the scenario reader by its two entrances: LoadScenario on real files in a temporary folder,
// and ParseScenario on literal text with a callback that stands in for reading files. Both fill a
// Scenario and an error text. Good scenarios are checked by the fields they fill, refused ones by
// a message that starts with the scenario's name and, once a line is at fault, its number. Most
// texts here are one fault away from a good scenario, so the expected message shows which rule
// refused them.
TEST(ScenarioReader, FoldersAreNotFiles)
{
    TestSupport::TempFolder folder;
    ASSERT_TRUE(WriteFile(folder.Path() + "settings.ini", "[A]\r\nk=1\r\n"));
    fs::create_directory(folder.Path() + "folder.ini");
    fs::create_directory(folder.Path() + "folder.txt");
    // The settings name is relative and has to be found beside the scenario file, not in the
    // folder the tests run in.
    ASSERT_TRUE(WriteFile(folder.Path() + "good.txt", "settings settings.ini\nwalk 10\n"));
    ASSERT_TRUE(WriteFile(folder.Path() + "bad.txt", "settings folder.ini\nwalk 10\n"));

    StandIn::Scenario scenario;
    std::string error;
    ASSERT_TRUE(StandIn::LoadScenario(folder.Path() + "good.txt", scenario, error)) << error;
    // The settings text arrives byte for byte, with its CR LF line ends kept.
    EXPECT_EQ(scenario.settingsText, "[A]\r\nk=1\r\n");

    const std::string scenarioFolder = folder.Path() + "folder.txt";
    EXPECT_FALSE(StandIn::LoadScenario(scenarioFolder, scenario, error));
    // No line number here, since no line could be read; the next message has one because the
    // scenario itself opened.
    EXPECT_EQ(error, scenarioFolder + ": cannot read the scenario file (missing, or not a file)");

    EXPECT_FALSE(StandIn::LoadScenario(folder.Path() + "bad.txt", scenario, error));
    EXPECT_EQ(error, folder.Path() + "bad.txt:1: settings file \"" + folder.Path() +
                         "folder.ini\" not found or not a file; expected a readable settings file or \"settings none\"");
}

TEST(ScenarioReader, ByteOrderMarkAndZeroBytes)
{
    // Finds no file at all. The good rows still have to read, so "settings none" must not depend
    // on a file.
    auto noFile = [](const std::string&, std::string&) { return false; };
    struct Case
    {
        const char* name;
        std::string text;
        bool reads;
        const char* error;  // after "s.txt:"
    };
    // Texts with a zero byte are given a length, because a std::string made from a plain literal
    // ends at the first zero. In the number row, "settings none\n" is 14 bytes and "walk 1\0\n" is
    // 8, together 22.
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
            EXPECT_EQ(scenario.timeline[0].line, 2);
            continue;
        }
        // A raw zero would cut the message short wherever it is printed as a C string. It has to
        // appear as the four characters \x00 instead.
        EXPECT_EQ(error.find('\0'), std::string::npos);
        // Searching backwards from position 0 can match at the start alone, so this tests a prefix
        // and leaves the rest of the message free.
        EXPECT_EQ(error.rfind(std::string("s.txt:") + c.error, 0), 0u) << error;
    }
}

// A file name is opened as a C string: a zero byte in it would open the
// name before it, so the line is refused and nothing is opened.
TEST(ScenarioReader, ZeroByteInAFileName)
{
    // Static, so the lambda can use it without a capture. It keeps its content between cases,
    // which is why the loop clears it.
    static std::vector<std::string> opened;
    // Succeeds for every name, so a refusal below cannot come from a file that was not found.
    auto anyFile = [](const std::string& path, std::string& text) {
        opened.push_back(path);
        text = "[A]\nk=1\n";
        return true;
    };
    const struct
    {
        std::string text;
        const char* error;  // after "s.txt:"
    } cases[] = {
        {std::string("settings s.ini\0junk\nwalk 1\n", 27), "1: a zero byte in the file name \"s.ini\\x00junk\""},
        {std::string("settings none\0\nwalk 1\n", 22), "1: a zero byte in the file name \"none\\x00\""},
        {std::string("settings s.ini\nfont a.ttf\0b\nwalk 1\n", 35), "2: a zero byte in the file name \"a.ttf\\x00b\""},
        {std::string("settings none\nwalk 1\nscreenshot a.png\0.txt\n", 43),
         "3: a zero byte in the file name \"a.png\\x00.txt\""},
        {std::string("settings none\npictures a.png\0b\nwalk 1\n", 38),
         "2: a zero byte in the file name \"a.png\\x00b\""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.error);
        opened.clear();
        StandIn::Scenario scenario;
        std::string error;
        EXPECT_FALSE(StandIn::ParseScenario("s.txt", c.text, anyFile, scenario, error));
        EXPECT_EQ(error.rfind(std::string("s.txt:") + c.error, 0), 0u) << error;
        // The message stays on one line, so a refused scenario reports one fault in one line of
        // output.
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_TRUE(opened.empty());
    }
}

// The lines an editor session uses: each becomes what the frame loop acts
// on, before the frame that follows it.
TEST(ScenarioReader, EditorSessionLines)
{
    auto readSettings = [](const std::string&, std::string& text) {
        text = "[A]\nk=1\n";
        return true;
    };
    // An event's frame is the number of frames before it. "stand 5" puts the wait and the mouse
    // move at 5, "stand 3" puts both focus lines at 8, and the single frames after that put the
    // resize at 9 and the swap chain at 10.
    const std::string text = "settings s.ini\nfont fonts/a.ttf\nfont /usr/share/b.ttf\nframe-rate 60\nstand 5\n"
                             "wait 2.5\nmouse to 73 13\nstand 3\nfocus-other\nfocus-game\nstand 1\n"
                             "resize-from-window 800 600\nstand 1\nremake-swap-chain\nstand 1\n";
    StandIn::Scenario scenario;
    std::string error;
    ASSERT_TRUE(StandIn::ParseScenario("dir/s.txt", text, readSettings, scenario, error)) << error;
    // A relative font name is joined to the folder of "dir/s.txt"; an absolute one is left alone.
    EXPECT_EQ(scenario.fonts, (std::vector<std::string>{"dir/fonts/a.ttf", "/usr/share/b.ttf"}));
    EXPECT_DOUBLE_EQ(scenario.frameRate, 60.0);
    using Kind = StandIn::Event::Kind;
    struct Expected
    {
        Kind kind;
        int frame, x, y;
        double seconds;
    };
    // Events on the same frame keep the order of their lines, so the wait comes before the mouse
    // move. Fields that a kind does not use stay 0.
    const Expected expected[] = {
        {Kind::Wait, 5, 0, 0, 2.5},
        {Kind::MouseTo, 5, 73, 13, 0},
        {Kind::FocusOther, 8, 0, 0, 0},
        {Kind::FocusGame, 8, 0, 0, 0},
        {Kind::WindowResize, 9, 800, 600, 0},
        {Kind::RemakeSwapChain, 10, 0, 0, 0},
    };
    ASSERT_EQ(scenario.events.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i)
    {
        SCOPED_TRACE(i);
        const StandIn::Event& e = scenario.events[i];
        EXPECT_EQ(e.kind, expected[i].kind);
        EXPECT_EQ(e.frame, expected[i].frame);
        EXPECT_EQ(e.x, expected[i].x);
        EXPECT_EQ(e.y, expected[i].y);
        EXPECT_DOUBLE_EQ(e.seconds, expected[i].seconds);
    }
}

TEST(ScenarioReader, ResizeFromWindowTakesAWholeSize)
{
    auto readSettings = [](const std::string&, std::string& text) {
        text = "[A]\nk=1\n";
        return true;
    };
    // No size at all, a missing height, a height that is no number, and a width over the limit.
    // Each has to be refused with the line's usage text.
    for (const char* line : {"resize-from-window 0 0", "resize-from-window 800", "resize-from-window 800 x",
                             "resize-from-window 9000 600"})
    {
        SCOPED_TRACE(line);
        StandIn::Scenario scenario;
        std::string error;
        // The line stands between two frames, where a good resize is accepted, so its place cannot
        // be the reason for the refusal.
        EXPECT_FALSE(StandIn::ParseScenario("s.txt", std::string("settings none\nstand 1\n") + line + "\nstand 1\n", readSettings,
                                            scenario, error));
        EXPECT_NE(error.find("resize-from-window WIDTH HEIGHT"), std::string::npos) << error;
    }
}

// "pictures SHEET" before the timeline asks for a picture of each
// situation's end and names their contact sheet, "look DEGREES" the angle the
// player looks down; anywhere else, or without their one value, the scenario
// is refused at that line.
TEST(ScenarioReader, PicturesAndLookLines)
{
    auto noFile = [](const std::string&, std::string&) { return false; };
    {
        StandIn::Scenario scenario;
        std::string error;
        ASSERT_TRUE(StandIn::ParseScenario("s.txt", "settings none\nlook -12.5\npictures sheet.png\nstand 2\nwalk 3\n",
                                           noFile, scenario, error))
            << error;
        EXPECT_EQ(scenario.picturesSheet, "sheet.png");
        EXPECT_DOUBLE_EQ(scenario.lookDegrees, -12.5);
        // Neither line becomes an event: both set a value for the whole scenario.
        EXPECT_TRUE(scenario.events.empty());
    }
    {
        StandIn::Scenario scenario;
        std::string error;
        ASSERT_TRUE(StandIn::ParseScenario("s.txt", "settings none\nstand 2\n", noFile, scenario, error)) << error;
        EXPECT_EQ(scenario.picturesSheet, "") << "no pictures unless asked for";
        EXPECT_DOUBLE_EQ(scenario.lookDegrees, 0.0);
    }
    // Covers a wrong place and a wrong value for both lines. The angle has to be a whole number
    // text to its end, which refuses "10x", and a finite one inside the limits, which refuses nan
    // and 90 itself.
    const struct
    {
        const char* text;
        const char* error;  // after "s.txt:"
    } cases[] = {
        {"settings none\nstand 2\npictures sheet.png\n", "3: pictures after the timeline started"},
        {"settings none\npictures\nstand 2\n", "2: expected \"pictures SHEET\""},
        {"settings none\npictures a.png b.png\nstand 2\n", "2: expected \"pictures SHEET\""},
        {"pictures sheet.png\nsettings none\nstand 2\n", "1: \"pictures\" before the settings line"},
        {"settings none\nstand 2\nlook 10\n", "3: look after the timeline started"},
        {"settings none\nlook\nstand 2\n", "2: expected \"look DEGREES\""},
        {"settings none\nlook 90\nstand 2\n", "2: expected \"look DEGREES\""},
        {"settings none\nlook 10x\nstand 2\n", "2: expected \"look DEGREES\""},
        {"settings none\nlook nan\nstand 2\n", "2: expected \"look DEGREES\""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        StandIn::Scenario scenario;
        std::string error;
        EXPECT_FALSE(StandIn::ParseScenario("s.txt", c.text, noFile, scenario, error));
        EXPECT_EQ(error.rfind(std::string("s.txt:") + c.error, 0), 0u) << error;
    }
}
