// The menu's font at the edges of MenuFontSize and of the device: the atlas
// is built in Load, before the renderer makes its texture, at a size within
// the floor and the ceiling, and its sides never pass the device's limit.
// "UIMenu Loaded." is written only when the whole menu has loaded.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <imgui.h>

#include "HeadlessMenuScene.h"
#include "TestSupport.h"
#include "base/Log.h"
#include "editor/MenuStyle.h"

namespace
{
    class EditorMenuFontTest : public ::testing::Test, protected Model::HeadlessMenuScene
    {
    protected:
        bool Logged(const std::string& line)
        {
            for (const std::string& l : LogLines())
                if (l == line)
                    return true;
            return false;
        }
        // Load with the built-in font at `size`; the atlas's sides and the
        // font's size after one frame.
        void LoadAt(float size)
        {
            config.MenuFont.clear();
            config.MenuFontSize = size;
            ASSERT_TRUE(MakeMenu(2));
            const ImGuiIO& io = ImGui::GetIO();
            ASSERT_TRUE(io.Fonts->IsBuilt()) << "built in Load";
            width = io.Fonts->TexWidth;
            height = io.Fonts->TexHeight;
            Frame();
            used = ImGui::GetFont()->FontSize;
        }
        int width = 0, height = 0;
        float used = 0.0f;
    };
}

TEST_F(EditorMenuFontTest, SizesPastTheCeilingOrNotANumberAreHeldToASafeSize)
{
    struct Case
    {
        float configured, used;
        const char* line; // nullptr: no line
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {18.0f, 18.0f, nullptr},
        {5.0f, 10.0f, nullptr},
        {400.0f, 400.0f, nullptr},
        {700.0f, 400.0f, "[T]   MenuFontSize:\t\t\t700.0 is above 400.0, 400.0 used"},
        {5000.0f, 400.0f, "[T]   MenuFontSize:\t\t\t5000.0 is above 400.0, 400.0 used"},
        {std::nanf(""), 18.0f, "[T]   MenuFontSize:\t\t\tnan is not a size, 18.0 used"},
        {inf, 18.0f, "[T]   MenuFontSize:\t\t\tinf is not a size, 18.0 used"},
        {-inf, 18.0f, "[T]   MenuFontSize:\t\t\t-inf is not a size, 18.0 used"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.configured);
        LoadAt(c.configured);
        EXPECT_FLOAT_EQ(used, c.used);
        // The ceiling fits a device of feature level 10.0.
        EXPECT_LE(width, 8192);
        EXPECT_LE(height, 8192);
        if (c.line)
            EXPECT_TRUE(Logged(c.line));
        menu.reset();
    }
    EXPECT_EQ(Menu::kMenuFontSizeCeiling, 400.0f);
}

TEST_F(EditorMenuFontTest, AnAtlasLargerThanTheDeviceTakesIsMadeAgainSmaller)
{
    state.maxTextureSize = 1024; // the built-in font at 100: 1024 x 2048
    LoadAt(100.0f);
    EXPECT_LE(width, 1024);
    EXPECT_LE(height, 1024);
    EXPECT_LT(used, 100.0f);
    EXPECT_GE(used, Menu::kMenuFontSizeFloor);
    char line[160];
    std::snprintf(line, sizeof line,
                  "[T]   fontSize:\t\t\t\t%.1f used, the font's atlas at 100.0 is larger than the device's 1024",
                  static_cast<double>(used));
    EXPECT_TRUE(Logged(line));
    EXPECT_EQ(state.backendInits, 1);
}

TEST_F(EditorMenuFontTest, LoadedIsWrittenOnlyWhenEverythingLoaded)
{
    const auto loadedLines = [&] {
        int n = 0;
        for (const std::string& line : LogLines())
            n += line == "[T] UIMenu Loaded.";
        return n;
    };
    // The back ends fail: the log never says Loaded.
    state.failInit = true;
    EXPECT_FALSE(MakeMenu(2));
    EXPECT_EQ(loadedLines(), 0);
    menu.reset();

    // No atlas fits the device even at the floor: no back end is made.
    state.failInit = false;
    state.maxTextureSize = 64;
    EXPECT_FALSE(MakeMenu(2));
    EXPECT_EQ(state.backendInits, 1) << "only the first attempt reached the back ends";
    EXPECT_EQ(loadedLines(), 0);
    menu.reset();

    state.maxTextureSize = 16384;
    EXPECT_TRUE(MakeMenu(2));
    EXPECT_EQ(loadedLines(), 1);
}
