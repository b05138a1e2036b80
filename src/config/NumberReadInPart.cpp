/*
 * Finds numbers that convert but leave text over, and puts the finding into words. The assignment
 * itself first decides whether a text converts at all; the conversion is then repeated only to
 * learn where it stops. The two parts cut there feed the message, which adds a hint for a trailing
 * note or a decimal comma.
 */
#include "config/NumberReadInPart.h"

#include "base/Escape.h"

#include <cstdlib>

bool NumberReadInPart(const SettingInfo& info, const std::string& text, PartlyReadNumber& out)
{
    // The trial assignment goes into a scratch record, so no live setting changes.
    ConfigSystem scratch;
    if (info.type == SettingType::Text || !AssignSettingText(scratch, info, text))
        return false;
    // The conversions' own stop: strtof for a float, strtoll otherwise.
    const char* begin = text.c_str();
    char* end = nullptr;
    if (info.type == SettingType::Float)
        std::strtof(begin, &end);
    else
        std::strtoll(begin, &end, info.type == SettingType::HexInt ? 16 : 10);
    const std::size_t stop = static_cast<std::size_t>(end - begin);
    // Blanks and tabs alone after the number count as read whole: "85 " returns false, "85,5"
    // stops at 2 and leaves ",5".
    const std::size_t rest = text.find_first_not_of(" \t", stop);
    if (rest == std::string::npos)
        return false;
    out.read = text.substr(0, stop);
    out.ignored = text.substr(rest);
    out.type = info.type;
    return true;
}

std::string PartlyReadNumberText(const std::string& text, const PartlyReadNumber& part)
{
    std::string words = "only \"" + EscapeControlBytes(part.read) + "\" of \"" + EscapeControlBytes(text) +
                        "\" is read, \"" + EscapeControlBytes(part.ignored) + "\" is ignored";
    const std::string& rest = part.ignored;
    // A ";" counts anywhere in the rest, "#" and "//" only at its start. The comma hint needs
    // digits alone after the comma and no point, exponent, nan or inf before it: "1.5,2" gets
    // none.
    if (rest.find(';') != std::string::npos || rest[0] == '#' || rest.compare(0, 2, "//") == 0)
        words += " (comments go on lines of their own, starting with \";\")";
    else if (part.type == SettingType::Float && rest.size() > 1 && rest[0] == ',' &&
             rest.find_first_not_of("0123456789", 1) == std::string::npos &&
             part.read.find_first_of(".eEnN") == std::string::npos)
        words += " (the decimal separator is a point: " + EscapeControlBytes(part.read) + "." +
                 EscapeControlBytes(rest.substr(1)) + ")";
    return words;
}
