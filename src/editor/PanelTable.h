// The editor's panels as data: one panel per settings section, one row per
// table row, one cell per label and widget. The drawing code (Panels.cpp),
// the tests that check every camera key has its widget, and the companion
// tool's range warnings all read this one table, so a range or a row is
// written once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace Menu
{
    enum class Widget
    {
        Toggle,     // the switch, bound to a flag
        Slider,     // a float slider, clamped to its range even when typed into
        TextInput,  // a text box
        IntInput,   // an integer box, step 1, fast step 100
        FloatInput, // a float box, step 8, fast step 48
        HexText,    // a text box showing an integer as "0x%X"; nothing is written back
    };

    // What a click on a toggle asks of the camera controller, after the flip.
    enum class ClickAction
    {
        None,
        FirstPersonBody, // the camera leaves the head, then Refresh
        ThirdPersonArms, // the player's four slot pointers are refreshed
    };

    struct Cell
    {
        const char* label = nullptr; // nullptr: an empty cell
        const char* key = nullptr;   // the setting the widget is bound to
        Widget widget = Widget::Toggle;
        float min = 0.0f;
        float max = 0.0f;
        const char* format = nullptr;
        // A flag key: the cell is greyed and inert while that flag is false.
        const char* enabledBy = nullptr;
        bool alwaysDisabled = false;
        ClickAction action = ClickAction::None;
    };

    struct Row
    {
        Cell left;  // columns 1-2
        Cell right; // columns 3-4 (four-column tables only)
    };

    enum class PanelId : std::size_t
    {
        ModuleData,
        General,
        Hide,
        Fixes,
        RestrictAngles,
        Events,
        FOV,
        NearDistance,
        Headbob,
        Camera,
    };
    constexpr std::size_t kPanelCount = 10;

    struct Panel
    {
        PanelId id;
        const char* title;     // the window's title
        const char* viewLabel; // its item in the View menu
        const char* section;   // the settings section it shows
        const char* tableId;
        int columns;
        float itemWidth;       // 0: the library's default
        bool tableDisabled;    // the whole table greyed (start-up values only)
        bool viewDisabled;     // its View item cannot be chosen
        const Row* rows;
        std::size_t rowCount;
    };

    // The ten panels, in drawing order.
    const std::array<Panel, kPanelCount>& Panels();

    // The cell that edits `key`, or nullptr; `panel` (when given) is set to
    // its panel.
    const Cell* FindCell(const char* key, const Panel** panel = nullptr);
    // MenuKey as the Module Data panel shows it ("0x2D").
    std::string FormatMenuKey(std::int32_t key);

    // The range of the slider that edits `key`. False when no slider does.
    bool EditorRange(const char* key, float& min, float& max);
}
