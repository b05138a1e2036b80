#include "RangeWarning.h"

#include "Commands.h"
#include "config/NumberReadInPart.h"
#include "editor/PanelTable.h"
#include "editor/SettingHelp.h"


namespace LorvaneTool
{
    std::string OutOfRangeWarning(const SettingInfo& info, const std::string& text)
    {
        if (info.type != SettingType::Float)
            return {};
        float min = 0.0f, max = 0.0f;
        if (!Menu::EditorRange(info.key, min, max))
            return {};
        float value = 0.0f;
        if (!ParseFloatText(text, value))
            return {};
        // Written so that a value that is not a number ("nan") is outside too.
        if (value >= min && value <= max)
            return {};
        return "warning: " + Quoted(text) + " is outside the useful range " + Menu::RangeNumber(min) + " to " +
               Menu::RangeNumber(max) + " (the editor's slider); the plug-in uses it as written";
    }

    std::string PartlyReadWarning(const SettingInfo& info, const std::string& text)
    {
        PartlyReadNumber part;
        if (!NumberReadInPart(info, text, part))
            return {};
        return "warning: " + PartlyReadNumberText(text, part);
    }
}
