// The reader: a file's bytes into lines, each line classified, the lines into
// a document.
#include "config/Ini.h"
#include "config/IniText.h"

#include "platform/WholeFile.h"

#include <utility>

// Turns a file's bytes into a document: the bytes are split into lines, each line is classified,
// and key lines go into the section whose header came last. Loading works on a copy of the
// caller's document and hands it over only once everything has been parsed. The escape replacement
// serves the parser twice, with two spaces to find the separating "=" and with "=" to unescape the
// key.
std::string ReplaceIniEscapedEquals(const std::string& text, const char* with)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '=')
        {
            out += with;
            ++i;
        }
        else
        {
            out += text[i];
        }
    }
    return out;
}

IniParsedLine ParseIniLine(const std::string& rawLine)
{
    IniParsedLine result;
    std::string line = TrimIni(rawLine);
    if (line.empty())
    {
        result.kind = IniLineKind::Blank;
        return result;
    }
    if (line[0] == ';')
    {
        result.kind = IniLineKind::Comment;
        return result;
    }
    if (line[0] == '[')
    {
        const std::size_t semicolon = line.find(';');
        // Cuts a trailing comment, so "[Video] ; main" names Video. A ";" inside the brackets cuts
        // too: "[a;b]" becomes "[a", has no "]" left and falls through to the key test, still
        // shortened.
        if (semicolon != std::string::npos)
            line.erase(semicolon);
        const std::size_t close = line.rfind(']');
        if (close != std::string::npos)
        {
            result.kind = IniLineKind::SectionHeader;
            result.first = TrimIni(line.substr(1, close - 1));
            return result;
        }
    }
    // Two spaces are as long as "\=", so the position found also fits the unreplaced line. In
    // "a\=b=c" it is 4, giving key "a=b" and value "c".
    const std::size_t equals = ReplaceIniEscapedEquals(line, "  ").find('=');
    if (equals == std::string::npos)
    {
        result.kind = IniLineKind::Unrecognised;
        return result;
    }
    result.kind = IniLineKind::KeyValue;
    result.first = ReplaceIniEscapedEquals(TrimIni(line.substr(0, equals)), "=");
    // Only the key is unescaped; the value keeps any further "=", "\=" or ";" as written.
    result.second = TrimIni(line.substr(equals + 1));
    return result;
}

bool ReadFileBytes(const std::string& path, std::string& bytes, Platform::ReadStatus* status) noexcept
{
    const Platform::ReadStatus read = Platform::ReadWholeFile(path, bytes, kIniMaxFileSize);
    if (status)
        *status = read;
    return read.Ok();
}

std::string IniTooLargeText()
{
    return "larger than " + std::to_string(kIniMaxFileSize / (1024 * 1024)) + " MiB (" +
           std::to_string(kIniMaxFileSize) + " bytes), the limit for a settings file";
}

std::vector<std::string> SplitIniLines(const std::string& bytes)
{
    std::vector<std::string> lines;
    std::string current;
    for (char c : bytes)
    {
        if (c == '\r' || c == '\0')
            continue;
        if (c == '\n')
        {
            lines.push_back(std::move(current));
            // A moved-from string has no guaranteed content, so it is emptied before the next line
            // is gathered.
            current.clear();
        }
        else
        {
            current += c;
        }
    }
    lines.push_back(std::move(current));
    return lines;
}

void ReadIniText(const std::string& bytes, IniDocument& document, std::vector<std::string>* keptLines)
{
    bool inSection = false;
    std::string current;
    for (std::string& line : SplitIniLines(bytes))
    {
        const IniParsedLine parsed = ParseIniLine(line);
        bool keep = true;
        switch (parsed.kind)
        {
        case IniLineKind::SectionHeader:
            current = parsed.first;
            inSection = true;
            // Creates the section even when no key follows, so an empty section is still in the
            // document.
            document[current];
            break;
        case IniLineKind::KeyValue:
            // A repeated key takes the later value but stays at its first place.
            if (inSection)
                document[current][parsed.first] = parsed.second;
            else
                keep = false;
            break;
        case IniLineKind::Unrecognised:
            keep = false;
            break;
        case IniLineKind::Blank:
        case IniLineKind::Comment:
            break;
        }
        // The line may be moved away here because the parsed texts are copies of their own.
        if (keep && keptLines)
            keptLines->push_back(std::move(line));
    }
}

bool LoadIniDocument(const std::string& path, IniDocument& document, std::vector<std::string>* keptLines,
                     Platform::ReadStatus* status) noexcept
{
    try
    {
        std::string bytes;
        if (!ReadFileBytes(path, bytes, status))
            return false;

        IniDocument result = document;
        std::vector<std::string> kept;
        ReadIniText(bytes, result, keptLines ? &kept : nullptr);
        // Nothing the caller owns changes before this point, so an exception during parsing leaves
        // both outputs as they were. The kept lines replace the caller's list, while the document
        // was merged.
        document = std::move(result);
        if (keptLines)
            keptLines->swap(kept);
        return true;
    }
    catch (...)
    {
        // The read may already have stored a success here, so it is overwritten to match the false
        // result.
        if (status)
            *status = Platform::ReadStatus{Platform::ReadStatus::Code::OutOfMemory};
        return false;
    }
}
