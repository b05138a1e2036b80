// The INI reader: a settings file of any bytes, read the way the plug-in
// reads it, and every line of it through the line parser. Properties: the
// split into lines drops only carriage returns and zero bytes; each parsed
// line is of the kind its first character says, with trimmed texts; the
// document and the kept lines are what the lines make of them (keys inside
// sections, the last value of a repeated key, first appearance fixes the
// order).
#include "FuzzSupport.h"
#include "config/Ini.h"

#include <cstdint>
#include <string>
#include <vector>

namespace
{
    bool SameDocument(const IniDocument& a, const IniDocument& b)
    {
        if (a.size() != b.size())
            return false;
        auto s = b.begin();
        for (const auto& [name, section] : a)
        {
            if (name != s->first || section.size() != s->second.size())
                return false;
            auto k = s->second.begin();
            for (const auto& entry : section)
            {
                if (entry != *k)
                    return false;
                ++k;
            }
            ++s;
        }
        return true;
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    const std::vector<std::string> lines = SplitIniLines(bytes);
    std::string joined, stripped;
    for (std::size_t i = 0; i < lines.size(); ++i)
        joined += (i ? "\n" : "") + lines[i];
    for (char c : bytes)
        if (c != '\r' && c != '\0')
            stripped += c;
    FUZZ_CHECK(joined == stripped, Fuzz::Show(bytes));

    IniDocument model;
    std::vector<std::string> modelKept;
    bool inSection = false;
    std::string current;
    for (const std::string& line : lines)
    {
        const IniParsedLine p = ParseIniLine(line);
        const std::string t = TrimIni(line);
        const std::string where = "line " + Fuzz::Show(line);
        FUZZ_CHECK((p.kind == IniLineKind::Blank) == t.empty(), where);
        FUZZ_CHECK((p.kind == IniLineKind::Comment) == (!t.empty() && t[0] == ';'), where);
        switch (p.kind)
        {
        case IniLineKind::SectionHeader:
            FUZZ_CHECK(t[0] == '[' && p.second.empty(), where);
            FUZZ_CHECK(p.first == TrimIni(p.first) && p.first.find(';') == std::string::npos, where);
            current = p.first;
            inSection = true;
            model[current];
            modelKept.push_back(line);
            break;
        case IniLineKind::KeyValue: {
            FUZZ_CHECK(p.first == TrimIni(p.first) && p.second == TrimIni(p.second), where);
            // The value ends the line (a line that begins with "[" is read
            // only up to its first ";").
            const std::string seen = t[0] == '[' ? TrimIni(t.substr(0, t.find(';'))) : t;
            FUZZ_CHECK(seen.size() >= p.second.size() &&
                           seen.compare(seen.size() - p.second.size(), std::string::npos, p.second) == 0,
                       where);
            if (inSection)
            {
                model[current][p.first] = p.second;
                modelKept.push_back(line);
            }
            break;
        }
        case IniLineKind::Blank:
        case IniLineKind::Comment:
            FUZZ_CHECK(p.first.empty() && p.second.empty(), where);
            modelKept.push_back(line);
            break;
        case IniLineKind::Unrecognised:
            FUZZ_CHECK(p.first.empty() && p.second.empty(), where);
            {
                // A line that begins with "[" is looked at only up to its first ";".
                const std::string seen = t[0] == '[' ? t.substr(0, t.find(';')) : t;
                FUZZ_CHECK(seen.find('=') == std::string::npos || seen.find('=') == seen.find("\\=") + 1, where);
            }
            break;
        }
    }

    const std::string path = Fuzz::ScratchFolder() + "reader.ini";
    Fuzz::WriteFile(path, bytes);
    IniDocument document;
    std::vector<std::string> kept;
    FUZZ_CHECK(LoadIniDocument(path, document, &kept), "an existing file must read");
    FUZZ_CHECK(SameDocument(document, model), Fuzz::Show(bytes));
    FUZZ_CHECK(kept == modelKept, Fuzz::Show(bytes));
    return 0;
}
