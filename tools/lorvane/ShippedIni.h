// The shipped settings file, made from the tables: the settings table's
// sections and keys, each key's description and shipped default, and the
// useful ranges. dist/LorvaneAE.ini is this text ("lorvane shipped-ini"
// writes it; a test holds the checked-in file to it).
#pragma once

#include <string>
#include <vector>

namespace LorvaneTool
{
    // The comment lines above a key in the file: its explanation (the
    // editor's tooltip) word-wrapped into "; " lines.
    std::vector<std::string> KeyCommentLines(const char* key);

    // The whole file, with line feeds.
    std::string ShippedIniText();
}
