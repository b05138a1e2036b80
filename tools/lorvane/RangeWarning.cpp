#include "RangeWarning.h"

#include "Commands.h"
#include "config/NumberReadInPart.h"
#include "editor/PanelTable.h"

#include <cstdio>

namespace LorvaneTool
{
    namespace
    {
        // "1", "0.01", "-500": the range as the shipped file's comments give it.
        std::string RangeNumber(float value)
        {
            char text[32];
            std::snprintf(text, sizeof(text), "%g", static_cast<double>(value));
            return text;
        }
    }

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
        return "warning: " + Quoted(text) + " is outside the useful range " + RangeNumber(min) + " to " +
               RangeNumber(max) + " (the editor's slider); the plug-in uses it as written";
    }

    std::string PartlyReadWarning(const SettingInfo& info, const std::string& text)
    {
        PartlyReadNumber part;
        if (!NumberReadInPart(info, text, part))
            return {};
        return "warning: " + PartlyReadNumberText(text, part);
    }
}
