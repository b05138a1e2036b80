// A small INI reader and writer: the document model (IniDocument.cpp), the
// reader (IniRead.cpp), the writer and save (IniWrite.cpp), the merge into an
// existing file's lines (IniMerge.cpp) and the read-back check
// (IniReadBack.cpp).
//
// Reading turns a file into an IniDocument: sections of key/value texts, both
// kept in the order they first appeared. Writing is a merge, not a rewrite:
// when the file exists, its own layout (comments, blank lines, order and
// spelling of sections and keys, spacing around "=") is kept and only the value
// text of changed keys is replaced; missing keys go after the last key of their
// section and missing sections are appended at the end. Names and keys match
// exactly, with case, after trimming " \t\n\r\f\v" from both ends.
//
// A save writes nothing that does not read back as the document it was
// given: the format's only escape is "\=", so a key that ends in a backslash,
// starts with ";" or "[", or holds a line break or a zero byte cannot be
// written, and a document that needs such a line is refused.
#pragma once

#include "config/FileSave.h"
#include "platform/WholeFile.h"

#include <cstddef>
#include <deque>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// The six white-space characters trimmed from keys, names, values and lines.
inline constexpr const char* kIniWhiteSpace = " \t\n\r\f\v";

// Removes the white-space characters from both ends.
std::string TrimIni(const std::string& text);

// Insertion-ordered key -> value map. A key inserted again keeps its place.
// References returned by operator[] stay valid while more keys are added.
class IniSection
{
public:
    using Entry = std::pair<std::string, std::string>;
    using const_iterator = std::deque<Entry>::const_iterator;

    bool has(const std::string& key) const;
    // The value, or an empty text when the key is absent.
    std::string get(const std::string& key) const;
    // The value, or null when the key is absent.
    const std::string* find(const std::string& key) const;
    // The modifiable value; an absent key is appended with an empty value.
    std::string& operator[](const std::string& key);

    const_iterator begin() const { return m_Entries.begin(); }
    const_iterator end() const { return m_Entries.end(); }
    std::size_t size() const { return m_Entries.size(); }
    bool empty() const { return m_Entries.empty(); }

private:
    std::deque<Entry> m_Entries;
    std::unordered_map<std::string, std::size_t> m_Index;
};

// Insertion-ordered section name -> IniSection map, same rules as IniSection.
class IniDocument
{
public:
    using Entry = std::pair<std::string, IniSection>;
    using const_iterator = std::deque<Entry>::const_iterator;

    bool has(const std::string& name) const;
    // A copy of the section, or an empty section when absent.
    IniSection get(const std::string& name) const;
    // The section, or null when absent.
    const IniSection* find(const std::string& name) const;
    // The modifiable section; an absent one is appended empty.
    IniSection& operator[](const std::string& name);

    const_iterator begin() const { return m_Sections.begin(); }
    const_iterator end() const { return m_Sections.end(); }
    std::size_t size() const { return m_Sections.size(); }
    bool empty() const { return m_Sections.empty(); }

private:
    std::deque<Entry> m_Sections;
    std::unordered_map<std::string, std::size_t> m_Index;
};

enum class IniLineKind
{
    Blank,
    Comment,
    SectionHeader,
    KeyValue,
    Unrecognised,
};

// One classified line. SectionHeader: first is the name. KeyValue: first is the
// key (with "\=" unescaped to "="), second the value. Otherwise both are empty.
struct IniParsedLine
{
    IniLineKind kind = IniLineKind::Blank;
    std::string first;
    std::string second;
};

IniParsedLine ParseIniLine(const std::string& line);

// Reads a whole file as bytes (binary mode), through the platform layer's
// whole-file reader, up to the settings files' size limit. False when it
// cannot be opened, a read fails or it is larger than the limit; `bytes` is
// then unchanged, and `status`, when given, says which.
bool ReadFileBytes(const std::string& path, std::string& bytes, Platform::ReadStatus* status = nullptr) noexcept;

// The reason a settings file larger than the limit is refused, for the line
// that says so: "larger than 16 MiB (16777216 bytes), the limit for a
// settings file".
std::string IniTooLargeText();

// Splits file bytes into lines the way the reader does: every carriage return
// and zero byte is dropped, lines end at each line feed, and the text after the
// last line feed is one more line (possibly empty).
std::vector<std::string> SplitIniLines(const std::string& bytes);

// Reads the file into `document` (merging into what it already holds). False
// when the file cannot be opened or read or is larger than the limit
// (ReadFileBytes; `status` as there); `document` and `keptLines` are then
// unchanged. With `keptLines`, it receives the raw lines the merge needs: all
// except unrecognised lines and key lines above the first section header.
bool LoadIniDocument(const std::string& path, IniDocument& document, std::vector<std::string>* keptLines = nullptr,
                     Platform::ReadStatus* status = nullptr) noexcept;

// The text of a document for a file that does not exist yet: sections in
// order, no blank lines, "\r\n" between lines, nothing after the last.
std::string RenderIniDocument(const IniDocument& document);

// The lines of a file after merging `document` into the file's kept lines;
// `existing` is what the file held when read.
std::vector<std::string> MergeIniLines(const std::vector<std::string>& lines,
                                       const IniDocument& document,
                                       const IniDocument& existing);

// True when the key line a save writes for a new key reads back as this key
// and this value (trimmed); the same for a section header.
bool IniKeyLineReadsBack(const std::string& key, const std::string& value);
bool IniHeaderReadsBack(const std::string& name);

// True when `text`, read the way a file is read, holds exactly `document`:
// each of its sections, each key with its value trimmed, nothing else. False
// with `problem` naming the first key or section that does not, preferring
// the one whose own line cannot read back.
bool IniTextHoldsDocument(const std::string& text, const IniDocument& document, std::string& problem);

// Writes the document to the file: rendered when no file exists, merged into
// the file's layout otherwise, and refused when that text would not read back
// as the document. The file is replaced the safe way of SaveFileText
// (FileSave.h). False on any failure, with the reason in `failure`.
bool SaveIniDocument(const std::string& path, const IniDocument& document, SaveFailure* failure = nullptr) noexcept;
