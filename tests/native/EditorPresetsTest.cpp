// File > Presets in the editor, driven headless as a player uses it: a name
// typed in the box, the presets listed to apply, Delete with its question,
// and the window that lists a bad preset's problems; and the closed editor,
// which compares the settings with the file's only when something wrote
// them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "HeadlessMenu.h"
#include "HeadlessMenuScene.h"
#include "TestSupport.h"
#include "config/ConfigSystem.h"
#include "config/Presets.h"
#include "editor/Menu.h"

namespace
{
    // In Dear ImGui the text before ### is the title shown, and what follows is the window's
    // identity. The tests look windows up by the whole string, so a new title in the editor needs
    // the same change here.
    constexpr const char* kNameBox = "Save Preset###PresetName";
    constexpr const char* kReplace = "Replace Preset###PresetReplace";
    constexpr const char* kDelete = "Delete Preset###PresetDelete";
    constexpr const char* kOutcome = "Presets###PresetOutcome";

    bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

    bool AnyContains(const std::vector<std::string>& lines, const std::string& part)
    {
        for (const std::string& line : lines)
            if (Contains(line, part))
                return true;
        return false;
    }

    // The scene is a protected base: the test bodies are subclasses of this fixture, so they reach
    // its menu, config and state directly.
    class EditorPresetsTest : public ::testing::Test, protected Model::HeadlessMenuScene
    {
    protected:
        void SetUp() override
        {
            // A fatal failure here keeps the test body from running. The settings file is read
            // after the editor has opened, so later comparisons show what the test's own steps did
            // to it, not what start-up did.
            ASSERT_TRUE(MakeMenu(2));
            ASSERT_TRUE(OpenEditor());
            settingsBefore = TestSupport::ReadFile(config.m_ConfigFile);
        }

        std::string Presets() const { return PresetsFolder(config.m_ConfigPath); }
        const Menu::PresetsMenu& Menu() const { return menu->Presets(); }

        // The innermost popup of the menu bar's menus that holds `item`.
        std::string PopupWith(const std::string& item)
        {
            // The loop goes on after a match, so the last popup in DrawnWindows' order wins; for
            // that to be the innermost, a deeper popup must come after its parent there. The rfind
            // at position 0 is a prefix test. The result is empty when no menu popup holds the
            // item.
            std::string popup;
            for (const std::string& name : Model::DrawnWindows())
                if (name.rfind("##Menu_", 0) == 0 && Model::FindDrawnItem(name, item))
                    popup = name;
            return popup;
        }

        // File > Presets open, its folder listed.
        bool OpenPresetsMenu()
        {
            if (!Click("##MainMenuBar", "File"))
                return false;
            const std::string file = PopupWith("Presets");
            if (file.empty() || !Click(file, "Presets"))
                return false;
            // The preset items depend on the folder's listing, which is file work. Waiting for it
            // here lets ChoosePreset look for a preset by name straight afterwards.
            return FinishFileWork();
        }

        // File > Presets > item (and, with `sub`, the item of that submenu).
        bool ChoosePreset(const std::string& item, const std::string& sub = {})
        {
            if (!OpenPresetsMenu())
                return false;
            std::string popup = PopupWith(item);
            if (popup.empty() || !Click(popup, item))
                return false;
            if (!sub.empty())
            {
                // A preset's name stands both in the Presets menu, where it applies the preset,
                // and in the Delete submenu. For Delete and Old, a search that still ended in the
                // first popup would click the item that applies Old, so an inner popup equal to
                // the outer one counts as a failure.
                const std::string inner = PopupWith(sub);
                if (inner.empty() || inner == popup || !Click(inner, sub))
                    return false;
            }
            Frames(2);
            return true;
        }

        void TypeIntoSlider(const std::string& window, const std::string& label, const std::string& text)
        {
            // A failed ASSERT_ returns from this helper alone: the test is marked failed, but its
            // body goes on with the next statement.
            ASSERT_TRUE(Type(window, label, text)) << label;
        }

        // A click into the name box, and the name typed over what it held.
        void TypeName(const std::string& name)
        {
            ASSERT_TRUE(Click(kNameBox, "##PresetName"));
            TypeIntoFocus(name);
        }

        // Save Current As..., the name typed, and Save.
        void SaveAs(const std::string& name)
        {
            // Ends in one of two states: the outcome window is open and waits for its OK, or the
            // name matches an existing preset and the question about replacing it waits, with
            // nothing written yet. The last frame lets the menu take up the finished work.
            ASSERT_TRUE(ChoosePreset("Save Current As..."));
            ASSERT_TRUE(Menu().NameBoxShown());
            TypeName(name);
            ASSERT_TRUE(Click(kNameBox, "Save"));
            ASSERT_TRUE(FinishFileWork());
            Frame();
        }

        std::string settingsBefore;
    };
}

TEST_F(EditorPresetsTest, SaveChangeApplyBringsTheValuesBackAndTheSettingsFileChangesOnlyOnSave)
{
    ASSERT_TRUE(ChooseMenu("View", "FOV"));
    TypeIntoSlider("[FOV]", "##FOVFirstPerson", "111.5");
    ASSERT_FLOAT_EQ(config.fFOVFirstPerson, 111.5f);
    EXPECT_TRUE(menu->TitleMarked());

    SaveAs("Cinematic");
    const std::string path = Presets() + "Cinematic.ini";
    ASSERT_TRUE(std::filesystem::exists(path));
    // The value is written with six decimals, so 111.5 is looked for as 111.500000.
    EXPECT_TRUE(Contains(TestSupport::ReadFile(path), "fFOVFirstPerson=111.500000"));
    EXPECT_FALSE(Menu().NameBoxShown());
    ASSERT_TRUE(Menu().OutcomeShown());
    EXPECT_TRUE(AnyContains(Menu().OutcomeLines(), "Preset \"Cinematic\" saved"));
    ASSERT_TRUE(Click(kOutcome, "OK"));
    EXPECT_FALSE(Menu().OutcomeShown());
    EXPECT_EQ(TestSupport::ReadFile(config.m_ConfigFile), settingsBefore) << "a preset is not the settings file";

    // Moves the setting away from the saved 111.5; otherwise applying the preset could not be told
    // from doing nothing.
    TypeIntoSlider("[FOV]", "##FOVFirstPerson", "70");
    ASSERT_FLOAT_EQ(config.fFOVFirstPerson, 70.0f);

    ASSERT_TRUE(ChoosePreset("Cinematic"));
    ASSERT_TRUE(FinishFileWork());
    // Applying takes two steps: the file work reads the preset and stages its values, then
    // ApplyStagedSettings puts them into the live fields. The test plays the main thread, so the
    // slider's 70 stands until that call.
    ASSERT_TRUE(config.HasStagedSettings());
    EXPECT_FLOAT_EQ(config.fFOVFirstPerson, 70.0f) << "taken by the main thread, not the editor's";
    config.ApplyStagedSettings(); // the main thread's next camera update
    Frame();
    EXPECT_FLOAT_EQ(config.fFOVFirstPerson, 111.5f);
    EXPECT_TRUE(menu->TitleMarked()) << "the preset's values are not saved yet";
    EXPECT_FALSE(Menu().OutcomeShown()) << "a clean preset needs no window";
    EXPECT_EQ(TestSupport::ReadFile(config.m_ConfigFile), settingsBefore);

    Press({Menu::kKeyControl, Menu::kKeyS});
    ASSERT_TRUE(FinishFileWork());
    Frame();
    EXPECT_FALSE(menu->TitleMarked());
    EXPECT_TRUE(Contains(TestSupport::ReadFile(config.m_ConfigFile), "fFOVFirstPerson=111.500000"));

    const auto lines = LogLines();
    EXPECT_TRUE(AnyContains(lines, "   Presets:\t\t\t\tsaved \"Cinematic\" as " + path));
    // The count shows that a saved preset holds the whole set of camera settings, not just the
    // edited one.
    EXPECT_TRUE(AnyContains(lines, "   Presets:\t\t\t\t\"Cinematic\" read (143 of 143 camera settings, 0 warnings)"));
}

TEST_F(EditorPresetsTest, TheNameBoxTakesOnlyGoodNamesAndAnotherCaseOfOneAsksBeforeReplacing)
{
    ASSERT_TRUE(ChoosePreset("Save Current As..."));
    // Windows reserves con and LPT1 as device names in any case, and drops a trailing space from a
    // file name. The box keeps such a text as typed, so the refusal shows in the greyed Save
    // button.
    for (const char* name : {"con", "LPT1", "trailing "})
    {
        TypeName(name);
        EXPECT_EQ(Menu().TypedName(), name);
        const Model::DrawnItem* save = Model::FindDrawnItem(kNameBox, "Save");
        ASSERT_NE(save, nullptr);
        EXPECT_TRUE(save->disabled) << name;
        // Held for one frame and released in the next, so a key press is tried as well as the
        // button; it must start no file work while Save is greyed.
        state.keysDown = {0x0D};
        Frame();
        state.keysDown.clear();
        Frame();
        EXPECT_FALSE(menu->FileWorkBusy()) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(Presets())) << "nothing written for a bad name";

    // What a name may not hold does not reach the box.
    TypeName("my.pre/set:1");
    EXPECT_EQ(Menu().TypedName(), "mypreset1");
    ASSERT_TRUE(Click(kNameBox, "Save"));
    ASSERT_TRUE(FinishFileWork());
    Frame();
    EXPECT_TRUE(std::filesystem::exists(Presets() + "mypreset1.ini"));
    ASSERT_TRUE(Click(kOutcome, "OK"));

    // Set straight in the record: 11 marks the first save's file and 22 the second's, so the
    // content tells which save wrote it.
    config.fCameraPosZ = 11.0f;
    SaveAs("Immersive");
    const std::string path = Presets() + "Immersive.ini";
    const std::string first = TestSupport::ReadFile(path);
    ASSERT_TRUE(Click(kOutcome, "OK"));

    config.fCameraPosZ = 22.0f;
    SaveAs("IMMERSIVE");
    ASSERT_TRUE(Menu().AskingReplace());
    EXPECT_TRUE(Menu().NameBoxShown());
    ASSERT_TRUE(Click(kReplace, "Cancel"));
    EXPECT_FALSE(Menu().AskingReplace());
    EXPECT_EQ(TestSupport::ReadFile(path), first);

    // Cancel closed the question but left the box open with its name, so Save can be clicked again
    // without typing.
    ASSERT_TRUE(Click(kNameBox, "Save"));
    ASSERT_TRUE(Menu().AskingReplace());
    ASSERT_TRUE(Click(kReplace, "Replace"));
    ASSERT_TRUE(FinishFileWork());
    Frame();
    // Read under the first spelling. Had the second save made its own IMMERSIVE.ini on a file
    // system that tells case apart, this file would still hold 11 and the listing below would have
    // three entries.
    EXPECT_TRUE(Contains(TestSupport::ReadFile(path), "fCameraPosZ=22.000000"));
    std::vector<PresetFile> listed;
    ASSERT_TRUE(ListPresets(Presets(), listed));
    EXPECT_EQ(listed.size(), 2u) << "mypreset1 and Immersive: the name in another case is the same preset";
}

TEST_F(EditorPresetsTest, ABadPresetIsListedInOneWindowAndNothingOfItIsApplied)
{
    std::filesystem::create_directory(Presets());
    ASSERT_TRUE(TestSupport::WriteFile(Presets() + "Broken.ini", "[FOV]\r\nfFOVFirstPerson=100\r\nfFOVBogus=1\r\n"
                                                                 "fFOVCombat=wide\r\nfFOVHorse=300\r\n"));
    ASSERT_TRUE(TestSupport::WriteFile(Presets() + "Wide.ini", "[FOV]\r\nfFOVFirstPerson=170\r\n"));
    const float before = config.fFOVFirstPerson, combat = config.fFOVCombat;

    ASSERT_TRUE(ChoosePreset("Broken"));
    ASSERT_TRUE(FinishFileWork());
    Frame();
    EXPECT_FALSE(config.HasStagedSettings());
    ASSERT_TRUE(Menu().OutcomeShown());
    const std::vector<std::string> expected = {
        "Preset \"Broken\" not applied: nothing was changed.",
        "Problems:",
        "  line 3 [FOV] fFOVBogus: unknown key",
        "  line 4 [FOV] fFOVCombat: not a number: \"wide\"",
        "Warnings:",
        "  line 5 [FOV] fFOVHorse: \"300\" is outside the useful range 1 to 165 (the editor's slider); applied as "
        "written",
    };
    EXPECT_EQ(Menu().OutcomeLines(), expected);
    EXPECT_FLOAT_EQ(config.fFOVFirstPerson, before);
    EXPECT_FLOAT_EQ(config.fFOVCombat, combat);
    EXPECT_FALSE(menu->TitleMarked());
    ASSERT_TRUE(Click(kOutcome, "OK"));

    // Outside the range only: applied as written, the warning listed.
    ASSERT_TRUE(ChoosePreset("Wide"));
    ASSERT_TRUE(FinishFileWork());
    Frame();
    ASSERT_TRUE(Menu().OutcomeShown());
    EXPECT_TRUE(AnyContains(Menu().OutcomeLines(), "applied (1 of 143 camera settings)"));
    EXPECT_TRUE(AnyContains(Menu().OutcomeLines(), "fFOVFirstPerson: \"170\" is outside the useful range"));
    // The window already says applied while the value is just staged; the field takes 170, above
    // the slider's 165, at this call.
    ASSERT_TRUE(config.ApplyStagedSettings());
    Frame();
    EXPECT_FLOAT_EQ(config.fFOVFirstPerson, 170.0f);
    EXPECT_FLOAT_EQ(config.fFOVCombat, combat) << "a key the preset lacks stays as it is";
    EXPECT_TRUE(menu->TitleMarked());

    EXPECT_TRUE(AnyContains(LogLines(), "   Presets:\t\t\t\t\"Broken\" not applied, nothing was changed: line 3 [FOV] "
                                        "fFOVBogus: unknown key (and more, listed in the editor)"));
}

TEST_F(EditorPresetsTest, DeleteAsksFirst)
{
    std::filesystem::create_directory(Presets());
    const std::string path = Presets() + "Old.ini";
    ASSERT_TRUE(TestSupport::WriteFile(path, "[FOV]\r\nfFOVFirstPerson=100\r\n"));
    ASSERT_TRUE(ChoosePreset("Delete", "Old"));
    ASSERT_TRUE(Menu().AskingDelete());
    ASSERT_TRUE(Click(kDelete, "Cancel"));
    EXPECT_FALSE(Menu().AskingDelete());
    EXPECT_TRUE(std::filesystem::exists(path));

    ASSERT_TRUE(ChoosePreset("Delete", "Old"));
    ASSERT_TRUE(Click(kDelete, "Delete"));
    ASSERT_TRUE(FinishFileWork());
    EXPECT_FALSE(std::filesystem::exists(path));
    // Opening the menu again lists the folder anew. With no preset left, a placeholder item stands
    // where the names were.
    ASSERT_TRUE(OpenPresetsMenu());
    Frame();
    EXPECT_TRUE(Menu().Listed().empty());
    EXPECT_NE(Model::FindDrawnItem(PopupWith("No presets saved yet"), "No presets saved yet"), nullptr);
}

// Closed, the record is compared with the file's state only after a write
// was noted: a field changed with no note goes unseen until one comes.
TEST_F(EditorPresetsTest, TheClosedEditorComparesOnlyWhenTheSettingsWereWritten)
{
    ASSERT_TRUE(ChooseMenu("View", "General"));
    // The counter is checked for a change, not for one more, so the number of notes an edit makes
    // is left open. It is read again before the slider, so that the toggle's note cannot pass for
    // the slider's.
    std::uint32_t writes = config.CameraSettingsWrites();
    ASSERT_TRUE(Click("[GENERAL]", "EnableHead"));
    EXPECT_NE(config.CameraSettingsWrites(), writes) << "a toggle notes its write";
    writes = config.CameraSettingsWrites();
    TypeIntoSlider("[GENERAL]", "##BodyHeightOffset", "42");
    EXPECT_NE(config.CameraSettingsWrites(), writes) << "a slider notes its write";
    EXPECT_TRUE(menu->TitleMarked());

    // Closed, then the file's values back (a reload the main thread applies).
    Press({Menu::kKeyEscape});
    ASSERT_FALSE(menu->IsOpen());
    // Nothing was saved, so the file still holds the values from before the two edits. Reading
    // stages them, and applying them notes the write that makes the closed menu compare and clear
    // its mark.
    ASSERT_TRUE(config.ReloadFromFile());
    ASSERT_TRUE(config.ApplyStagedSettings());
    Frame();
    ASSERT_FALSE(menu->TitleMarked()) << "a reload applied while closed notes its writes";

    config.fCameraPosZ += 5.0f; // no note
    Frames(3);
    EXPECT_FALSE(menu->TitleMarked()) << "not compared: nothing noted a write";
    EXPECT_FALSE(config.m_UnsavedEdits);
    config.NoteCameraSettingsWritten();
    Frame();
    EXPECT_TRUE(menu->TitleMarked());
    EXPECT_TRUE(config.m_UnsavedEdits);

    // A preset applied while closed likewise.
    ASSERT_TRUE(config.ReloadFromFile());
    ASSERT_TRUE(config.ApplyStagedSettings());
    Frame();
    ASSERT_FALSE(menu->TitleMarked());
    // The text is parsed and staged without the menu, so the mark has to come from the write noted
    // when the value is applied.
    config.StageCameraValues(ReadPresetText("[CAMERA]\nfCameraPosZ=77\n", nullptr).values);
    ASSERT_TRUE(config.ApplyStagedSettings());
    Frame();
    EXPECT_TRUE(menu->TitleMarked());
    EXPECT_FLOAT_EQ(config.fCameraPosZ, 77.0f);
}
