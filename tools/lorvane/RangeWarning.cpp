/*
 * Turns what the configuration code finds about one value into check-ini's warning lines, where an
 * empty result means that there is nothing to warn of.
 */
#include "RangeWarning.h"

#include "Commands.h"
#include "config/NumberReadInPart.h"
#include "config/UsefulRange.h"
#include "editor/PanelTable.h"
#include "editor/SettingHelp.h"


namespace LorvaneTool
{
    std::string OutOfRangeWarning(const SettingInfo& info, const std::string& text)
    {
        const std::string outside = OutsideUsefulRange(info, text, &Menu::EditorRange);
        if (outside.empty())
            return {};
        return "warning: " + Quoted(text) + " " + outside + " (the editor's slider); the plug-in uses it as written";
    }

    std::string PartlyReadWarning(const SettingInfo& info, const std::string& text)
    {
        // Filled in by NumberReadInPart, and used only after that has returned true.
        PartlyReadNumber part;
        if (!NumberReadInPart(info, text, part))
            return {};
        return "warning: " + PartlyReadNumberText(text, part);
    }
}
