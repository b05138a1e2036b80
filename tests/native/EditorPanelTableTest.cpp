// The editor's panel table against the settings table: every setting has
// exactly one widget, in the panel of its section, of the kind its type
// needs, and the rules that grey a cell name a flag drawn before it.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

#include "config/ConfigSystem.h"
#include "editor/PanelTable.h"

namespace
{
    // Maps a setting's type to the widget kind its cell must have. Camera keys are held to it as
    // it stands. For module keys the test replaces the Float answer, because there a number box is
    // expected instead of a slider.
    Menu::Widget WidgetFor(SettingType type)
    {
        switch (type)
        {
        case SettingType::Flag: return Menu::Widget::Toggle;
        case SettingType::Float: return Menu::Widget::Slider;
        case SettingType::Text: return Menu::Widget::TextInput;
        case SettingType::Int: return Menu::Widget::IntInput;
        case SettingType::HexInt: return Menu::Widget::HexText;
        }
        // Reached only by a value outside the listed enumerators. Without a default case,
        // compilers that check enum switches can warn when a new type is not handled here.
        return Menu::Widget::Toggle;
    }
}

TEST(EditorPanelTableTest, EveryCameraKeyHasOneWidgetInItsSectionsPanel)
{
    // Counts cells per key over both columns of all panels, so a key placed twice reads 2 and
    // fails the check for exactly one.
    std::map<std::string, int> widgets;
    std::map<std::string, std::string> sectionOf;
    for (const Menu::Panel& panel : Menu::Panels())
        for (std::size_t i = 0; i < panel.rowCount; ++i)
            for (const Menu::Cell* cell : {&panel.rows[i].left, &panel.rows[i].right})
                if (cell->key)
                {
                    ++widgets[cell->key];
                    // A later cell with the same key overwrites the section, but the count above
                    // already catches such a duplicate.
                    sectionOf[cell->key] = panel.section;
                }

    for (const SettingInfo& info : kCameraSettings)
    {
        // Indexing the map creates an entry of 0 for a key without a cell, so a missing widget
        // shows as 0 against 1.
        EXPECT_EQ(widgets[info.key], 1) << info.key;
        EXPECT_EQ(sectionOf[info.key], info.section) << info.key;
        const Menu::Cell* cell = Menu::FindCell(info.key);
        ASSERT_NE(cell, nullptr) << info.key;
        EXPECT_EQ(cell->widget, WidgetFor(info.type)) << info.key;
        if (cell->widget == Menu::Widget::Slider)
        {
            EXPECT_LT(cell->min, cell->max) << info.key;
            EXPECT_NE(cell->format, nullptr) << info.key;
        }
    }
    // The module keys the panel shows (CheckCompatibility has no row).
    for (const SettingInfo& info : kModuleSettings)
    {
        // FindCell reports the owning panel through its second argument. It is read only after the
        // cell is known to be found.
        const Menu::Panel* panel = nullptr;
        const Menu::Cell* cell = Menu::FindCell(info.key, &panel);
        if (std::strcmp(info.key, "CheckCompatibility") == 0)
        {
            EXPECT_EQ(cell, nullptr);
            continue;
        }
        ASSERT_NE(cell, nullptr) << info.key;
        EXPECT_EQ(panel->id, Menu::PanelId::ModuleData);
        // A Float module key has no slider and so no range: the module panel uses a number box for
        // it.
        const Menu::Widget expected =
            info.type == SettingType::Float ? Menu::Widget::FloatInput : WidgetFor(info.type);
        EXPECT_EQ(cell->widget, expected) << info.key;
    }
    // The check in the other direction: a cell whose key belongs to no setting would raise the
    // size above the sum. The 1 taken off is CheckCompatibility, which has no cell.
    EXPECT_EQ(widgets.size(), kCameraSettingCount + kModuleSettingCount - 1);
}

TEST(EditorPanelTableTest, GreyingFlagsAreDrawnBeforeTheCellsTheyGrey)
{
    for (const Menu::Panel& panel : Menu::Panels())
    {
        // Starts empty for each panel and fills in drawing order, left cell before right. A flag
        // may therefore grey its right-hand neighbour, but not a cell of another panel.
        std::set<std::string> drawn;
        for (std::size_t i = 0; i < panel.rowCount; ++i)
            for (const Menu::Cell* cell : {&panel.rows[i].left, &panel.rows[i].right})
            {
                if (!cell->key)
                    continue;
                if (cell->enabledBy)
                {
                    EXPECT_TRUE(drawn.count(cell->enabledBy)) << panel.title << " " << cell->key;
                    const Menu::Cell* flag = Menu::FindCell(cell->enabledBy);
                    ASSERT_NE(flag, nullptr);
                    EXPECT_EQ(flag->widget, Menu::Widget::Toggle);
                }
                // Added only after the check, so a cell that names itself as its flag fails.
                drawn.insert(cell->key);
            }
        // Panels declared with two columns must keep every right cell empty.
        if (panel.columns == 2)
            for (std::size_t i = 0; i < panel.rowCount; ++i)
                EXPECT_EQ(panel.rows[i].right.key, nullptr) << panel.title;
    }
}

TEST(EditorPanelTableTest, RangesOfTheSliders)
{
    struct Case
    {
        const char* key;
        bool slider;
        float min, max;
    };
    // The last three rows must give no range: a toggle, a module key shown in a number box, and a
    // key that does not exist.
    const Case cases[] = {
        {"fBodyHeightOffset", true, -500.0f, 500.0f}, {"fFOVFirstPerson", true, 1.0f, 165.0f},
        {"fNearDistancePitchThreshold", true, -90.0f, 0.0f}, {"fNearDistanceSitting", true, 1.0f, 50.0f},
        {"fSwitchPOVDetectDistance", true, 0.01f, 0.2f}, {"fHeadBobRotationRun", true, 0.0f, 1.0f},
        {"fScriptedRestrictPitch", true, 0.0f, 180.0f}, {"bEnableBody", false, 0, 0},
        {"MenuFontSize", false, 0, 0}, {"NoSuchKey", false, 0, 0},
    };
    for (const Case& c : cases)
    {
        // No row has 7 as a limit, so a call that returns true without writing both values is
        // caught below.
        float min = 7.0f, max = 7.0f;
        EXPECT_EQ(Menu::EditorRange(c.key, min, max), c.slider) << c.key;
        if (c.slider)
        {
            EXPECT_FLOAT_EQ(min, c.min) << c.key;
            EXPECT_FLOAT_EQ(max, c.max) << c.key;
        }
    }
}
