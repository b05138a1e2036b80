// The editor's look: its theme over the library's dark style, and its font.
#pragma once

#include <imgui.h>

class ConfigSystem;

namespace Menu
{
    class MenuPlatform;

    // What the theme changes in the library's dark style: three measures and
    // the colours below, each with its value; every other colour stays dark.
    struct MenuStyle
    {
        ImVec2 windowTitleAlign{0.5f, 0.5f};
        ImVec2 framePadding{4.0f, 4.0f};
        float grabRounding = 12.0f;

        ImVec4 windowBg{0.118f, 0.118f, 0.118f, 0.784f};
        ImVec4 frameBg{0.2f, 0.2f, 0.2f, 1.0f};
        ImVec4 frameBgHovered{0.3f, 0.3f, 0.3f, 1.0f};
        ImVec4 frameBgActive{0.15f, 0.15f, 0.15f, 1.0f};
        ImVec4 titleBg{0.15f, 0.15f, 0.15f, 1.0f}; // active and collapsed alike
        ImVec4 button{0.2f, 0.2f, 0.2f, 1.0f};
        ImVec4 buttonHovered{0.3f, 0.3f, 0.3f, 1.0f};
        ImVec4 buttonActive{0.15f, 0.15f, 0.15f, 1.0f};
        ImVec4 header{0.2f, 0.2f, 0.2f, 1.0f};
        ImVec4 headerHovered{0.3f, 0.3f, 0.3f, 1.0f};
        ImVec4 headerActive{0.15f, 0.15f, 0.15f, 1.0f};
        ImVec4 resizeGrip{0.2f, 0.2f, 0.2f, 0.5f};
        ImVec4 resizeGripHovered{0.3f, 0.3f, 0.3f, 0.75f};
        ImVec4 resizeGripActive{0.15f, 0.15f, 0.15f, 1.0f};
        ImVec4 tab{0.15f, 0.15f, 0.15f, 1.0f};
        ImVec4 tabHovered{0.38f, 0.38f, 0.38f, 1.0f};
        ImVec4 tabActive{0.28f, 0.28f, 0.28f, 1.0f};
        ImVec4 tabUnfocused{0.15f, 0.15f, 0.15f, 1.0f};
        ImVec4 tabUnfocusedActive{0.2f, 0.2f, 0.2f, 1.0f};

        // Writes the measures and colours into `style`.
        void Apply(ImGuiStyle& style) const;
    };

    // MenuFontSize's bounds. The ceiling keeps the library's built-in font's
    // atlas within 8192 pixels a side, the largest texture a device of
    // feature level 10.0 takes (400: 4096 x 8192; 460: 4096 x 16384).
    constexpr float kMenuFontSizeFloor = 10.0f;
    constexpr float kMenuFontSizeCeiling = 400.0f;

    // The size the menu's font is made at: MenuFontSize raised to the floor,
    // lowered to the ceiling (with a line), its shipped default for a value
    // that is not a number or infinite (with a line).
    float MenuFontSizeUsed(float configured);

    // The menu's font at `size`: MenuFont from the settings folder's Fonts,
    // else from the Windows folder's, else the library's built-in font at
    // that size (which writes no line). `quiet` leaves out the font file's
    // two lines (a font made again at another size).
    void LoadMenuFont(const ConfigSystem& config, MenuPlatform& platform, float size, bool quiet = false);

    // The font atlas built in full before any renderer makes its texture,
    // and its sides held to `maxTexture` pixels: a font that makes it larger
    // is made again at smaller sizes (down to the floor) until it fits, with
    // a line naming the size used. False when even the floor does not fit, or
    // the atlas cannot be built at all.
    bool BuildMenuFont(const ConfigSystem& config, MenuPlatform& platform, int maxTexture);
}
