/*
 * Draws one settings panel as an ImGui window, from the rows and cells of the panel table.
 * DrawPanel walks the rows, DrawCell lays out a label and its widget with help and reset menu, and
 * DrawWidget moves the value between the widget and the setting's field. Values are read from the
 * configuration each frame and written back when a widget reports a change, so the panels keep no
 * copy of their own. The fields are shared with the game's main thread and are therefore reached
 * through Load and Store.
 */
#include "editor/Panels.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "config/ConfigSystem.h"
#include "config/SettingLookup.h"
#include "editor/MenuSeams.h"
#include "editor/RowHelp.h"
#include "editor/SettingReset.h"

namespace Menu
{
    namespace
    {
        // What a cell needs each frame, worked out once: its setting and its
        // widget id.
        struct Binding
        {
            const SettingInfo* setting = nullptr;
            std::string id;
        };

        // ImGui shows no text after "##", so these ids name the widget without drawing a second
        // label beside it. The toggle needs no "##", because its invisible button draws no text. A
        // slider key "fExample" gives "##Example", a toggle key "bExample" gives "Example"; the
        // other widgets keep the whole key.
        std::string WidgetId(const Cell& cell)
        {
            const char* key = cell.key;
            switch (cell.widget)
            {
            case Widget::Toggle:
                return key[0] == 'b' ? key + 1 : key;
            case Widget::Slider:
                return std::string("##") + (key[0] == 'f' ? key + 1 : key);
            default:
                return std::string("##") + key;
            }
        }

        // The map is keyed by the cell's address, so `cell` must be the one inside Panels(), not a
        // copy, and must have a key; for anything else at() throws.
        const Binding& BindingOf(const Cell& cell)
        {
            // Built at the first call and constant afterwards, so the references handed out and
            // the id strings in them stay valid.
            static const std::unordered_map<const Cell*, Binding> bindings = [] {
                std::unordered_map<const Cell*, Binding> map;
                for (const Panel& panel : Panels())
                    for (std::size_t i = 0; i < panel.rowCount; ++i)
                        for (const Cell* c : {&panel.rows[i].left, &panel.rows[i].right})
                            if (c->key)
                                map[c] = Binding{FindSetting(c->key), WidgetId(*c)};
                return map;
            }();
            return bindings.at(&cell);
        }

        // The settings are read by the game's main thread while the editor
        // writes them: each field is stored whole.
        template <typename T>
        T Load(void* field)
        {
            // T has to be the field's real type, since the pointer carries none. Relaxed order
            // keeps one field from being read half written, but promises nothing about the order
            // in which two fields are seen.
            return std::atomic_ref<T>(*static_cast<T*>(field)).load(std::memory_order_relaxed);
        }
        template <typename T>
        void Store(void* field, T value)
        {
            std::atomic_ref<T>(*static_cast<T*>(field)).store(value, std::memory_order_relaxed);
        }

        // A key that names no setting counts as false, so a cell enabled by it is greyed.
        bool FlagSet(ConfigSystem& config, const char* key)
        {
            const SettingInfo* info = FindSetting(key);
            return info && Load<bool>(info->field(config));
        }

        void DrawWidget(const Cell& cell, const Panel& panel, ConfigSystem& config, ControllerRequests& controller)
        {
            const Binding& binding = BindingOf(cell);
            // A key without a setting leaves the widget's column empty; the label is still drawn.
            if (!binding.setting)
                return;
            void* field = binding.setting->field(config);
            const char* id = binding.id.c_str();
            const bool valueWidget = cell.widget != Widget::Toggle;
            // The same condition guards the pop at the end, so that ImGui's width stack stays
            // balanced.
            if (valueWidget && panel.itemWidth > 0.0f)
                ImGui::PushItemWidth(panel.itemWidth);

            switch (cell.widget)
            {
            case Widget::Toggle:
            {
                bool value = Load<bool>(field);
                if (ToggleSwitch(id, &value))
                {
                    // The new value is in the field before the configuration is told and the
                    // controller is asked to act on it.
                    Store<bool>(field, value);
                    config.NoteCameraSettingsWritten();
                    RunClickAction(cell.action, controller);
                }
                break;
            }
            case Widget::Slider:
            {
                float value = Load<float>(field);
                ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 12.0f);
                if (ImGui::SliderFloat(id, &value, cell.min, cell.max, cell.format, ImGuiSliderFlags_AlwaysClamp))
                {
                    Store<float>(field, value);
                    config.NoteCameraSettingsWritten();
                }
                ImGui::PopStyleVar();
                break;
            }
            case Widget::TextInput:
                // Start-up values only (the panel is greyed): the text the
                // main thread may read is never written from here.
                ImGui::InputText(id, static_cast<std::string*>(field), ImGuiInputTextFlags_ReadOnly);
                break;
            case Widget::IntInput:
            {
                int value = Load<std::int32_t>(field);
                if (ImGui::InputInt(id, &value, 1, 100))
                    Store<std::int32_t>(field, value);
                break;
            }
            case Widget::FloatInput:
            {
                float value = Load<float>(field);
                if (ImGui::InputFloat(id, &value, 8.0f, 48.0f, cell.format))
                    Store<float>(field, value);
                break;
            }
            case Widget::HexText:
            {
                // Formatted each frame; what is typed is never written back.
                char text[16] = {};
                // At most 15 characters are copied into the zeroed buffer, so it stays terminated;
                // "0x" and eight digits need only 10.
                const std::string shown = FormatMenuKey(Load<std::int32_t>(field));
                shown.copy(text, sizeof text - 1);
                ImGui::InputText(id, text, sizeof text);
                break;
            }
            }

            if (valueWidget && panel.itemWidth > 0.0f)
                ImGui::PopItemWidth();
        }

        void DrawCell(const Cell& cell, const Panel& panel, ConfigSystem& config, ControllerRequests& controller)
        {
            const Binding& binding = BindingOf(cell);
            // Everything the row submits gets ids under its setting's key, so that rows do not
            // share the ids of their help and menus.
            if (binding.setting)
                ImGui::PushID(binding.setting->key);
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(cell.label);
            // RowItemHelp is given the setting but no item, so it is called straight after the
            // label and again straight after the widget. Either one can ask for the row's menu.
            bool menu = binding.setting && RowItemHelp(*binding.setting);
            ImGui::TableNextColumn();
            // Decided now, after the flag's own toggle (drawn before) has run
            // this frame; each begin has its end right here.
            const bool disabled = cell.alwaysDisabled || (cell.enabledBy && !FlagSet(config, cell.enabledBy));
            if (disabled)
                ImGui::BeginDisabled();
            DrawWidget(cell, panel, config, controller);
            if (binding.setting && RowItemHelp(*binding.setting))
                menu = true;
            if (disabled)
                ImGui::EndDisabled();
            if (binding.setting)
            {
                // Comes after EndDisabled, so that a cell greyed by its own flag does not grey its
                // menu as well.
                if (PanelResettable(panel))
                    RowContextMenu(menu, *binding.setting, config, controller);
                ImGui::PopID();
            }
        }
    }

    bool ToggleSwitch(const char* id, bool* flag)
    {
        // Taken before the button is submitted, which moves the cursor on.
        const ImVec2 p = ImGui::GetCursorScreenPos();
        ImDrawList* drawList = ImGui::GetWindowDrawList();
        const float h = ImGui::GetFrameHeight();
        const float w = h * 1.75f;
        const float r = h * 0.5f;

        const bool clicked = ImGui::InvisibleButton(id, ImVec2(w, h));
        if (clicked)
            *flag = !*flag;
        ImGuiContext& g = *GImGui;
        IMGUI_TEST_ENGINE_ITEM_INFO(ImGui::GetItemID(), id, g.LastItemData.StatusFlags);

        float t = *flag ? 1.0f : 0.0f;
        // The timer runs in seconds from the press, and only the item last active slides; the
        // others rest at 0 or 1. After 0.04 s `slide` is 0.5, after 0.08 s it stays at 1, and
        // switching off runs the same way backwards.
        if (g.LastActiveId == ImGui::GetItemID())
        {
            const float slide = ImSaturate(g.LastActiveIdTimer / 0.08f);
            t = *flag ? slide : 1.0f - slide;
        }
        const ImVec4 colour = ImGui::IsItemHovered()
                                  ? ImLerp(ImVec4(0.78f, 0.78f, 0.78f, 1.0f), ImVec4(0.34f, 0.67f, 0.98f, 1.0f), t)
                                  : ImLerp(ImVec4(0.85f, 0.85f, 0.85f, 1.0f), ImVec4(0.26f, 0.59f, 0.98f, 1.0f), t);
        drawList->AddRectFilled(p, ImVec2(p.x + w, p.y + h - 4.0f), ImGui::GetColorU32(colour), r);
        // With a frame height of 20 the track is 35 wide and 16 high, and the knob's centre goes
        // from 10 to 25 across at 8 down, the track's middle.
        drawList->AddCircleFilled(ImVec2(p.x + r + t * (w - h), p.y + r - 2.0f), r - 0.5f, IM_COL32(255, 255, 255, 255));
        return clicked;
    }

    void DrawPanel(const Panel& panel, bool& open, ConfigSystem& config, ControllerRequests& controller)
    {
        if (!open)
            return;
        if (ImGui::Begin(panel.title, &open, ImGuiWindowFlags_NoCollapse))
        {
            if (ImGui::BeginTable(panel.tableId, panel.columns, ImGuiTableFlags_SizingFixedFit, ImVec2(0.0f, 0.0f),
                                  0.0f))
            {
                // Opened and closed inside the table, so the "Close" button below still works on a
                // greyed panel.
                if (panel.tableDisabled)
                    ImGui::BeginDisabled();
                for (std::size_t i = 0; i < panel.rowCount; ++i)
                {
                    const Row& row = panel.rows[i];
                    ImGui::TableNextRow();
                    // The left cell is drawn without a check, so each row needs a key there; a
                    // right cell without one is skipped.
                    DrawCell(row.left, panel, config, controller);
                    if (row.right.key)
                        DrawCell(row.right, panel, config, controller);
                }
                if (panel.tableDisabled)
                    ImGui::EndDisabled();
                ImGui::EndTable();
            }
            if (ImGui::Button("Close"))
                open = false;
            if (PanelResettable(panel))
                PanelDefaultsButton(panel, config, controller);
        }
        // ImGui wants End after every Begin, even one that returned false; EndTable goes only with
        // a BeginTable that returned true.
        ImGui::End();
    }
}
