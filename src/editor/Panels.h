// Drawing the settings panels of the panel table with Dear ImGui.
#pragma once

#include "editor/PanelTable.h"

class ConfigSystem;

namespace Menu
{
    struct ControllerRequests;

    // The switch widget: an invisible button of 1.75 x 1 frame heights with
    // a sliding knob. Flips `flag` when clicked; true in that frame.
    bool ToggleSwitch(const char* id, bool* flag);

    // One panel's window, while `open` is set; its close button and "Close"
    // clear it. A widget writes its setting field whole as it changes.
    void DrawPanel(const Panel& panel, bool& open, ConfigSystem& config, ControllerRequests& controller);
}
