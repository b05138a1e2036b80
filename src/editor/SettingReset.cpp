/*
 * Copies shipped defaults over live settings, one at a time or for a whole panel.
 * ResetPanelToDefaults walks the panel's cells and calls ResetToDefault for each known key; only a
 * value that really changed is noted in the config and passed to RunClickAction.
 */
#include "editor/SettingReset.h"

#include <atomic>
#include <cstring>

#include "config/SettingDescriptions.h"
#include "config/SettingLookup.h"

namespace Menu
{
    bool ResetToDefault(ConfigSystem& config, const SettingInfo& info, ControllerRequests& controller)
    {
        // The casts below know just these two types; any other field would be read as the wrong
        // one.
        if (info.type != SettingType::Flag && info.type != SettingType::Float)
            return false;
        if (std::strcmp(info.section, "MODULE DATA") == 0)
            return false;
        if (!FindSettingDescription(info.key))
            return false;
        // The same accessor applied to the default record and to the live config yields the
        // matching field in each.
        void* from = info.field(ShippedDefaultRecord());
        void* to = info.field(config);
        bool changed = false;
        if (info.type == SettingType::Flag)
        {
            const bool value = *static_cast<const bool*>(from);
            // The exchange returns the very value it replaced, so the comparison holds even if
            // another thread wrote just before. Relaxed order suffices for a lone value that
            // publishes no other data.
            changed = std::atomic_ref<bool>(*static_cast<bool*>(to)).exchange(value, std::memory_order_relaxed) != value;
        }
        else
        {
            const float value = *static_cast<const float*>(from);
            const float was =
                std::atomic_ref<float>(*static_cast<float*>(to)).exchange(value, std::memory_order_relaxed);
            // By bits: a value that is not a number counts as changed.
            changed = std::memcmp(&was, &value, sizeof value) != 0;
        }
        // A toggle already at its default stops here, so the controller is not asked to act on a
        // flip that never happened.
        if (!changed)
            return false;
        config.NoteCameraSettingsWritten();
        // What clicking the toggle would ask of the controller, after the flip.
        if (const Cell* cell = FindCell(info.key))
            RunClickAction(cell->action, controller);
        return true;
    }

    void RunClickAction(ClickAction action, ControllerRequests& controller)
    {
        switch (action)
        {
        case ClickAction::FirstPersonBody:
            controller.FirstPersonBody();
            break;
        case ClickAction::ThirdPersonArms:
            controller.ThirdPersonArms();
            break;
        case ClickAction::None:
            break;
        }
    }

    int ResetPanelToDefaults(const Panel& panel, ConfigSystem& config, ControllerRequests& controller)
    {
        int changed = 0;
        if (!PanelResettable(panel))
            return changed;
        // Cells without a key and keys without a setting are passed over. A key found in two cells
        // counts once, since the second reset finds it already at its default.
        for (std::size_t i = 0; i < panel.rowCount; ++i)
            for (const Cell* cell : {&panel.rows[i].left, &panel.rows[i].right})
                if (cell->key)
                    if (const SettingInfo* info = FindSetting(cell->key))
                        changed += ResetToDefault(config, *info, controller) ? 1 : 0;
        return changed;
    }

    bool PanelResettable(const Panel& panel) { return panel.id != PanelId::ModuleData; }
}
