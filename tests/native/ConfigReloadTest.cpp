// Reading the camera settings again while the game runs: staged by any
// thread, applied by the main thread; the file watcher's decisions.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "TestSupport.h"
#include "base/Log.h"
#include "config/ConfigSystem.h"
#include "platform/Platform.h"

namespace
{
    std::string Read(const std::string& path)
    {
        // Binary mode keeps each \r\n as it is, so text that is read, edited and written again
        // differs only in the edited line.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void Write(const std::string& path, const std::string& text)
    {
        // The unnamed stream is closed at the end of the statement, so the whole text is in the
        // file before the next call reads it.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    }
    // The file with the line of `key` replaced by `line` ("" : removed).
    std::string SetLine(std::string text, const std::string& key, const std::string& line)
    {
        // The line break before the key and the = after it make this match a whole key at the
        // start of a line, not a part of a longer name. A key on the very first line of the text
        // would not be found.
        const std::size_t at = text.find("\n" + key + "=");
        EXPECT_NE(at, std::string::npos) << key;
        if (at == std::string::npos)
            return text;
        const std::size_t end = text.find('\n', at + 1);
        // Replaces from the key's first character through its \n. With at = 10 and end = 30 those
        // are the 20 characters 11 to 30, so an empty line removes the row together with its
        // break. On a last line without \n, end is npos and the count is cut at the end of the
        // text.
        text.replace(at + 1, end - at, line.empty() ? "" : line + "\r\n");
        return text;
    }

    // A later modification time than the file has: a write that follows
    // within the clock's step still changes the file's stamp.
    void Touch(const std::string& path, int step)
    {
        std::filesystem::last_write_time(path,
                                         std::filesystem::last_write_time(path) + std::chrono::seconds(step));
    }

    class ConfigReloadTest : public ::testing::Test
    {
    protected:
        // The log is opened first, so that what ReadSettings logs goes into this test's file.
        // Setting m_ConfigFile directly takes the place of Load, and ReadSettings then gives the
        // values that later changes are measured against.
        void SetUp() override
        {
            Log::Open(folder.Path() + "reload.log");
            Log::SetPrintLevel(-1);
            config.m_ConfigFile = folder.Path() + "LorvaneAE.ini";
            shipped = Read(TestSupport::SourceDir() + "/dist/LorvaneAE.ini");
            Write(config.m_ConfigFile, shipped);
            config.ReadSettings();
        }
        // Runs before the members of the fixture are destroyed, so the log is closed while its
        // folder object still exists.
        void TearDown() override { Log::Close(); }
        // Closes the log to read it, then opens it again so the test can go on logging. Each
        // returned line is cut after its first ], which drops the "[T]" tag; a line without ]
        // stays whole, because npos + 1 is 0.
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
    // One camera key and one module key change in the same file, so a single reload shows that the
    // first is taken over and the second is not.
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
    // An edit made straight in memory differs from the 101.5 that was applied last, so it counts
    // as a change.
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
    EXPECT_FALSE(config.HasStagedSettings()) << "read at the next look, when the file has stayed the same";
    EXPECT_TRUE(watcher.Poll());
    EXPECT_TRUE(config.HasStagedSettings());
    config.ApplyStagedSettings();
    EXPECT_FLOAT_EQ(config.fFOVFirstPerson, 77.25f);
    EXPECT_FALSE(watcher.Poll()) << "one change, one reload";

    config.m_UnsavedEdits = true;
    Write(config.m_ConfigFile, SetLine(shipped, "fFOVFirstPerson", "fFOVFirstPerson=12.5"));
    EXPECT_TRUE(watcher.Poll());
    EXPECT_FALSE(config.m_FileChangedOutside) << "said at the next look, when the file has stayed the same";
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

// A file caught while a program writes it is not applied: a cut inside the
// last value reads whole, and so does an in-place write's new text before
// the old tail. The watcher acts on a change only at the look after it,
// when the file has stayed the same since.
TEST_F(ConfigReloadTest, WatcherWaitsForTheFileToStayTheSame)
{
    SettingsWatcher watcher(config);
    const std::string full = SetLine(shipped, "fScriptedCameraPosZ", "fScriptedCameraPosZ=12.5");
    const std::string cut = full.substr(0, full.rfind("12.5") + 1);
    // In place over `full`, the same length: only the value changes.
    std::string tail = full;
    const std::size_t fov = tail.find("\nfFOVFirstPerson=90.0") + std::string("\nfFOVFirstPerson=").size();
    ASSERT_GT(fov, 100u);
    tail.replace(fov, 4, "77.0");
    // The in-place write cut after the value's first digit: the new text's
    // start and the old text's end, "70.0", which nobody wrote.
    const std::string halfDone = tail.substr(0, fov + 1) + full.substr(fov + 1);
    ASSERT_EQ(tail.size(), full.size());
    for (const std::string* caught : {&cut, &halfDone})
    {
        Write(config.m_ConfigFile, *caught);
        Touch(config.m_ConfigFile, 1);
        EXPECT_TRUE(watcher.Poll());
        EXPECT_FALSE(config.HasStagedSettings()) << "caught mid-write";

        // The writer finishes before the next look: changed again, so not yet.
        Write(config.m_ConfigFile, *caught == cut ? full : tail);
        Touch(config.m_ConfigFile, 2);
        EXPECT_TRUE(watcher.Poll());
        EXPECT_FALSE(config.HasStagedSettings()) << "changed since the last look";

        EXPECT_TRUE(watcher.Poll());
        ASSERT_TRUE(config.HasStagedSettings());
        ASSERT_TRUE(config.ApplyStagedSettings());
        if (caught == &cut)
            EXPECT_FLOAT_EQ(config.fScriptedCameraPosZ, 12.5f);
        else
            EXPECT_FLOAT_EQ(config.fFOVFirstPerson, 77.0f);
        EXPECT_FALSE(watcher.Poll());
    }
}

namespace
{
    std::string g_WrittenDuringRead;
    std::string g_WritingTo;

    // A program that writes the file while the plug-in reads it.
    Platform::FileFault WriteWhileRead(Platform::FileOp op, const std::string& path)
    {
        if (op == Platform::FileOp::Read && path == g_WritingTo && !g_WrittenDuringRead.empty())
        {
            Write(path, g_WrittenDuringRead);
            Touch(path, 1);
            g_WrittenDuringRead.clear();
        }
        return Platform::FileFault::None;
    }
}

// A file that changes while it is read is not read whole: nothing is staged.
TEST_F(ConfigReloadTest, AFileChangedWhileItIsReadStagesNothing)
{
    const std::string text = SetLine(shipped, "fScriptedCameraPosZ", "fScriptedCameraPosZ=12.5");
    g_WritingTo = config.m_ConfigFile;
    g_WrittenDuringRead = text.substr(0, text.rfind("12.5") + 1);
    Platform::SetFileFaultHook(&WriteWhileRead);
    const bool staged = config.StageCameraSettingsFromFile();
    Platform::SetFileFaultHook(nullptr);
    EXPECT_FALSE(staged);
    EXPECT_TRUE(g_WrittenDuringRead.empty()) << "the read went through the hook";
    EXPECT_FALSE(config.HasStagedSettings());
    const auto lines = Lines("ReloadSettings");
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("(it changed while it was read), nothing was changed"), std::string::npos)
        << lines.back();
}

// Reload from File reads at once a file that is as the last look found it;
// one that changed since is left to the watcher's next look, which reads it
// when it has stayed the same, even over the editor's unsaved changes (they
// were asked to give way). Nothing waits on the caller's thread.
TEST_F(ConfigReloadTest, ReloadFromFileWaitsForTheWatcherWhenTheFileJustChanged)
{
    SettingsWatcher watcher(config);
    config.m_UnsavedEdits = true;
    ASSERT_TRUE(config.ReloadFromFile()) << "unchanged since it was read";
    ASSERT_TRUE(config.ApplyStagedSettings());

    Write(config.m_ConfigFile, SetLine(shipped, "fFOVFirstPerson", "fFOVFirstPerson=66.5"));
    Touch(config.m_ConfigFile, 1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(config.ReloadFromFile());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_FALSE(config.HasStagedSettings());
    EXPECT_EQ(Lines("is changing on disk").size(), 1u);

    EXPECT_TRUE(watcher.Poll());
    ASSERT_TRUE(config.HasStagedSettings());
    ASSERT_TRUE(config.ApplyStagedSettings());
    EXPECT_FLOAT_EQ(config.fFOVFirstPerson, 66.5f);
    EXPECT_FALSE(config.m_FileChangedOutside);
    EXPECT_FALSE(watcher.Poll());
}
