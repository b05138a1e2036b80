#include "editor/MenuStyle.h"

#include <string>

#include "base/Log.h"
#include "config/ConfigSystem.h"
#include "editor/MenuSeams.h"

namespace Menu
{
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

    void LoadMenuFont(const ConfigSystem& config, MenuPlatform& platform)
    {
        const float size = config.MenuFontSize < 10.0f ? 10.0f : config.MenuFontSize;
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
        LogLine("   customFont:\t\t\t%s", path.c_str());
        LogLine("   fontSize:\t\t\t\t%.1f", static_cast<double>(size));
        if (ImFont* font = io.Fonts->AddFontFromFileTTF(path.c_str(), size))
            io.FontDefault = font;
        else
            builtIn();
    }
}
