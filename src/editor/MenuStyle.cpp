/*
 * Puts the editor's theme into an ImGui style and builds the menu's font atlas at a size the
 * device can take. BuildMenuFont leads the font work: it bounds the configured size with
 * MenuFontSizeUsed, has LoadMenuFont add one font, builds the atlas, and starts over with a
 * smaller font while a side is too long. The font functions work on the current ImGui context's
 * IO, so a context must exist before they are called.
 */
#include "editor/MenuStyle.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/Log.h"
#include "config/ConfigSystem.h"
#include "config/SettingDescriptions.h"
#include "editor/MenuSeams.h"

namespace Menu
{
    // Only the fields named here are written, so the dark style has to be in `style` already;
    // setting it afterwards would overwrite these colours.
    void MenuStyle::Apply(ImGuiStyle& style) const
    {
        style.WindowTitleAlign = windowTitleAlign;
        style.FramePadding = framePadding;
        style.GrabRounding = grabRounding;

        ImVec4* c = style.Colors;
        c[ImGuiCol_WindowBg] = windowBg;
        c[ImGuiCol_FrameBg] = frameBg;
        c[ImGuiCol_FrameBgHovered] = frameBgHovered;
        c[ImGuiCol_FrameBgActive] = frameBgActive;
        c[ImGuiCol_TitleBg] = c[ImGuiCol_TitleBgActive] = c[ImGuiCol_TitleBgCollapsed] = titleBg;
        c[ImGuiCol_Button] = button;
        c[ImGuiCol_ButtonHovered] = buttonHovered;
        c[ImGuiCol_ButtonActive] = buttonActive;
        c[ImGuiCol_Header] = header;
        c[ImGuiCol_HeaderHovered] = headerHovered;
        c[ImGuiCol_HeaderActive] = headerActive;
        c[ImGuiCol_ResizeGrip] = resizeGrip;
        c[ImGuiCol_ResizeGripHovered] = resizeGripHovered;
        c[ImGuiCol_ResizeGripActive] = resizeGripActive;
        c[ImGuiCol_Tab] = tab;
        c[ImGuiCol_TabHovered] = tabHovered;
        c[ImGuiCol_TabActive] = tabActive;
        c[ImGuiCol_TabUnfocused] = tabUnfocused;
        c[ImGuiCol_TabUnfocusedActive] = tabUnfocusedActive;
    }

    float MenuFontSizeUsed(float configured)
    {
        // Not a number passes every comparison as false: asked first.
        if (!std::isfinite(configured))
        {
            // A value that is not finite is replaced, not clamped: positive infinity gives the
            // shipped size and not the ceiling.
            const float shipped = ShippedDefaultRecord().MenuFontSize;
            LogLine("   MenuFontSize:\t\t\t%s is not a size, %.1f used", std::isnan(configured) ? "nan" : configured < 0.0f ? "-inf" : "inf",
                    static_cast<double>(shipped));
            return shipped;
        }
        // Raised without a line in the log: 6 gives 10.
        if (configured < kMenuFontSizeFloor)
            return kMenuFontSizeFloor;
        if (configured > kMenuFontSizeCeiling)
        {
            LogLine("   MenuFontSize:\t\t\t%.1f is above %.1f, %.1f used", static_cast<double>(configured),
                    static_cast<double>(kMenuFontSizeCeiling), static_cast<double>(kMenuFontSizeCeiling));
            return kMenuFontSizeCeiling;
        }
        return configured;
    }

    // Each path ends with one font added and io.FontDefault set to it. BuildMenuFont relies on
    // that after it has cleared the atlas.
    void LoadMenuFont(const ConfigSystem& config, MenuPlatform& platform, float size, bool quiet)
    {
        ImGuiIO& io = ImGui::GetIO();
        // Without a font file of its own the editor keeps the library's
        // built-in font, at the same size, so that it reads alike at 1080p
        // and 4K (no line is written for it).
        const auto builtIn = [&] {
            ImFontConfig font;
            font.SizePixels = size;
            io.FontDefault = io.Fonts->AddFontDefault(&font);
        };
        if (config.MenuFont.empty())
            return builtIn();

        // m_ConfigPath is joined as it stands, so it has to end in a separator; the Windows folder
        // comes without one and gets it below.
        std::string path = config.m_ConfigPath + "Fonts\\" + config.MenuFont;
        if (!platform.FileExists(path))
        {
            const std::string windows = platform.WindowsFolder();
            if (windows.empty())
                return builtIn();
            path = windows + "\\Fonts\\" + config.MenuFont;
            if (!platform.FileExists(path))
                return builtIn();
        }
        if (!quiet)
        {
            LogLine("   customFont:\t\t\t%s", path.c_str());
            LogLine("   fontSize:\t\t\t\t%.1f", static_cast<double>(size));
        }
        // A file that exists may still not load as a font: a null result ends in the built-in font
        // too.
        if (ImFont* font = io.Fonts->AddFontFromFileTTF(path.c_str(), size))
            io.FontDefault = font;
        else
            builtIn();
    }

    bool BuildMenuFont(const ConfigSystem& config, MenuPlatform& platform, int maxTexture)
    {
        ImGuiIO& io = ImGui::GetIO();
        const float configured = MenuFontSizeUsed(config.MenuFontSize);
        float size = configured;
        LoadMenuFont(config, platform, size);
        for (;;)
        {
            // TexWidth and TexHeight are known only once the atlas is built, so each size has to
            // be built before it can be judged.
            if (!io.Fonts->Build())
            {
                LogLine("   fontAtlas:\t\t\tnot built at %.1f", static_cast<double>(size));
                return false;
            }
            if (io.Fonts->TexWidth <= maxTexture && io.Fonts->TexHeight <= maxTexture)
                break;
            // The floor is the last size tried, which ends the loop: above it each step is
            // strictly smaller. 400 goes to 300, 225, 168 and so on; 11 would give 8 and is raised
            // to 10.
            if (size <= kMenuFontSizeFloor)
            {
                LogLine("   fontAtlas:\t\t\t%ix%i at %.1f, larger than the device's %i", io.Fonts->TexWidth,
                        io.Fonts->TexHeight, static_cast<double>(size), maxTexture);
                return false;
            }
            // The atlas's area goes with the square of the size: a quarter
            // smaller halves it, about one texture size down a step.
            size = std::max(kMenuFontSizeFloor, std::floor(size * 0.75f));
            // Without this the larger font would stay in the atlas beside the new one. It also
            // frees the font io.FontDefault points to, which the load below sets again.
            io.Fonts->Clear();
            LoadMenuFont(config, platform, size, true);
        }
        // The first load logged the configured size, so a smaller one in use needs its own line.
        if (size != configured)
            LogLine("   fontSize:\t\t\t\t%.1f used, the font's atlas at %.1f is larger than the device's %i",
                    static_cast<double>(size), static_cast<double>(configured), maxTexture);
        return true;
    }
}
