/*
 * Builds a setting's explanation as separate lines from its description row and its useful range,
 * and wraps text to a width. SettingHelpLines does the assembling and asks UsefulRange for the
 * numbers; SettingHelpText only joins its result. Nothing is kept between calls.
 */
#include "editor/SettingHelp.h"

#include <cstring>

#include "config/SettingDescriptions.h"
#include "config/UsefulRange.h"
#include "editor/MenuStyle.h"
#include "editor/PanelTable.h"
#include "editor/WindowArithmetic.h"

namespace Menu
{
    bool UsefulRange(const char* key, float& min, float& max)
    {
        // The panel table answers first; the two keys below are tried only when it has no range
        // for the key.
        if (EditorRange(key, min, max))
            return true;
        if (std::strcmp(key, "MenuFontSize") == 0)
        {
            min = kMenuFontSizeFloor;
            max = kMenuFontSizeCeiling;
            return true;
        }
        if (std::strcmp(key, "MenuTimeout") == 0)
        {
            // 1 or less makes no search; more than the last search waits no longer.
            min = 2.0f;
            // The inverse of SearchLimit, which takes one off: 179 + 1 = 180 gives 179 searches,
            // and 2 gives one.
            max = static_cast<float>(Editor::kMaxWindowSearches + 1);
            return true;
        }
        return false;
    }

    std::vector<std::string> SettingHelpLines(const SettingInfo& info)
    {
        std::vector<std::string> lines;
        // Null for a key without a description, so the test below checks `row` before reading its
        // text. The 9 there is the length of "No effect".
        const SettingDescription* row = FindSettingDescription(info.key);
        // A description that says it itself is not told twice.
        if (info.use == SettingUse::Stored && (!row || std::strncmp(row->text, "No effect", 9) != 0))
            lines.emplace_back(kNoEffect);
        if (!row)
        {
            lines.emplace_back("(not described)");
            return lines;
        }
        lines.emplace_back(row->text);
        std::string value = std::string("Default: ") + row->shippedDefault;
        if (info.type == SettingType::Flag)
        {
            bool on = false;
            // A default that does not parse as a flag is shown bare, without "(on)" or "(off)".
            if (ParseFlagText(row->shippedDefault, on))
                value += on ? " (on)" : " (off)";
        }
        float min = 0.0f, max = 0.0f;
        if (UsefulRange(info.key, min, max))
            value += "; useful range " + RangeNumberText(min) + " to " + RangeNumberText(max);
        lines.push_back(std::move(value));
        return lines;
    }

    std::string SettingHelpText(const SettingInfo& info)
    {
        std::string text;
        for (const std::string& line : SettingHelpLines(info))
            text += (text.empty() ? "" : "\n") + line;
        return text;
    }

    // Greedy filling: "one two three" at width 7 gives "one two" (3 + 1 + 3 fits exactly) and
    // "three". Runs of blanks shrink to one, and empty or all-blank text gives no lines.
    std::vector<std::string> WrapWords(const std::string& text, std::size_t width)
    {
        std::vector<std::string> lines;
        std::string line;
        std::size_t at = 0;
        while (at < text.size())
        {
            const std::size_t begin = text.find_first_not_of(' ', at);
            if (begin == std::string::npos)
                break;
            std::size_t end = text.find(' ', begin);
            if (end == std::string::npos)
                end = text.size();
            const std::string word = text.substr(begin, end - begin);
            // The empty test keeps a word longer than the width from pushing an empty line ahead
            // of itself.
            if (!line.empty() && line.size() + 1 + word.size() > width)
            {
                lines.push_back(line);
                line.clear();
            }
            line += (line.empty() ? "" : " ") + word;
            at = end;
        }
        if (!line.empty())
            lines.push_back(line);
        return lines;
    }
}
