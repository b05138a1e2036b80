// Presets in the config layer: the names a preset may have, what reading a
// preset from elsewhere makes of it (missing keys, unknown keys, values that
// are no number, values outside their range, a file too large), the listing
// of a Presets folder, and the round trip of save, change and apply.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "base/Log.h"
#include "config/ConfigSystem.h"
#include "config/Presets.h"
#include "editor/PanelTable.h"

namespace
{
    // Checks presets from their names and text up to a live ConfigSystem. The table tests feed
    // literal text to PresetNameProblem and ReadPresetText and search the messages for an expected
    // part, so the wording around that part may change. The file tests work in a TempFolder. The
    // round-trip tests load a copied settings file, then pass values along one path: PresetText
    // turns settings into text, SavePreset writes it, ReadPresetFile reads it back,
    // StageCameraValues queues the values and ApplyStagedSettings puts them into the fields.
    // Staged values do not show in the fields until that last step.
    bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

    // Puts each issue on a line of its own. It serves as extra output when a count is wrong, and
    // as one text to search when it does not matter which issue holds the words. No issues give
    // "", in which Contains finds no message part.
    std::string Joined(const std::vector<PresetIssue>& issues)
    {
        std::string text;
        for (const PresetIssue& issue : issues)
            text += PresetIssueText(issue) + "\n";
        return text;
    }
}

TEST(PresetsTest, NamesFollowTheRulesWindowsFileNamesNeed)
{
    struct Case
    {
        std::string name;
        const char* problem; // a part of the problem; nullptr: a good name
    };
    // Several rows sit on both sides of a limit: 64 letters pass and 65 fail, com9 is a device and
    // COM10 is not, LPT1 is and LPT0 is not. "name." has to be reported for its ending, although
    // "a.b" shows that a dot is also refused as a character. The bytes C3 A9 are one accented
    // letter in UTF-8: letters outside ASCII are refused.
    const Case cases[] = {
        {"Immersive", nullptr},
        {"cinematic 2", nullptr},
        {"my-preset_v3", nullptr},
        {" leading space", nullptr},
        {std::string(64, 'a'), nullptr},
        {"CONSOLE", nullptr}, // a device name only as a whole name
        {"COM10", nullptr},
        {"LPT0", nullptr},
        {"NULL", nullptr},
        {"", "empty"},
        {std::string(65, 'a'), "longer than 64"},
        {"name.", "dot or a space"},
        {"name ", "dot or a space"},
        {" ", "dot or a space"},
        {"a.b", "only letters"},
        {"a/b", "only letters"},
        {"a\\b", "only letters"},
        {"a:b", "only letters"},
        {"tab\there", "only letters"},
        {"caf\xC3\xA9", "only letters"},
        {"CON", "device"},
        {"con", "device"},
        {"Prn", "device"},
        {"aux", "device"},
        {"NuL", "device"},
        {"COM1", "device"},
        {"com9", "device"},
        {"LPT1", "device"},
        {"lPt9", "device"},
    };
    for (const Case& c : cases)
    {
        // An empty text means the name is good, so good names are compared with "" and bad ones
        // are searched for the part that tells which rule refused them.
        const std::string problem = PresetNameProblem(c.name);
        if (!c.problem)
            EXPECT_EQ(problem, "") << c.name;
        else
            EXPECT_TRUE(Contains(problem, c.problem)) << "\"" << c.name << "\": " << problem;
    }
    // Letter case is ignored and nothing else: a longer name, or '-' against '_', makes another
    // preset.
    EXPECT_TRUE(SamePresetName("Immersive", "iMMERSIVE"));
    EXPECT_FALSE(SamePresetName("Immersive", "Immersive2"));
    EXPECT_FALSE(SamePresetName("a-b", "a_b"));
}

TEST(PresetsTest, ReadingSortsWhatAPresetFromElsewhereHolds)
{
    struct Case
    {
        const char* what;
        std::string text;
        // In these rows a preset is applicable exactly when it has no problems; warnings do not
        // stop it.
        bool applicable;
        // Counts the accepted values, also in a preset that cannot be applied:
        // fFOVFirstPerson=wide with fFOVCombat=90 gives 1. A key given twice counts once.
        std::size_t values;
        std::vector<std::string> problems; // parts, one per problem, in order
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {"most keys missing: the rest stays as it is",
         "[FOV]\r\nfFOVFirstPerson=100\r\n[GENERAL]\r\nbEnableHead=0\r\n", true, 2, {}, {}},
        {"an unknown key", "[FOV]\nfFOVFirstPerson=100\nfFOVBogus=3\n", false, 1, {"line 3 [FOV] fFOVBogus: unknown key"}, {}},
        {"a key in the wrong section", "[GENERAL]\nfFOVFirstPerson=100\n", false, 0,
         {"[GENERAL] fFOVFirstPerson: unknown key (it belongs in [FOV])"}, {}},
        {"a key in another case", "[FOV]\nffovfirstperson=100\n", false, 0, {"ffovfirstperson: unknown key"}, {}},
        {"a module key", "[MODULE DATA]\nMenuMode=1\n[FOV]\nfFOVFirstPerson=100\n", false, 1,
         {"[MODULE DATA] MenuMode: [MODULE DATA] is no camera section"}, {}},
        {"an unknown section", "[MY STUFF]\nfoo=1\n", false, 0, {"[MY STUFF] foo: [MY STUFF] is no camera section"}, {}},
        {"a key above every section", "fFOVFirstPerson=100\n[FOV]\n", false, 0,
         {"line 1 fFOVFirstPerson: above the first section header"}, {}},
        {"a value that is no number", "[FOV]\nfFOVFirstPerson=wide\nfFOVCombat=90\n", false, 1,
         {"line 2 [FOV] fFOVFirstPerson: not a number: \"wide\""}, {}},
        {"an empty value", "[FOV]\nfFOVFirstPerson=\n", false, 0, {"not a number: \"\""}, {}},
        {"a flag that is no number", "[GENERAL]\nbEnableBody=yes\n", false, 0, {"bEnableBody: not a flag"}, {}},
        {"out of range: applied, and a warning", "[FOV]\nfFOVFirstPerson=300\n", true, 1, {},
         {"line 2 [FOV] fFOVFirstPerson: \"300\" is outside the useful range 1 to 165"}},
        {"not a number at all in float terms", "[CAMERA]\nfCameraPosX=nan\n", true, 1, {}, {"outside the useful range"}},
        {"a number read in part", "[FOV]\nfFOVFirstPerson=85,5\n", true, 1, {}, {"only \"85\" of \"85,5\" is read"}},
        {"a key given twice: the last is read", "[FOV]\nfFOVFirstPerson=80\nfFOVFirstPerson=95\n", true, 1, {},
         {"line 3 [FOV] fFOVFirstPerson: given more than once (also on line 2)"}},
        {"a line that is no key", "[FOV]\n# wide\nfFOVFirstPerson=95\n", true, 1, {}, {"line 2 [FOV] not a key"}},
        {"nothing in it", "; just a comment\n[FOV]\n", false, 0, {"sets no camera setting"}, {}},
        {"empty", "", false, 0, {"sets no camera setting"}, {}},
    };
    for (const Case& c : cases)
    {
        const PresetReading reading = ReadPresetText(c.text, &Menu::EditorRange);
        EXPECT_EQ(reading.Applicable(), c.applicable) << c.what;
        EXPECT_EQ(reading.values.size(), c.values) << c.what;
        // The loop below uses one index for both lists, so a differing count has to end the test
        // before it runs.
        ASSERT_EQ(reading.problems.size(), c.problems.size()) << c.what << "\n" << Joined(reading.problems);
        for (std::size_t i = 0; i < c.problems.size(); ++i)
            EXPECT_TRUE(Contains(PresetIssueText(reading.problems[i]), c.problems[i]))
                << c.what << ": " << PresetIssueText(reading.problems[i]);
        ASSERT_EQ(reading.warnings.size(), c.warnings.size()) << c.what << "\n" << Joined(reading.warnings);
        for (std::size_t i = 0; i < c.warnings.size(); ++i)
            EXPECT_TRUE(Contains(PresetIssueText(reading.warnings[i]), c.warnings[i]))
                << c.what << ": " << PresetIssueText(reading.warnings[i]);
    }

    // The last of a key given twice is the value staged.
    const PresetReading twice = ReadPresetText("[FOV]\nfFOVFirstPerson=80\nfFOVFirstPerson=95\n", &Menu::EditorRange);
    ASSERT_EQ(twice.values.size(), 1u);
    // The first of the pair is an index into kCameraSettings, the second is the value still as
    // text.
    EXPECT_STREQ(kCameraSettings[twice.values[0].first].key, "fFOVFirstPerson");
    EXPECT_EQ(twice.values[0].second, "95");
}

TEST(PresetsTest, AFileTooLargeOrMissingIsOneProblem)
{
    TestSupport::TempFolder folder;
    const std::string huge = folder.Path() + "huge.ini";
    ASSERT_TRUE(TestSupport::WriteFile(huge, "[FOV]\nfFOVFirstPerson=100\n"));
    // Growing the file this way gives 16777217 bytes, one over the limit, without building such a
    // text in memory. The added bytes read as zeros.
    std::filesystem::resize_file(huge, 16u * 1024u * 1024u + 1u);
    PresetReading reading = ReadPresetFile(huge, &Menu::EditorRange);
    ASSERT_EQ(reading.problems.size(), 1u);
    EXPECT_TRUE(Contains(reading.problems[0].text, "larger than 16 MiB")) << reading.problems[0].text;
    // The file starts with a valid key, yet none of it may get through once the size is refused.
    EXPECT_TRUE(reading.values.empty());

    std::filesystem::resize_file(huge, 16u * 1024u * 1024u);
    reading = ReadPresetFile(huge, &Menu::EditorRange);
    // Just the size message is ruled out. The zero bytes behind the text may raise issues of their
    // own, so the list of problems is not required to be empty.
    EXPECT_FALSE(Contains(Joined(reading.problems), "larger than")) << "at the limit the file is read";

    reading = ReadPresetFile(folder.Path() + "none.ini", &Menu::EditorRange);
    ASSERT_EQ(reading.problems.size(), 1u);
    EXPECT_TRUE(Contains(reading.problems[0].text, "cannot be read")) << reading.problems[0].text;
}

TEST(PresetsTest, AFolderListsItsIniFilesByNameWithoutCase)
{
    TestSupport::TempFolder folder;
    const std::string presets = PresetsFolder(folder.Path());
    EXPECT_EQ(presets, folder.Path() + "Presets/");
    // The added separator follows the one the folder already ends in, so a path with backslashes
    // does not end in a slash.
    EXPECT_EQ(PresetsFolder("C:\\Game\\LorvaneAE\\"), "C:\\Game\\LorvaneAE\\Presets\\");
    std::vector<PresetFile> listed;
    // A missing folder is reported by the return value, which keeps it apart from a folder that is
    // there but has no presets.
    EXPECT_FALSE(ListPresets(presets, listed)) << "no folder yet";

    std::filesystem::create_directory(presets);
    // Three of these six are presets. The extension is matched without case and has to be the last
    // one, which drops beta.ini.bak, and ".ini" has no name in front of it.
    for (const char* name : {"zeta.ini", "Alpha.INI", "beta.ini", "notes.txt", "beta.ini.bak", ".ini"})
        ASSERT_TRUE(TestSupport::WriteFile(presets + name, "[FOV]\n"));
    // A folder whose name fits must not be listed as a preset.
    std::filesystem::create_directory(presets + "folder.ini");
    ASSERT_TRUE(ListPresets(presets, listed));
    std::vector<std::string> names;
    for (const PresetFile& preset : listed)
        names.push_back(preset.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "beta", "zeta"}));
    // The lookup ignores case, but the path found keeps the spelling on disk. The pointer is null
    // for an unknown name, so it is asserted before the next line follows it.
    ASSERT_NE(FindPreset(listed, "ALPHA"), nullptr);
    EXPECT_EQ(FindPreset(listed, "ALPHA")->path, presets + "Alpha.INI");
    EXPECT_EQ(FindPreset(listed, "gamma"), nullptr);
}

class PresetsRoundTripTest : public ::testing::Test
{
protected:
    // Works on a copy of the settings file, so the tests can save without changing the one in
    // dist. The paths are set and the copy is in place before ReadSettings needs them. A failed
    // assertion here keeps the test body from running.
    void SetUp() override
    {
        Log::SetPrintLevel(-1);
        config.m_ConfigPath = folder.Path();
        config.m_ConfigFile = folder.Path() + "LorvaneAE.ini";
        std::filesystem::copy_file(TestSupport::SourceDir() + "/dist/LorvaneAE.ini", config.m_ConfigFile);
        config.ReadSettings();
        ASSERT_FALSE(config.CameraSettingsChanged()); // the state read is the unchanged one
    }

    // Declared before config so that it is destroyed after it: members go in reverse order, and
    // config's paths point into this folder.
    TestSupport::TempFolder folder;
    ConfigSystem config;
};

TEST_F(PresetsRoundTripTest, SaveChangeApplyBringsTheValuesBackAndTheFileChangesOnlyOnSave)
{
    const std::string fileBefore = TestSupport::ReadFile(config.m_ConfigFile);
    // 111.5 and -7.25 are exact in binary and fit in six decimals, so writing them as text loses
    // nothing. The flag is flipped, not set, so that it differs from the file whatever the file
    // holds.
    config.fFOVFirstPerson = 111.5f;
    config.bEnableHead = !config.bEnableHead;
    config.fCameraPosZ = -7.25f;
    const bool head = config.bEnableHead;

    const std::string presets = PresetsFolder(config.m_ConfigPath);
    // Starts as true, so the check for false below shows that SavePreset sets it.
    bool exists = true;
    std::string path;
    SaveFailure failure;
    // The Presets folder is not there yet, so SavePreset has to create it. The false argument
    // means that a preset already using the name is not to be replaced.
    ASSERT_TRUE(SavePreset(presets, "Cinematic", PresetText(config, "Cinematic"), false, exists, path, failure))
        << failure.problem;
    EXPECT_FALSE(exists);
    EXPECT_EQ(path, presets + "Cinematic.ini");

    // Camera sections only, every camera key, nothing of MODULE DATA.
    const PresetReading saved = ReadPresetFile(path, &Menu::EditorRange);
    EXPECT_TRUE(saved.problems.empty()) << Joined(saved.problems);
    EXPECT_EQ(saved.values.size(), kCameraSettings.size());
    const std::string text = TestSupport::ReadFile(path);
    EXPECT_FALSE(Contains(text, "MODULE DATA"));
    EXPECT_FALSE(Contains(text, "MenuMode"));
    EXPECT_TRUE(Contains(text, "fFOVFirstPerson=111.500000"));

    // Changed again, then the preset applied: staged, taken by the main
    // thread's step, unsaved, the settings file untouched.
    config.fFOVFirstPerson = 70.0f;
    config.bEnableHead = !head;
    config.fCameraPosZ = 3.0f;
    // Compared later for a difference alone; how far the count rises in one apply is not fixed
    // here.
    const std::uint32_t writes = config.CameraSettingsWrites();
    config.StageCameraValues(saved.values);
    EXPECT_FLOAT_EQ(config.fFOVFirstPerson, 70.0f) << "not before the main thread takes it";
    ASSERT_TRUE(config.ApplyStagedSettings());
    EXPECT_FLOAT_EQ(config.fFOVFirstPerson, 111.5f);
    EXPECT_EQ(config.bEnableHead, head);
    EXPECT_FLOAT_EQ(config.fCameraPosZ, -7.25f);
    EXPECT_NE(config.CameraSettingsWrites(), writes) << "the apply notes its writes";
    EXPECT_TRUE(config.CameraSettingsChanged()) << "a preset's values are changes not yet saved";
    EXPECT_EQ(TestSupport::ReadFile(config.m_ConfigFile), fileBefore);

    ASSERT_TRUE(config.SaveSettings());
    EXPECT_FALSE(config.CameraSettingsChanged());
    EXPECT_TRUE(Contains(TestSupport::ReadFile(config.m_ConfigFile), "fFOVFirstPerson=111.500000"));

    // A partial preset: only its keys change.
    const PresetReading partial = ReadPresetText("[CAMERA]\nfCameraPosZ=12\n", &Menu::EditorRange);
    config.StageCameraValues(partial.values);
    ASSERT_TRUE(config.ApplyStagedSettings());
    EXPECT_FLOAT_EQ(config.fCameraPosZ, 12.0f);
    EXPECT_FLOAT_EQ(config.fFOVFirstPerson, 111.5f);
}

TEST_F(PresetsRoundTripTest, AnExistingNameInAnotherCaseIsReplacedInItsOwnFileOnlyWhenAsked)
{
    const std::string presets = PresetsFolder(config.m_ConfigPath);
    // Starts as false, the opposite of the value the refused save has to report.
    bool exists = false;
    std::string path;
    SaveFailure failure;
    config.fFOVFirstPerson = 100.0f;
    ASSERT_TRUE(SavePreset(presets, "Immersive", PresetText(config, "Immersive"), false, exists, path, failure));
    const std::string first = TestSupport::ReadFile(path);

    config.fFOVFirstPerson = 120.0f;
    // One text, with 120 in it, goes to both the refused save and the replacing one. The file's
    // content then tells which save got through: 100 stays after the first, 120 is there after the
    // second.
    const std::string text = PresetText(config, "IMMERSIVE");
    EXPECT_FALSE(SavePreset(presets, "IMMERSIVE", text, false, exists, path, failure));
    EXPECT_TRUE(exists);
    EXPECT_EQ(TestSupport::ReadFile(presets + "Immersive.ini"), first) << "not replaced unasked";

    ASSERT_TRUE(SavePreset(presets, "IMMERSIVE", text, true, exists, path, failure)) << failure.problem;
    EXPECT_EQ(path, presets + "Immersive.ini");
    EXPECT_TRUE(Contains(TestSupport::ReadFile(path), "fFOVFirstPerson=120.000000"));
    std::vector<PresetFile> listed;
    ASSERT_TRUE(ListPresets(presets, listed));
    EXPECT_EQ(listed.size(), 1u) << "one file, not two that differ in case";

    // Asking to replace does not lift the name rules: a device name is refused even with true.
    EXPECT_FALSE(SavePreset(presets, "LPT1", text, true, exists, path, failure));
    EXPECT_TRUE(Contains(failure.problem, "device")) << failure.problem;
    EXPECT_FALSE(std::filesystem::exists(presets + "LPT1.ini"));
}
