// The plug-in's start after a save of its settings file was cut off and the
// file was then edited: the edit stays, the backup stays, the log names it,
// and saves refuse until the player chooses with the companion tool.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "base/Log.h"
#include "config/ConfigSystem.h"

namespace
{
    using TestSupport::ReadFile;
    using TestSupport::TempFolder;

    std::string ShippedText() { return ReadFile(TestSupport::SourceDir() + "/dist/LorvaneAE.ini"); }

    bool HasLine(const std::vector<std::string>& lines, const std::string& line)
    {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    // Swaps the first match only. When `from` is absent the test is marked failed and the text
    // comes back unchanged, so an edit that did nothing cannot go unnoticed.
    std::string Replaced(std::string text, const std::string& from, const std::string& to)
    {
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos)
            text.replace(at, from.size(), to);
        return text;
    }
}

TEST(ConfigRecoveryTest, AnEditAfterACutOffSaveIsNeverOverwritten)
{
    TempFolder folder;
    const std::string plugins = folder.Path() + "plugins\\";
    const std::string file = plugins + "LorvaneAE\\LorvaneAE.ini";
    const std::string shipped = ShippedText();
    ASSERT_TRUE(TestSupport::WriteFile(file, shipped));
    // A second name for the file makes the save rewrite it in place, and that is the way of saving
    // that can leave a .bak behind.
    std::filesystem::create_hard_link(file, folder.Path() + "stored.ini");
    {
        Log::Open(folder.Path() + "first.log");
        Log::SetPrintLevel(-1);
        ConfigSystem config;
        config.m_ConfigFile = file;
        config.ReadSettings();
        config.fFOVFirstPerson = 95.0f;
        // The fault also hits the attempt to put the old text back, so the .bak stays; it ends
        // with this block, before the edit below is written.
        TestSupport::FileFaults faults({{Platform::FileOp::Write, "LorvaneAE.ini"}});
        ASSERT_FALSE(config.SaveSettings());
        Log::Close();
    }
    ASSERT_TRUE(std::filesystem::exists(file + ".bak"));
    const std::string backup = ReadFile(file + ".bak");

    // The player then sets the value by hand.
    const std::string edited = Replaced(shipped, "fFOVFirstPerson=90", "fFOVFirstPerson=100");
    // The edit turns 90 into 100 in the shipped text, so the file now matches neither the backup
    // nor what the cut-off save left.
    ASSERT_TRUE(TestSupport::WriteFile(file, edited));

    const std::string logPath = folder.Path() + "test.log";
    Log::Open(logPath);
    Log::SetPrintLevel(-1);
    ConfigSystem config;
    ASSERT_TRUE(config.Load(plugins));
    // Three values are possible here: 90 from the backup, 95 from the failed save and 100 from the
    // edit. Only 100 shows that the edited file was read.
    EXPECT_FLOAT_EQ(config.fFOVFirstPerson, 100.0f);
    EXPECT_EQ(ReadFile(file), edited);
    EXPECT_EQ(ReadFile(file + ".bak"), backup);
    // Gives the refused save something to write; the last check shows that 80 never reached the
    // file.
    config.fFOVFirstPerson = 80.0f;
    EXPECT_FALSE(config.SaveSettings());
    Log::Close();
    const std::vector<std::string> lines = TestSupport::ReadLogLines(logPath);
    EXPECT_TRUE(HasLine(lines, "[T]   m_ConfigFile:\t\t\tkept " + file +
                                   ".bak beside it and changed neither: the file was changed after the save that "
                                   "left it was cut off; settings are not saved until \"lorvane backup\" restores or "
                                   "discards it"))
        << testing::PrintToString(lines);
    EXPECT_TRUE(HasLine(lines, "[T]   m_ConfigFile:\t\t\thas 2 names (hard links); run lorvane on this name, beside "
                               "which saves keep their backup"))
        << testing::PrintToString(lines);
    // Stops the test here, since back() on an empty vector is undefined.
    ASSERT_FALSE(lines.empty());
    // The refused save was the last thing logged before Close(), so its reason is the last line.
    EXPECT_NE(lines.back().find(file + ".bak holds the text of a save that was cut off"), std::string::npos)
        << lines.back();
    EXPECT_EQ(ReadFile(file), edited);
}
