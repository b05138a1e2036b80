// Reading the camera settings again while the game runs: staged by any
// thread, applied by the main thread; the file watcher's decisions.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "TestSupport.h"
#include "base/Log.h"
#include "config/ConfigSystem.h"

namespace
{
    std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void Write(const std::string& path, const std::string& text)
    {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    }
    // The file with the line of `key` replaced by `line` ("" : removed).
    std::string SetLine(std::string text, const std::string& key, const std::string& line)
    {
        const std::size_t at = text.find("\n" + key + "=");
        EXPECT_NE(at, std::string::npos) << key;
        if (at == std::string::npos)
            return text;
        const std::size_t end = text.find('\n', at + 1);
        text.replace(at + 1, end - at, line.empty() ? "" : line + "\r\n");
        return text;
    }

    class ConfigReloadTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            Log::Open(folder.Path() + "reload.log");
            Log::SetPrintLevel(-1);
            config.m_ConfigFile = folder.Path() + "LorvaneAE.ini";
            shipped = Read(TestSupport::SourceDir() + "/dist/LorvaneAE.ini");
            Write(config.m_ConfigFile, shipped);
            config.ReadSettings();
        }
        void TearDown() override { Log::Close(); }
        std::vector<std::string> Lines(const char* what)
        {
            Log::Close();
            std::vector<std::string> found;
            for (const std::string& line : TestSupport::ReadLogLines(folder.Path() + "reload.log"))
                if (line.find(what) != std::string::npos)
                    found.push_back(line.substr(line.find(']') + 1));
            Log::Open(folder.Path() + "reload.log");
            return found;
        }

        TestSupport::TempFolder folder;
        ConfigSystem config;
        std::string shipped;
    };
}

TEST_F(ConfigReloadTest, CameraKeysAreStagedThenAppliedOnlyByTheMainThreadsStep)
{
    std::string text = SetLine(shipped, "fFOVFirstPerson", "fFOVFirstPerson=101.5");
    text = SetLine(text, "MenuMode", "MenuMode=7");
    Write(config.m_ConfigFile, text);
    const std::int32_t mode = config.MenuMode;

    ASSERT_TRUE(config.StageCameraSettingsFromFile());
    EXPECT_TRUE(config.HasStagedSettings());
    EXPECT_NE(config.fFOVFirstPerson, 101.5f) << "nothing changes before the main thread applies it";
    ASSERT_TRUE(config.ApplyStagedSettings());
    EXPECT_FLOAT_EQ(config.fFOVFirstPerson, 101.5f);
    EXPECT_EQ(config.MenuMode, mode) << "module keys are start-up values";
    EXPECT_FALSE(config.HasStagedSettings());
    EXPECT_FALSE(config.ApplyStagedSettings());
    EXPECT_FALSE(config.CameraSettingsChanged()) << "what was applied is the unchanged state";
    config.fFOVFirstPerson = 60.0f;
    EXPECT_TRUE(config.CameraSettingsChanged());
}

TEST_F(ConfigReloadTest, AFileThatCannotBeReadWholeChangesNothing)
{
    struct Case
    {
        const char* what;
        std::string text; // "" : the file removed
        const char* line;
    };
    const Case cases[] = {
        {"a key missing", SetLine(shipped, "fFOVFirstPerson", ""), "missing: fFOVFirstPerson"},
        {"not a number", SetLine(shipped, "fFOVFirstPerson", "fFOVFirstPerson=wide"), "not a number: fFOVFirstPerson"},
        {"no file", "", "not readable"},
        {"too large", shipped + std::string(16 * 1024 * 1024, ';'),
         "not readable: larger than 16 MiB (16777216 bytes), the limit for a settings file"},
    };
    for (const Case& c : cases)
    {
        if (c.text.empty())
            std::filesystem::remove(config.m_ConfigFile);
        else
            Write(config.m_ConfigFile, c.text);
        EXPECT_FALSE(config.StageCameraSettingsFromFile()) << c.what;
        EXPECT_FALSE(config.HasStagedSettings()) << c.what;
        const auto lines = Lines("ReloadSettings");
        ASSERT_FALSE(lines.empty()) << c.what;
        EXPECT_NE(lines.back().find(c.line), std::string::npos) << lines.back();
        EXPECT_NE(lines.back().find("nothing was changed"), std::string::npos);
    }
}

// Each reload says again which numbers it reads only in part; the value it
// reads is applied.
TEST_F(ConfigReloadTest, NumbersReadInPartAreLoggedAtEveryReload)
{
    Write(config.m_ConfigFile, SetLine(shipped, "fFOVFirstPerson", "fFOVFirstPerson=85,5"));
    const std::string line = "   ReloadSettings():\t\tfFOVFirstPerson in [FOV]: only \"85\" of \"85,5\" is read, \",5\" "
                             "is ignored (the decimal separator is a point: 85.5)";
    // Lines() starts the log afresh: each round sees its own reload's lines.
    for (int reload = 0; reload < 2; ++reload)
    {
        ASSERT_TRUE(config.StageCameraSettingsFromFile());
        ASSERT_TRUE(config.ApplyStagedSettings());
        EXPECT_FLOAT_EQ(config.fFOVFirstPerson, 85.0f);
        EXPECT_EQ(Lines(" is read, "), std::vector<std::string>{line}) << "reload " << reload;
    }
}

TEST_F(ConfigReloadTest, WatcherStagesOutsideChangesUnlessTheEditorHoldsUnsavedOnes)
{
    SettingsWatcher watcher(config);
    EXPECT_FALSE(watcher.Poll()) << "the file as the plug-in read it";

    Write(config.m_ConfigFile, SetLine(shipped, "fFOVFirstPerson", "fFOVFirstPerson=77.25"));
    EXPECT_TRUE(watcher.Poll());
    EXPECT_TRUE(config.HasStagedSettings());
    config.ApplyStagedSettings();
    EXPECT_FLOAT_EQ(config.fFOVFirstPerson, 77.25f);
    EXPECT_FALSE(watcher.Poll()) << "one change, one reload";

    config.m_UnsavedEdits = true;
    Write(config.m_ConfigFile, SetLine(shipped, "fFOVFirstPerson", "fFOVFirstPerson=12.5"));
    EXPECT_TRUE(watcher.Poll());
    EXPECT_FALSE(config.HasStagedSettings()) << "unsaved edits are never overwritten unasked";
    EXPECT_TRUE(config.m_FileChangedOutside);
    EXPECT_FLOAT_EQ(config.fFOVFirstPerson, 77.25f);
    EXPECT_FALSE(watcher.Poll());
    EXPECT_EQ(Lines("while the editor holds unsaved changes").size(), 1u);

    // The plug-in's own save is no outside change.
    config.m_UnsavedEdits = false;
    config.m_FileChangedOutside = false;
    ASSERT_TRUE(config.SaveSettings());
    EXPECT_FALSE(watcher.Poll());
}
