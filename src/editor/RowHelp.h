// What a panel's row offers besides its widget: its explanation as the
// tooltip of its label and of its widget, its context menu ("Reset to
// Default", on a right-click on either), and the panel's "Defaults" button.
#pragma once

#include "config/ConfigSystem.h"
#include "editor/MenuSeams.h"
#include "editor/PanelTable.h"

namespace Menu
{
    // Right after a row's label or widget is drawn: the explanation while the
    // item is hovered (greyed or not). True when the item was right-clicked,
    // for RowContextMenu to open.
    bool RowItemHelp(const SettingInfo& info);

    // The row's context menu, opened when `open`; drawn outside any greyed
    // block, inside the row's own id.
    void RowContextMenu(bool open, const SettingInfo& info, ConfigSystem& config, ControllerRequests& controller);

    // Beside the panel's "Close": "Defaults", which asks, then resets every
    // setting of the panel.
    void PanelDefaultsButton(const Panel& panel, ConfigSystem& config, ControllerRequests& controller);
}
