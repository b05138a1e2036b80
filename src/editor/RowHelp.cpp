/*
 * Draws hover help, a right-click reset menu and a confirmed panel-wide reset with ImGui, called
 * again for each frame. The right-click that RowItemHelp reports comes back as `open` to
 * RowContextMenu; from then on ImGui itself keeps the popup open between frames. Both resets go
 * through SettingReset's functions and change the config in memory.
 */
#include "editor/RowHelp.h"

#include <string>

#include <imgui.h>

#include "editor/SettingHelp.h"
#include "editor/SettingReset.h"

namespace Menu
{
    namespace
    {
        constexpr const char* kRowMenu = "##RowMenu";
        // The tooltip's lines are wrapped at this many font heights.
        constexpr float kTooltipWidth = 28.0f;
    }

    bool RowItemHelp(const SettingInfo& info)
    {
        // ImGui answers for the item submitted last, so no other item may come between the label
        // or widget and this call. Without the flag a disabled row would show no tooltip.
        if (!ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
            return false;
        const std::string text = SettingHelpText(info);
        // Inside a greyed row the tooltip is drawn at full strength all the same.
        ImGui::PushStyleVar(ImGuiStyleVar_Alpha, 1.0f);
        ImGui::BeginTooltip();
        ImGui::PushTextWrapPos(ImGui::GetFontSize() * kTooltipWidth);
        ImGui::TextUnformatted(text.c_str(), text.c_str() + text.size());
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
        ImGui::PopStyleVar();
        return ImGui::IsMouseReleased(ImGuiMouseButton_Right);
    }

    void RowContextMenu(bool open, const SettingInfo& info, ConfigSystem& config, ControllerRequests& controller)
    {
        // The id is hashed with the id stack, so one constant gives each row its own menu, as long
        // as both popup calls run under the same row id.
        if (open)
            ImGui::OpenPopup(kRowMenu);
        if (!ImGui::BeginPopup(kRowMenu))
            return;
        if (ImGui::MenuItem("Reset to Default"))
            ResetToDefault(config, info, controller);
        ImGui::EndPopup();
    }

    void PanelDefaultsButton(const Panel& panel, ConfigSystem& config, ControllerRequests& controller)
    {
        // The text doubles as the popup's id: OpenPopup and BeginPopupModal must get the same
        // string.
        const std::string question = std::string("Reset ") + panel.title + " to Defaults?";
        ImGui::SameLine();
        if (ImGui::Button("Defaults"))
            ImGui::OpenPopup(question.c_str());
        const ImGuiIO& io = ImGui::GetIO();
        // The half pivot centres the window: 960, 540 on a 1920 by 1080 display.
        ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Appearing,
                                ImVec2(0.5f, 0.5f));
        if (!ImGui::BeginPopupModal(question.c_str(), nullptr,
                                    ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings))
            return;
        ImGui::Text("Every setting of %s goes back to the value it ships with.", panel.title);
        ImGui::TextUnformatted("The file keeps its values until you save (Ctrl+S).");
        if (ImGui::Button("Reset"))
        {
            ResetPanelToDefaults(panel, config, controller);
            ImGui::CloseCurrentPopup();
        }
        ImGui::SameLine();
        if (ImGui::Button("Cancel"))
            ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
}
