#include "config/UsefulRange.h"

#include <cstdio>

std::string RangeNumberText(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

std::string OutsideUsefulRange(const SettingInfo& info, const std::string& text, UsefulRangeFn range)
{
    if (info.type != SettingType::Float || !range)
        return {};
    float min = 0.0f, max = 0.0f;
    if (!range(info.key, min, max))
        return {};
    float value = 0.0f;
    if (!ParseFloatText(text, value))
        return {};
    // Written so that a value that is not a number ("nan") is outside too.
    if (value >= min && value <= max)
        return {};
    return "is outside the useful range " + RangeNumberText(min) + " to " + RangeNumberText(max);
}
