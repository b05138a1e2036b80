// Settings back to their shipped defaults from the editor: a row's "Reset to
// Default" and a panel's "Defaults". Both go through ResetToDefault, the way
// a widget's edit goes: the field stored whole while the game's main thread
// reads it, the toggle's click action asked of the controller (it runs on
// the main thread), the file written only by a save.
#pragma once

#include "config/ConfigSystem.h"
#include "editor/MenuSeams.h"
#include "editor/PanelTable.h"

namespace Menu
{
    // The camera setting `info` set to its shipped default. True when that
    // changed its value. A start-up value ("MODULE DATA", never saved by the
    // editor) is left alone.
    bool ResetToDefault(ConfigSystem& config, const SettingInfo& info, ControllerRequests& controller);

    // Every setting the panel edits, through ResetToDefault: the number of
    // values that changed.
    int ResetPanelToDefaults(const Panel& panel, ConfigSystem& config, ControllerRequests& controller);

    // What a toggle's click asks of the controller, after the flip.
    void RunClickAction(ClickAction action, ControllerRequests& controller);

    // Whether the panel's rows can be reset: every panel but Module Data.
    bool PanelResettable(const Panel& panel);
}
