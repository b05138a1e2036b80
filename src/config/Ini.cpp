/*
 * Reads INI text into ordered sections and keys, and writes a document back while keeping the
 * layout of the file already there. Loading splits the bytes into lines, classifies each with
 * ParseIniLine and fills the document, optionally returning the raw lines worth keeping. Saving
 * loads the present file, merges the document into those lines, parses the resulting text once
 * more to prove it holds exactly the document, and only then hands it to SaveFileText.
 * ParseIniLine is the one definition of the syntax, shared by loading, merging and checking, so a
 * change there reaches all three.
 */
#include "config/Ini.h"

#include "platform/Platform.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unordered_set>

namespace
{
    // Every "\=" replaced: by two blanks (so an escaped equals sign keeps its
    // position but is not found) or by "=" (unescaping a key).
    std::string ReplaceEscapedEquals(const std::string& text, const char* with)
    {
        // With two blanks as the replacement the length stays the same, so an index found in the
        // result also fits the original. "a\=b=c" becomes "a  b=c", and its only "=" is at index 4
        // in both.
        std::string out;
        out.reserve(text.size());
        for (std::size_t i = 0; i < text.size(); ++i)
        {
            if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '=')
            {
                out += with;
                // Steps over the "=" that belongs to the escape just replaced.
                ++i;
            }
            else
            {
                out += text[i];
            }
        }
        return out;
    }

    // "key=value" with every "=" in the key escaped and the value trimmed.
    std::string KeyLine(const std::string& key, const std::string& value)
    {
        std::string line;
        line.reserve(key.size() + value.size() + 1);
        // Key "a=b" with value " 1 " gives "a\=b=1". A backslash is not escaped itself, so a key
        // ending in one yields a line that reads differently; IniKeyLineReadsBack detects that.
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

    // Puts the line end between lines, not after the last. SplitIniLines returns a final empty
    // line for a file that ends in a line end, so that ending survives the round trip.
    std::string Join(const std::vector<std::string>& lines)
    {
        std::string text;
        for (std::size_t i = 0; i < lines.size(); ++i)
        {
            if (i)
                text += "\r\n";
            text += lines[i];
        }
        return text;
    }

    // A key or name for a message: bytes below 0x20 and 0x7F as \xNN.
    std::string Shown(const std::string& text)
    {
        std::string out;
        for (unsigned char c : text)
        {
            // A tab shows as \x09. Bytes from 0x80 up pass unchanged, which keeps UTF-8 names
            // readable; this relies on c being unsigned, as a negative char would also be below
            // 0x20.
            if (c < 0x20 || c == 0x7F)
            {
                char escape[8];
                std::snprintf(escape, sizeof(escape), "\\x%02X", c);
                out += escape;
            }
            else
            {
                out += static_cast<char>(c);
            }
        }
        return out;
    }

    // True when the line has a byte the reader drops or splits at.
    bool HasLineBreakOrZero(const std::string& line)
    {
        // The length of 3 is given because a plain C string would end at the zero byte and leave
        // it out of the set.
        return line.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
    }

    // unique_ptr calls this just for a non-null pointer, so a failed fopen never reaches fclose.
    struct FileCloser
    {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

}

std::string TrimIni(const std::string& text)
{
    // Text of nothing but white space gives an empty string; blanks between words stay.
    const std::size_t first = text.find_first_not_of(kIniWhiteSpace);
    if (first == std::string::npos)
        return {};
    const std::size_t last = text.find_last_not_of(kIniWhiteSpace);
    return text.substr(first, last - first + 1);
}

// ---- IniSection ---------------------------------------------------------------

bool IniSection::has(const std::string& key) const { return find(key) != nullptr; }

// A missing key and a key with an empty value both give an empty string; has or find tells them
// apart.
std::string IniSection::get(const std::string& key) const
{
    const std::string* value = find(key);
    return value ? *value : std::string();
}

// Keys are trimmed on every lookup, as they are when stored. The pointer leads into m_Entries, so
// do not hold it across an operator[] call that may add a key.
const std::string* IniSection::find(const std::string& key) const
{
    const auto it = m_Index.find(TrimIni(key));
    return it == m_Index.end() ? nullptr : &m_Entries[it->second].second;
}

// Adds the key with an empty value when it is missing. m_Entries keeps the order of first
// appearance and m_Index maps a key to its position there, so assigning to a key again changes its
// value but not its place.
std::string& IniSection::operator[](const std::string& key)
{
    std::string trimmed = TrimIni(key);
    const auto it = m_Index.find(trimmed);
    if (it != m_Index.end())
        return m_Entries[it->second].second;
    m_Entries.emplace_back(trimmed, std::string());
    // Entry and index have to agree: if the index cannot grow, the entry just added is taken back
    // before the exception goes on.
    try
    {
        m_Index.emplace(std::move(trimmed), m_Entries.size() - 1);
    }
    catch (...)
    {
        m_Entries.pop_back();
        throw;
    }
    return m_Entries.back().second;
}

// ---- IniDocument --------------------------------------------------------------

bool IniDocument::has(const std::string& name) const { return find(name) != nullptr; }

// Returns a copy, so changes to it do not reach the document, and a missing section looks like an
// empty one.
IniSection IniDocument::get(const std::string& name) const
{
    const IniSection* section = find(name);
    return section ? *section : IniSection();
}

const IniSection* IniDocument::find(const std::string& name) const
{
    const auto it = m_Index.find(TrimIni(name));
    return it == m_Index.end() ? nullptr : &m_Sections[it->second].second;
}

// Works like the operator of IniSection: a missing section is added at the end, and merely naming
// it is enough to create it.
IniSection& IniDocument::operator[](const std::string& name)
{
    std::string trimmed = TrimIni(name);
    const auto it = m_Index.find(trimmed);
    if (it != m_Index.end())
        return m_Sections[it->second].second;
    m_Sections.emplace_back(trimmed, IniSection());
    // Takes the new section back if the index cannot be extended, so no section exists that find
    // cannot reach.
    try
    {
        m_Index.emplace(std::move(trimmed), m_Sections.size() - 1);
    }
    catch (...)
    {
        m_Sections.pop_back();
        throw;
    }
    return m_Sections.back().second;
}

// ---- reading ------------------------------------------------------------------

IniParsedLine ParseIniLine(const std::string& rawLine)
{
    // The tests run in a fixed order on the trimmed line: blank, comment, header, then key. A line
    // starting with ";" is therefore a comment even when it contains "=".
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
        // The comment is cut off before the bracket is looked for, so "[A] ; see [B]" names
        // section A and not everything up to the last bracket.
        const std::size_t semicolon = line.find(';');
        if (semicolon != std::string::npos)
            line.erase(semicolon);
        // The last bracket closes the name, so "[a]b]" is the section "a]b". Without any, the line
        // goes on to the key test: "[x=1" is the key "[x" with value 1.
        const std::size_t close = line.rfind(']');
        if (close != std::string::npos)
        {
            result.kind = IniLineKind::SectionHeader;
            result.first = TrimIni(line.substr(1, close - 1));
            return result;
        }
    }
    // The first unescaped "=" divides the line, so "a\=b=c=d" gives the key "a=b" and the value
    // "c=d".
    const std::size_t equals = ReplaceEscapedEquals(line, "  ").find('=');
    if (equals == std::string::npos)
    {
        result.kind = IniLineKind::Unrecognised;
        return result;
    }
    result.kind = IniLineKind::KeyValue;
    result.first = ReplaceEscapedEquals(TrimIni(line.substr(0, equals)), "=");
    // Values are taken literally: no escape is undone and no trailing comment removed, so "k=1 ;
    // note" has the value "1 ; note".
    result.second = TrimIni(line.substr(equals + 1));
    return result;
}

bool ReadFileBytes(const std::string& path, std::string& bytes) noexcept
{
    try
    {
        FileHandle file(std::fopen(path.c_str(), "rb"));
        if (!file)
            return false;
        if (std::fseek(file.get(), 0, SEEK_END) != 0)
            return false;
        // The size is where the position stands after seeking to the end; ftell reports failure as
        // a negative number.
        const long size = std::ftell(file.get());
        if (size < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0)
            return false;

        // Read up to the reported size in pieces, so a size that is not a real
        // length (some file systems report one for folders) allocates nothing.
        std::string content;
        const std::size_t total = static_cast<std::size_t>(size);
        constexpr std::size_t kPiece = 8 * 1024;
        // Reserves one piece at most; beyond that the string grows with what was really read.
        content.reserve(std::min(total, kPiece));
        char buffer[kPiece];
        while (content.size() < total)
        {
            // For a size of 20000 the pieces are 8192, 8192 and 3616 bytes.
            const std::size_t want = std::min(kPiece, total - content.size());
            const std::size_t got = std::fread(buffer, 1, want, file.get());
            content.append(buffer, got);
            // A short read ends the loop without being a failure in itself; ferror below decides
            // that.
            if (got < want)
                break;
        }
        // One more read past the size: nothing for a file, but it makes the
        // error of something that cannot be read (a folder) show when its
        // reported size was 0.
        if (content.size() == total)
            static_cast<void>(std::fread(buffer, 1, 1, file.get()));
        if (std::ferror(file.get()))
            return false;
        // The caller's string changes only here, after every check, so a failed read leaves it as
        // it was.
        bytes.swap(content);
        return true;
    }
    catch (...)
    {
        return false;
    }
}

std::vector<std::string> SplitIniLines(const std::string& bytes)
{
    // There is always at least one line: empty input gives one empty line, and "a\r\n" gives "a"
    // and an empty one. Carriage returns and zero bytes vanish wherever they stand, not just at
    // line ends.
    std::vector<std::string> lines;
    std::string current;
    for (char c : bytes)
    {
        if (c == '\r' || c == '\0')
            continue;
        if (c == '\n')
        {
            lines.push_back(std::move(current));
            // A moved-from string may hold anything, so it is emptied before the next line is
            // collected.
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

namespace
{
    // The reader's walk over a file's bytes, into `document` (which it merges
    // into) and, with `keptLines`, the raw lines the merge needs.
    void ParseIniBytes(const std::string& bytes, IniDocument& document, std::vector<std::string>* keptLines)
    {
        // Stays false up to the first header. Keys before it belong to no section, so they are
        // neither stored nor kept, and a save through the merge drops them.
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
                // Creates the section even if no key follows. A header that appears again
                // continues the section already there.
                document[current];
                break;
            case IniLineKind::KeyValue:
                // A repeated key keeps its first position and takes the last value: "k=1" followed
                // by "k=2" leaves k at 2.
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
            // Decided after the line has been parsed, since moving it out leaves nothing to parse.
            if (keep && keptLines)
                keptLines->push_back(std::move(line));
        }
    }
}

bool LoadIniDocument(const std::string& path, IniDocument& document,
                     std::vector<std::string>* keptLines) noexcept
{
    try
    {
        std::string bytes;
        if (!ReadFileBytes(path, bytes))
            return false;

        // Works on a copy, so a failure halfway leaves the caller's document whole. Keys already
        // in it stay unless the file sets them.
        IniDocument result = document;
        std::vector<std::string> kept;
        ParseIniBytes(bytes, result, keptLines ? &kept : nullptr);
        document = std::move(result);
        if (keptLines)
            keptLines->swap(kept);
        return true;
    }
    catch (...)
    {
        return false;
    }
}

// ---- writing ------------------------------------------------------------------

std::string RenderIniDocument(const IniDocument& document)
{
    // Used when there is no file to merge with: no blank lines between sections and no line end
    // after the last line. An empty document gives empty text.
    std::vector<std::string> lines;
    for (const auto& [name, section] : document)
    {
        lines.push_back("[" + name + "]");
        for (const auto& [key, value] : section)
            lines.push_back(KeyLine(key, value));
    }
    return Join(lines);
}

// Rewrites the file's own lines to match document. The parameter existing must be what those same
// lines parse to, since it tells which keys and sections are new. Lines "[A]", "x=1", "", "[B]",
// "y=2" merged with A holding x=5 and z=3, and C holding w=1, give "[A]", "x=5", "z=3", "", "[C]",
// "w=1": x is changed, z goes in after it, B is dropped and C is appended.
std::vector<std::string> MergeIniLines(const std::vector<std::string>& lines,
                                       const IniDocument& document,
                                       const IniDocument& existing)
{
    std::vector<std::string> output;
    output.reserve(lines.size());

    bool hasCurrent = false;      // a section header has been seen
    std::string current;          // name of the section being walked
    bool inSection = false;       // a section the document has is being copied
    bool skipSection = false;     // a section the document lacks is being dropped
    bool dropNextBlank = false;   // the next empty line goes with the dropped section
    bool addNewKeys = false;      // the current section has ended: add its new keys
    std::size_t lastKeyPos = 0;   // output position after the current section's last key
    // Sections whose new keys are in: a section whose header stands twice
    // gets them once, at the end of its first copy, where the reader puts the
    // section and every key it first meets.
    std::unordered_set<std::string> keysAdded;

    // Inserts the document keys that the file's section lacks after its last key.
    auto insertNewKeys = [&]()
    {
        if (!hasCurrent)
            return;
        const IniSection* wanted = document.find(current);
        const IniSection* had = existing.find(current);
        // The set's insert fails for a name already in it, which is what stops a second copy of
        // the section from getting the keys again.
        if (!wanted || !had || !keysAdded.insert(current).second)
            return;
        std::vector<std::string> added;
        for (const auto& [key, value] : *wanted)
        {
            if (!had->has(key))
                added.push_back(KeyLine(key, value));
        }
        // Inserting after the last key, not at the end of output, keeps the blank lines and
        // comments that close the section below its new keys.
        output.insert(output.begin() + static_cast<std::ptrdiff_t>(lastKeyPos),
                      added.begin(), added.end());
    };

    for (std::size_t i = 0; i < lines.size(); ++i)
    {
        const std::string& line = lines[i];
        // No header follows the last line, so the section still open there gets its new keys on
        // this line.
        const bool isLast = i + 1 == lines.size();
        // A header that ends a copied section goes round twice: the first pass adds the old
        // section's keys, the second handles the header itself. Other lines take one pass.
        for (;;)
        {
            if (!addNewKeys)
            {
                const IniParsedLine parsed = ParseIniLine(line);
                bool nextLine = false;   // leave this line without the new-keys step
                switch (parsed.kind)
                {
                case IniLineKind::SectionHeader:
                    if (inSection)
                    {
                        // The name in current is left alone in this pass, because insertNewKeys
                        // still needs that of the section that just ended.
                        addNewKeys = true;
                        inSection = false;
                        break;
                    }
                    hasCurrent = true;
                    current = parsed.first;
                    if (document.has(current))
                    {
                        inSection = true;
                        skipSection = false;
                        dropNextBlank = false;
                        output.push_back(line);
                        // Starts right below the header, so a section without keys gets its new
                        // ones there.
                        lastKeyPos = output.size();
                    }
                    else
                    {
                        skipSection = true;
                        // Drops one empty line along with the section, so that no double gap
                        // remains. Comments inside a dropped section are still copied.
                        dropNextBlank = true;
                        nextLine = true;
                    }
                    break;
                case IniLineKind::KeyValue:
                    if (skipSection)
                    {
                        nextLine = true;
                        break;
                    }
                    if (const IniSection* section = hasCurrent ? document.find(current) : nullptr)
                    {
                        // A key the document no longer has matches nothing here, so its line is
                        // left out.
                        if (const std::string* value = section->find(parsed.first))
                        {
                            // An unchanged value keeps its line exactly, spacing included.
                            if (*value == parsed.second)
                            {
                                output.push_back(line);
                            }
                            else
                            {
                                // Everything up to the old value is reused: "k = old" has "=" at 2
                                // and its value at 4, so "k = " is kept and "new" added. When
                                // nothing follows the "=", the whole line is kept and the value
                                // goes after it.
                                const std::size_t equals = ReplaceEscapedEquals(line, "  ").find('=');
                                const std::size_t valueStart = line.find_first_not_of(kIniWhiteSpace, equals + 1);
                                std::string rebuilt = valueStart == std::string::npos ? line : line.substr(0, valueStart);
                                rebuilt += TrimIni(*value);
                                output.push_back(std::move(rebuilt));
                            }
                            // Counts only lines that were copied, so new keys follow the last
                            // surviving key and not a dropped one.
                            lastKeyPos = output.size();
                        }
                    }
                    break;
                case IniLineKind::Blank:
                case IniLineKind::Comment:
                    // Tests the raw line, so one holding just blanks is copied and does not use up
                    // the pending drop.
                    if (line.empty() && dropNextBlank)
                        dropNextBlank = false;
                    else
                        output.push_back(line);
                    break;
                case IniLineKind::Unrecognised:
                    // Never among the kept lines; dropped like the reader drops it.
                    break;
                }
                // Lines of a dropped section have no keys to add, so they skip that step, even on
                // the last line.
                if (nextLine)
                    break;
            }

            if (addNewKeys || isLast)
                insertNewKeys();
            if (!addNewKeys)
                break;
            addNewKeys = false;   // and handle the same line again
        }
    }

    for (const auto& [name, section] : document)
    {
        // Sections the file already has were dealt with in the walk; the rest follow at the end in
        // document order.
        if (existing.has(name))
            continue;
        output.push_back("[" + name + "]");
        for (const auto& [key, value] : section)
            output.push_back(KeyLine(key, value));
    }
    return output;
}

bool IniKeyLineReadsBack(const std::string& key, const std::string& value)
{
    // The key as a document holds it: trimmed.
    const std::string line = KeyLine(TrimIni(key), value);
    // Such a byte is fatal to a single line even if ParseIniLine would accept it, because
    // SplitIniLines removes it or breaks the line there first.
    if (HasLineBreakOrZero(line))
        return false;
    // The key "k\" is written as "k\=v", where the "=" now counts as escaped, so no key is found.
    // A key starting with ";" would come back as a comment.
    const IniParsedLine parsed = ParseIniLine(line);
    return parsed.kind == IniLineKind::KeyValue && parsed.first == TrimIni(key) && parsed.second == TrimIni(value);
}

bool IniHeaderReadsBack(const std::string& name)
{
    // A name such as "a;b" fails: the header is cut at the semicolon, which takes its closing
    // bracket away.
    const std::string line = "[" + name + "]";
    if (HasLineBreakOrZero(line))
        return false;
    const IniParsedLine parsed = ParseIniLine(line);
    return parsed.kind == IniLineKind::SectionHeader && parsed.first == TrimIni(name);
}

// Checks both directions: first that each section and key of the document reads back with its
// trimmed value, then that the text holds nothing beyond them. The first miss or extra found fails
// the check and sets problem.
bool IniTextHoldsDocument(const std::string& text, const IniDocument& document, std::string& problem)
{
    IniDocument read;
    ParseIniBytes(text, read, nullptr);

    // What does not read back: a section (key empty) or a key of one.
    struct Miss
    {
        // Both pointers lead into document, which is not changed while misses is in use.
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
            // A section that is missing altogether makes every one of its keys a miss as well.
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
            // With the keys "ab" and "a\rb" the second is read as "ab" too and overwrites its
            // value. Both are then misses, but only "a\rb" fails on its own line, so the message
            // names it. If none fails alone, the first miss is named.
            const bool own = miss.key ? !IniKeyLineReadsBack(*miss.key, document.find(*miss.section)->get(*miss.key))
                                      : !IniHeaderReadsBack(*miss.section);
            if (own)
            {
                named = &miss;
                break;
            }
        }
        if (named->key)
            problem = "the key \"" + Shown(*named->key) + "\" in [" + Shown(*named->section) +
                      "] cannot be written so that it reads back the same (the file format's only escape is \\=)";
        else
            problem = "the section name \"" + Shown(*named->section) +
                      "\" cannot be written so that it reads back the same";
        return false;
    }
    for (const auto& [name, section] : read)
    {
        const IniSection* wanted = document.find(name);
        // Keys are looked at before the section itself, so an unwanted section is reported by its
        // first key, and by name only when it has none.
        for (const auto& [key, value] : section)
        {
            if (!wanted || !wanted->has(key))
            {
                problem = "the text would add the key \"" + Shown(key) + "\" in [" + Shown(name) +
                          "], which is not among the settings to write";
                return false;
            }
        }
        if (!wanted)
        {
            problem = "the text would add the section [" + Shown(name) + "], which is not among the settings to write";
            return false;
        }
    }
    return true;
}

bool SaveIniDocument(const std::string& path, const IniDocument& document, SaveFailure* failure) noexcept
{
    SaveFailure local;
    SaveFailure& f = failure ? *failure : local;
    f = SaveFailure{};
    try
    {
        if (path.empty())
        {
            f.problem = "no file name";
            return false;
        }
        std::string text;
        // A new file needs no merging; an existing one is loaded so that its comments, order and
        // spacing survive.
        if (!Platform::PathExists(path))
        {
            text = RenderIniDocument(document);
        }
        else
        {
            // Has to start empty: anything already in it would pass for content of the file, and
            // the merge would then fail to add it.
            IniDocument existing;
            std::vector<std::string> lines;
            if (!LoadIniDocument(path, existing, &lines))
            {
                f.problem = "it cannot be read";
                return false;
            }
            text = Join(MergeIniLines(lines, document, existing));
        }
        // Runs before anything is written, so a document the format cannot express leaves the file
        // untouched, with the offending name already in f.problem.
        if (!IniTextHoldsDocument(text, document, f.problem))
            return false;
        return SaveFileText(path, text, &f);
    }
    catch (...)
    {
        f.problem = "out of memory";
        return false;
    }
}

// Writes the text as given, without the check that SaveIniDocument makes; callers who need it run
// IniTextHoldsDocument themselves.
bool SaveIniText(const std::string& path, const std::string& text, SaveFailure* failure) noexcept
{
    return SaveFileText(path, text, failure);
}
