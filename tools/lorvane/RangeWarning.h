// check-ini's number warnings: a number read only in part, and a number
// outside the range of its slider in the editor's panel table. The plug-in uses every value as written (only the
// editor's sliders clamp, and only what is moved with them), so such a value
// reads cleanly and takes effect; it is most likely not what was meant.
#pragma once

#include "config/ConfigSystem.h"

#include <string>

namespace LorvaneTool
{
    // The warning for the value `text` of the setting `info`, or an empty text
    // when there is nothing to warn of: the value lies within the range, no
    // slider edits the key, or the text does not convert (check-ini reports
    // that as a problem of its own).
    std::string OutOfRangeWarning(const SettingInfo& info, const std::string& text);

    // The warning for a number read only in part ("85,5" reads 85), naming
    // the part ignored, or an empty text when the number is read whole, the
    // setting is a text or the text does not convert.
    std::string PartlyReadWarning(const SettingInfo& info, const std::string& text);
}
