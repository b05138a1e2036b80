// The read-back check: a text a save would write, read the way a file is
// read, against the document it should hold.
#include "config/Ini.h"
#include "config/IniText.h"

#include "base/Escape.h"

namespace
{
    // True when the line has a byte the reader drops or splits at.
    bool HasLineBreakOrZero(const std::string& line)
    {
        return line.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
    }
}

bool IniKeyLineReadsBack(const std::string& key, const std::string& value)
{
    // The key as a document holds it: trimmed.
    const std::string line = IniKeyLine(TrimIni(key), value);
    if (HasLineBreakOrZero(line))
        return false;
    const IniParsedLine parsed = ParseIniLine(line);
    return parsed.kind == IniLineKind::KeyValue && parsed.first == TrimIni(key) && parsed.second == TrimIni(value);
}

bool IniHeaderReadsBack(const std::string& name)
{
    const std::string line = "[" + name + "]";
    if (HasLineBreakOrZero(line))
        return false;
    const IniParsedLine parsed = ParseIniLine(line);
    return parsed.kind == IniLineKind::SectionHeader && parsed.first == TrimIni(name);
}

bool IniTextHoldsDocument(const std::string& text, const IniDocument& document, std::string& problem)
{
    IniDocument read;
    ReadIniText(text, read, nullptr);

    // What does not read back: a section (key empty) or a key of one.
    struct Miss
    {
        const std::string* section;
        const std::string* key;
    };
    std::vector<Miss> misses;
    for (const auto& [name, section] : document)
    {
        const IniSection* got = read.find(name);
        if (!got)
            misses.push_back({&name, nullptr});
        for (const auto& [key, value] : section)
        {
            const std::string* v = got ? got->find(key) : nullptr;
            if (!v || *v != TrimIni(value))
                misses.push_back({&name, &key});
        }
    }
    if (!misses.empty())
    {
        // Name the one whose own line cannot read back, when there is one:
        // it is what took another key's place or vanished.
        const Miss* named = &misses.front();
        for (const Miss& miss : misses)
        {
            const bool own = miss.key ? !IniKeyLineReadsBack(*miss.key, document.find(*miss.section)->get(*miss.key))
                                      : !IniHeaderReadsBack(*miss.section);
            if (own)
            {
                named = &miss;
                break;
            }
        }
        if (named->key)
            problem = "the key \"" + EscapeControlBytes(*named->key) + "\" in [" + EscapeControlBytes(*named->section) +
                      "] cannot be written so that it reads back the same (the file format's only escape is \\=)";
        else
            problem = "the section name \"" + EscapeControlBytes(*named->section) +
                      "\" cannot be written so that it reads back the same";
        return false;
    }
    for (const auto& [name, section] : read)
    {
        const IniSection* wanted = document.find(name);
        for (const auto& [key, value] : section)
        {
            if (!wanted || !wanted->has(key))
            {
                problem = "the text would add the key \"" + EscapeControlBytes(key) + "\" in [" +
                          EscapeControlBytes(name) + "], which is not among the settings to write";
                return false;
            }
        }
        if (!wanted)
        {
            problem = "the text would add the section [" + EscapeControlBytes(name) +
                      "], which is not among the settings to write";
            return false;
        }
    }
    return true;
}
