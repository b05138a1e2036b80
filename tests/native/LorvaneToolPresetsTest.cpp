// lorvane check-ini --preset and lorvane presets: a preset as the editor
// reads it when it is applied, and the listing of a settings folder's
// presets, on presets the editor writes and on broken ones.
#include "LorvaneToolTest.h"
#include "ToolOutput.h"

#include "TestSupport.h"
#include "base/Log.h"
#include "config/ConfigSystem.h"
#include "config/Presets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{
    using namespace ToolOutput;
    using namespace LorvaneToolTest;

    // A preset as the editor saves it, of the shipped settings.
    std::string SavedPreset(const std::string& name)
    {
        Log::SetPrintLevel(-1);
        // The text comes from the shipped settings file by way of ConfigSystem, so a setting added
        // there reaches the presets under test without an edit here.
        ConfigSystem config;
        // Has to be set before ReadSettings, which takes no path of its own.
        config.m_ConfigFile = ShippedIni();
        config.ReadSettings();
        return PresetText(config, name);
    }
}

// The cases share one path that is rewritten each round. Warnings leave the status at 0 and the
// preset applicable; one problem makes it 1 and the whole preset is refused.
TEST(LorvaneToolPresets, CheckIniPresetReadsAPresetAsTheEditorApplies)
{
    TestSupport::TempFolder folder;
    const std::string path = folder.Path() + "p.ini";
    struct Case
    {
        const char* what;
        std::string text;
        int status;
        std::vector<std::string> out; // every line, exactly
    };
    const Case cases[] = {
        {"a preset the editor saved", SavedPreset("Mine"), 0,
         {path + ": a preset of 143 camera settings of 143, read cleanly"}},
        {"a partial one, a value outside its range", "[FOV]\r\nfFOVFirstPerson=300\r\n", 0,
         {"[FOV]",
          "  fFOVFirstPerson  line 2  warning: \"300\" is outside the useful range 1 to 165 (the editor's slider); "
          "applied as written",
          path + ": a preset of 1 camera setting of 143, read cleanly (the others stay as they are when it is "
                 "applied); 1 warning above"}},
        {"an unknown key and a value that is no number",
         "[FOV]\nfFOVBogus=1\n[CAMERA]\nfCameraPosX=left\n[HEADBOB]\nfHeadBobRotationIdle=0.5\n", 1,
         {"[FOV]", "  fFOVBogus    line 2  unknown key", "[CAMERA]", "  fCameraPosX  line 4  not a number: \"left\"",
          path + ": 2 problems: the editor does not apply this preset"}},
        {"the settings file itself: its MODULE DATA is no part of a preset",
         "[MODULE DATA]\nMenuMode=2\n[FOV]\nfFOVFirstPerson=90\n", 1,
         {"[MODULE DATA]", "  MenuMode  line 2  [MODULE DATA] is no camera section: a preset holds camera settings only",
          path + ": 1 problem: the editor does not apply this preset"}},
    };
    for (const Case& c : cases)
    {
        // ASSERT, because after a failed write the tool would be judged on the text of the case
        // before.
        ASSERT_TRUE(TestSupport::WriteFile(path, c.text));
        const Result r = RunTool({"check-ini", "--preset", path});
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(OutputLines(r.out), c.out) << c.what << "\n" << r.out;
        EXPECT_EQ(r.err, "") << c.what;
    }

    // Files that cannot be used: the one input error, before any reading.
    ASSERT_TRUE(TestSupport::WriteFile(path, "[FOV]\nfFOVFirstPerson=90\n"));
    // One byte past the limit: 16 * 1024 * 1024 is 16777216, and the file becomes 16777217 bytes.
    // It starts with a valid preset, so its size is the one reason to refuse it.
    std::filesystem::resize_file(path, 16u * 1024u * 1024u + 1u);
    ExpectFileError(RunTool({"check-ini", "--preset", path}), path,
                    "is larger than 16 MiB (16777216 bytes), the limit for a settings file, not read");
    ASSERT_TRUE(TestSupport::WriteFile(path, ""));
    ExpectFileError(RunTool({"check-ini", "--preset", path}), path, "is empty");
    ExpectFileError(RunTool({"check-ini", "--preset", folder.Path() + "none.ini"}), folder.Path() + "none.ini",
                    "no such file");
}

TEST(LorvaneToolPresets, PresetsListsAFoldersPresetsWithTheirKeysAndProblems)
{
    TestSupport::TempFolder folder;
    // This gives the folder's name without making it, so the first run below still meets a
    // settings folder that has no Presets folder.
    const std::string presets = PresetsFolder(folder.Path());

    Result r = RunTool({"presets", folder.Path()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, folder.Path() + ": no Presets folder (the editor makes it when it saves the first preset)\n");

    // An existing but empty folder has its own message. Both states end with status 0, since
    // having no presets is no error.
    std::filesystem::create_directory(presets);
    r = RunTool({"presets", folder.Path()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, presets + ": no presets\n");

    ASSERT_TRUE(TestSupport::WriteFile(presets + "Immersive.ini", SavedPreset("Immersive")));
    ASSERT_TRUE(TestSupport::WriteFile(presets + "broken.ini", "[FOV]\nfFOVFirstPerson=90\nfFOVCombat=x\n"));
    // 170 lies above the upper bound of 165 for fFOVFirstPerson. Values out of range are warnings,
    // so this preset is not among those "with problems" in the last line.
    ASSERT_TRUE(TestSupport::WriteFile(presets + "Wide.ini", "[FOV]\nfFOVFirstPerson=170\nfFOVCombat=200\n"));
    ASSERT_TRUE(TestSupport::WriteFile(presets + "readme.txt", "not a preset"));
    r = RunTool({"presets", folder.Path()});
    EXPECT_EQ(r.status, 1);
    // The order ignores case: by byte value "broken" would come after "Immersive" and "Wide".
    // Names lose their extension, and readme.txt is neither listed nor counted.
    const std::vector<std::string> expected = {
        "Presets in " + presets + ":",
        "  broken     2 keys    1 problem, not applied: line 3 [FOV] fFOVCombat: not a number: \"x\"",
        "  Immersive  143 keys  ok",
        "  Wide       2 keys    2 warnings",
        "3 presets, 1 with problems (the editor does not apply it; see lorvane check-ini --preset FILE)",
    };
    EXPECT_EQ(OutputLines(r.out), expected) << r.out;
    EXPECT_EQ(r.err, "");

    // Without an argument, the folder lorvane itself is in.
    std::filesystem::remove(presets + "broken.ini");
    // The second argument of RunTool stands for the folder lorvane is in. With broken.ini removed
    // two presets are left, the summary loses its part about problems and the status falls from 1
    // to 0.
    r = RunTool({"presets"}, folder.Path());
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(Contains(r.out, "2 presets\n")) << r.out;

    // A path that exists but is a plain file gets a message of its own, apart from "no such
    // folder".
    ASSERT_TRUE(TestSupport::WriteFile(folder.Path() + "file", "x"));
    ExpectFileError(RunTool({"presets", folder.Path() + "file"}), folder.Path() + "file", "is not a folder");
}
