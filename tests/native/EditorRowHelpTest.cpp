// The editor's rows explained and reset, driven headless as a player does:
// the pointer held over a row's label or widget and the tooltip's text read
// back from what the frame drew; a right-click and "Reset to Default"; a
// panel's "Defaults" and its question. A reset goes the way of an edit: the
// value at once, the title's mark, the file only at a save.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "HeadlessMenu.h"
#include "HeadlessMenuScene.h"
#include "TestSupport.h"
#include "config/ConfigSystem.h"
#include "config/Ini.h"
#include "config/SettingDescriptions.h"
#include "config/SettingLookup.h"
#include "editor/Menu.h"
#include "editor/SettingHelp.h"

namespace
{
    std::string NoBlanks(std::string text)
    {
        text.erase(std::remove_if(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); }),
                   text.end());
        return text;
    }

    constexpr const char* kTooltip = "##Tooltip_00";
    constexpr const char* kMenuReset = "Reset to Default";

    class EditorRowHelpTest : public ::testing::Test, protected Model::HeadlessMenuScene
    {
    protected:
        // The settings file with these values in place of the shipped ones,
        // read as at start-up, and the editor open on it.
        void StartWith(const std::vector<std::pair<std::string, std::string>>& values)
        {
            std::string text = TestSupport::ReadFile(config.m_ConfigFile);
            for (const auto& [key, value] : values)
            {
                const std::size_t at = text.find("\n" + key + "=");
                ASSERT_NE(at, std::string::npos) << key;
                const std::size_t end = text.find('\n', at + 1);
                text.replace(at + 1, end - at - 1, key + "=" + value);
            }
            ASSERT_TRUE(TestSupport::WriteFile(config.m_ConfigFile, text));
            config.ReadSettings();
            ASSERT_TRUE(MakeMenu(2));
            ASSERT_TRUE(OpenEditor());
            m_File = text;
        }
        std::string Explanation(const char* key) { return NoBlanks(Menu::SettingHelpText(*FindSetting(key))); }
        void HoverWidget(const std::string& window, const std::string& label)
        {
            const Model::DrawnItem* item = Model::FindDrawnItem(window, label);
            ASSERT_NE(item, nullptr) << label;
            HoverAt(item->CentreX(), item->CentreY());
        }
        // The row's label: at the start of the window's content, on the
        // line of the row's widget.
        void HoverLabel(const std::string& window, const std::string& widget)
        {
            const Model::DrawnItem* item = Model::FindDrawnItem(window, widget);
            ASSERT_NE(item, nullptr) << widget;
            float x = 0.0f, y = 0.0f;
            ASSERT_TRUE(Model::WindowContentStart(window, x, y));
            HoverAt(x + 3.0f, item->y0 + 5.0f);
        }
        float Default(const char* key)
        {
            float value = 0.0f;
            EXPECT_TRUE(ParseFloatText(FindSettingDescription(key)->shippedDefault, value)) << key;
            return value;
        }
        std::string m_File;
    };
}

TEST_F(EditorRowHelpTest, ALabelOrAWidgetHeldUnderThePointerShowsItsExplanation)
{
    StartWith({{"bSmoothAnimationTransitions", "0"}});
    struct Case
    {
        const char* view;
        const char* window;
        const char* widget;  // its label or hidden id
        const char* key;
    };
    const Case cases[] = {
        {"Fixes", "[FIXES]", "##SwitchPOVDetectDistance", "fSwitchPOVDetectDistance"},
        {"Fixes", "[FIXES]", "SmoothAnimationTransitions", "bSmoothAnimationTransitions"},
        // Greyed while smooth transitions are off: explained all the same.
        {"Fixes", "[FIXES]", "##ControllerBuffer1st", "fControllerBuffer1st"},
        // Greyed for ever, and read by nothing.
        {"General", "[GENERAL]", "EnableBodyConsole", "bEnableBodyConsole"},
        {"Module Data", "[MODULE DATA]", "##MenuKey", "MenuKey"},
    };
    const char* open = nullptr;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.key);
        if (!open || std::string(open) != c.view)
        {
            for (const Menu::Panel& panel : Menu::Panels())
                menu->PanelFlag(panel.id) = false;
            ASSERT_TRUE(ChooseMenu("View", c.view));
            open = c.view;
        }
        HoverAt(900.0f, 900.0f);
        EXPECT_EQ(Model::DrawnGlyphs(kTooltip).glyphs, "") << "no tooltip away from the rows";
        HoverWidget(c.window, c.widget);
        const Model::DrawnText shown = Model::DrawnGlyphs(kTooltip);
        EXPECT_EQ(shown.glyphs, Explanation(c.key)) << "over the widget";
        EXPECT_GE(shown.lines, 3) << "the description wrapped, then its default";
        EXPECT_EQ(shown.minAlpha, 255u) << "not greyed with its row";
        HoverLabel(c.window, c.widget);
        EXPECT_EQ(Model::DrawnGlyphs(kTooltip).glyphs, Explanation(c.key)) << "over the label";
    }
    // What it says, for one of them.
    EXPECT_NE(Explanation("bEnableBodyConsole").find(NoBlanks("No effect in this version")), std::string::npos);
    EXPECT_NE(Explanation("fControllerBuffer1st").find(NoBlanks("Default: 0.25; useful range 0.01 to 0.5")),
              std::string::npos);
}

TEST_F(EditorRowHelpTest, ResetToDefaultFromARowsContextMenuGoesTheWayOfAnEdit)
{
    StartWith({{"fFOVFirstPerson", "120.0"}, {"bEnableFOVOverride", "0"}, {"bEnableBody", "0"},
               {"fBodyHeightOffset", "-30.0"}});
    EXPECT_FALSE(menu->TitleMarked()) << "the file's values, as read";

    // A greyed FOV slider (the override is off), right-clicked on its widget.
    ASSERT_TRUE(ChooseMenu("View", "FOV"));
    HoverWidget("[FOV]", "##FOVFirstPerson");
    RightClickHere();
    EXPECT_EQ(config.fFOVFirstPerson, 120.0f) << "the menu only opened";
    ASSERT_TRUE(ChoosePopupItem(kMenuReset));
    EXPECT_EQ(config.fFOVFirstPerson, Default("fFOVFirstPerson"));
    EXPECT_FALSE(config.bEnableFOVOverride) << "the row's own key only";
    EXPECT_TRUE(menu->TitleMarked());
    EXPECT_TRUE(config.m_UnsavedEdits);
    EXPECT_EQ(TestSupport::ReadFile(config.m_ConfigFile), m_File) << "nothing written before a save";

    // First Person Body, right-clicked on its label: the toggle's click
    // action comes with it, as when it is clicked.
    menu->PanelFlag(Menu::PanelId::FOV) = false;
    ASSERT_TRUE(ChooseMenu("View", "General"));
    HoverLabel("[GENERAL]", "EnableBody");
    RightClickHere();
    ASSERT_TRUE(ChoosePopupItem(kMenuReset));
    EXPECT_TRUE(config.bEnableBody);
    EXPECT_EQ(requests.body, 1);
    // A value at its default already: nothing changes, nothing is asked.
    HoverLabel("[GENERAL]", "EnableBody");
    RightClickHere();
    ASSERT_TRUE(ChoosePopupItem(kMenuReset));
    EXPECT_EQ(requests.body, 1);
    EXPECT_EQ(config.fBodyHeightOffset, -30.0f);

    // The save writes the defaults; the mark goes.
    Press({Menu::kKeyControl, Menu::kKeyS});
    ASSERT_TRUE(FinishFileWork());
    Frame();
    EXPECT_FALSE(menu->TitleMarked());
    IniDocument saved;
    ASSERT_TRUE(LoadIniDocument(config.m_ConfigFile, saved));
    EXPECT_EQ(saved.get("FOV").get("fFOVFirstPerson"), FormatFloatText(Default("fFOVFirstPerson")));
    EXPECT_EQ(saved.get("GENERAL").get("bEnableBody"), "1");
    EXPECT_EQ(saved.get("GENERAL").get("fBodyHeightOffset"), "-30.000000");
}

TEST_F(EditorRowHelpTest, APanelsDefaultsAsksThenResetsThatPanelOnly)
{
    StartWith({{"fFOVFirstPerson", "120.0"}, {"fFOVDragon", "50.0"}, {"fFOVFirstPersonHands", "70.0"},
               {"bEnableFOVOverride", "0"}, {"fCameraPosY", "7.0"}});
    ASSERT_TRUE(ChooseMenu("View", "FOV"));
    const std::string question = "Reset [FOV] to Defaults?";

    ASSERT_TRUE(Click("[FOV]", "Defaults"));
    Frames(2);
    ASSERT_NE(Model::FindDrawnItem(question, "Reset"), nullptr) << "it asks first";
    EXPECT_EQ(config.fFOVDragon, 50.0f);
    ASSERT_TRUE(Click(question, "Cancel"));
    Frames(2);
    EXPECT_EQ(Model::FindDrawnItem(question, "Reset"), nullptr);
    EXPECT_EQ(config.fFOVDragon, 50.0f) << "Cancel changes nothing";
    EXPECT_FALSE(menu->TitleMarked());

    ASSERT_TRUE(Click("[FOV]", "Defaults"));
    Frames(2);
    ASSERT_TRUE(Click(question, "Reset"));
    Frames(2);
    for (const SettingInfo& info : kCameraSettings)
        if (std::string(info.section) == "FOV")
            EXPECT_EQ(SettingText(config, info), SettingText(ShippedDefaultRecord(), info)) << info.key;
    EXPECT_EQ(config.fCameraPosY, 7.0f) << "another panel's key is left alone";
    EXPECT_TRUE(menu->TitleMarked());
    EXPECT_EQ(TestSupport::ReadFile(config.m_ConfigFile), m_File) << "nothing written before a save";

    // Module Data, which the editor never saves: no Defaults, no row menu.
    menu->PanelFlag(Menu::PanelId::FOV) = false;
    ASSERT_TRUE(ChooseMenu("View", "Module Data"));
    EXPECT_NE(Model::FindDrawnItem("[MODULE DATA]", "Close"), nullptr);
    EXPECT_EQ(Model::FindDrawnItem("[MODULE DATA]", "Defaults"), nullptr);
    HoverWidget("[MODULE DATA]", "##MenuKey");
    RightClickHere();
    EXPECT_FALSE(ChoosePopupItem(kMenuReset));
}
