// Numbers a settings file holds that the conversions read only in part: what
// the plug-in logs and the companion tool warns of for each.
#pragma once

#include "config/ConfigSystem.h"

#include <string>

// A number read only in part. The conversions read the number at the start
// of the text and stop at the first character that is no part of it, so
// "85,5" reads 85, "0,75" reads 0 and "1 ; on" reads 1 (a note after a value
// is part of the value): files in use are read that way and keep being.
// `read` is the part converted, `ignored` the rest without the spaces
// before it.
struct PartlyReadNumber
{
    std::string read;
    std::string ignored;
    SettingType type = SettingType::Float;
};
// True, with `out` set, when `text` converts for the numeric setting `info`
// but not whole. False for a text setting, a text that does not convert at
// all and one that converts whole ("nan" and "inf" among them).
bool NumberReadInPart(const SettingInfo& info, const std::string& text, PartlyReadNumber& out);
// The words for it, shared by the plug-in's log and the companion tool,
// control bytes escaped: 'only "85" of "85,5" is read, ",5" is ignored (the
// decimal separator is a point: 85.5)'; for a note after the number, that
// comments go on lines of their own.
std::string PartlyReadNumberText(const std::string& text, const PartlyReadNumber& part);
