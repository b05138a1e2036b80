// The writer: a document's own text for a new file, and the save that
// renders or merges, checks the text reads back, and replaces the file.
#include "config/Ini.h"
#include "config/IniText.h"

#include "platform/Platform.h"

// Key "a=b" with value " 1 " gives "a\=b=1", so the bare "=" added after the loop is the one that
// separates key from value. The key is not trimmed here.
std::string IniKeyLine(const std::string& key, const std::string& value)
{
    std::string line;
    line.reserve(key.size() + value.size() + 1);
    for (char c : key)
    {
        if (c == '=')
            line += "\\=";
        else
            line += c;
    }
    line += '=';
    line += TrimIni(value);
    return line;
}

std::string JoinIniLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i)
    {
        // The joint goes before each line but the first: {"a", "b"} gives "a\r\nb", and {"a", ""}
        // gives "a\r\n", so a closing line break needs an empty last line.
        if (i)
            text += "\r\n";
        text += lines[i];
    }
    return text;
}

// A section without keys still gets its header line, and an empty document gives an empty text.
std::string RenderIniDocument(const IniDocument& document)
{
    std::vector<std::string> lines;
    for (const auto& [name, section] : document)
    {
        lines.push_back("[" + name + "]");
        for (const auto& [key, value] : section)
            lines.push_back(IniKeyLine(key, value));
    }
    return JoinIniLines(lines);
}

bool SaveIniDocument(const std::string& path, const IniDocument& document, SaveFailure* failure) noexcept
{
    SaveFailureRecord record(failure);
    SaveFailure& f = record.Get();
    try
    {
        if (!record.Named(path))
            return false;
        std::string text;
        if (!Platform::PathExists(path))
        {
            text = RenderIniDocument(document);
        }
        else
        {
            IniDocument existing;
            std::vector<std::string> lines;
            Platform::ReadStatus read;
            // A file that exists but cannot be loaded ends the save. Rendering a new text instead
            // would drop the lines it holds.
            if (!LoadIniDocument(path, existing, &lines, &read))
            {
                f.problem = read.code == Platform::ReadStatus::Code::TooLarge ? "it is " + IniTooLargeText()
                                                                                : "it cannot be read";
                return false;
            }
            text = JoinIniLines(MergeIniLines(lines, document, existing));
        }
        // Rendered and merged texts both pass this check before anything is written, so a refused
        // text leaves the file as it was.
        if (!IniTextHoldsDocument(text, document, f.problem))
            return false;
        return SaveFileText(path, text, &f);
    }
    catch (...)
    {
        // An exception leaving a noexcept function would end the process, so it becomes a failed
        // save.
        f.problem = "out of memory";
        return false;
    }
}
