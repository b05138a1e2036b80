// The useful range of a number setting in messages: the one out-of-range
// check of a value's text, for the companion tool's check and a preset's
// warnings, and how a range's ends are written.
#pragma once

#include <string>

#include "config/ConfigSystem.h"

// The range of the editor's slider for a key: the editor's panel table
// (Menu::EditorRange) is what the callers pass. False when no slider edits
// the key.
using UsefulRangeFn = bool (*)(const char* key, float& min, float& max);

// A range's end as messages write it ("1", "0.01", "-500").
std::string RangeNumberText(float value);

// For a float setting whose text reads as a number outside the key's useful
// range (a value that is not a number, "nan", counts as outside):
// "is outside the useful range 1 to 165". Empty when it is inside, the key
// has no range, or the text is no number.
std::string OutsideUsefulRange(const SettingInfo& info, const std::string& text, UsefulRangeFn range);
