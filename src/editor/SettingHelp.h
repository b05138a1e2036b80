// A setting explained where a player meets it: the editor's tooltip on its
// row, "lorvane explain KEY" and its comment in the shipped settings file all
// say the same lines, made here from the description table (the settings
// layer's) and the useful ranges (the panel table's and the start-up values').
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "config/ConfigSystem.h"

namespace Menu
{
    // What the tooltip of a key that no behaviour reads says first.
    inline constexpr const char* kNoEffect =
        "No effect in this version: the setting is kept and saved, but nothing reads it.";

    // The useful range of a number setting: its slider's in the editor, or,
    // for a start-up value, the range the plug-in holds it to where it is
    // used. False when it has none.
    bool UsefulRange(const char* key, float& min, float& max);

    // The explanation's lines: the "No effect" line for a key no behaviour
    // reads (unless its description begins with it), the description, then "Default: X" with the useful range when
    // the key has one ("Default: 0.10; useful range 0.01 to 0.2").
    std::vector<std::string> SettingHelpLines(const SettingInfo& info);
    // The same lines joined by line feeds: the tooltip's text.
    std::string SettingHelpText(const SettingInfo& info);

    // The words of `text` in lines of at most `width` characters (a word
    // longer than that on a line of its own).
    std::vector<std::string> WrapWords(const std::string& text, std::size_t width);
}
