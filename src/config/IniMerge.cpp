// The merge: a document written into the lines of the file it came from,
// keeping the file's layout.
//
// The walk goes through the file's kept lines section by section. A section
// the document has is copied: its key lines stay as they are, with only the
// value text of a changed key replaced, and keys the document no longer has
// are left out; when the section ends (at the next header or the last line)
// the document's keys the file lacks go in after its last key line. A section
// the document lacks is dropped, its header and keys with the empty line that
// follows it (its comments stay). Sections the file lacks go at the end.
#include "config/Ini.h"
#include "config/IniText.h"

#include <unordered_set>

namespace
{
    class LineMerge
    {
    public:
        LineMerge(const IniDocument& document, const IniDocument& existing, std::size_t lineCount)
            : m_Document(document), m_Existing(existing)
        {
            m_Output.reserve(lineCount);
        }

        void Line(const std::string& line)
        {
            const IniParsedLine parsed = ParseIniLine(line);
            switch (parsed.kind)
            {
            case IniLineKind::SectionHeader: Header(line, parsed.first); break;
            case IniLineKind::KeyValue: Key(line, parsed); break;
            case IniLineKind::Blank:
            case IniLineKind::Comment:
                if (line.empty() && m_DropNextBlank)
                    m_DropNextBlank = false;
                else
                    m_Output.push_back(line);
                break;
            case IniLineKind::Unrecognised:
                // Never among the kept lines; dropped like the reader drops it.
                break;
            }
        }

        // After the last line: the current section ends there.
        void End() { AddNewKeys(); }

        // The document's sections the file lacks, at the end.
        std::vector<std::string> Finish()
        {
            for (const auto& [name, section] : m_Document)
            {
                if (m_Existing.has(name))
                    continue;
                m_Output.push_back("[" + name + "]");
                for (const auto& [key, value] : section)
                    m_Output.push_back(IniKeyLine(key, value));
            }
            return std::move(m_Output);
        }

    private:
        enum class Walk
        {
            BeforeFirstHeader,  // key lines here are no part of any section
            Copying,            // a section the document has
            Dropping,           // a section the document lacks
        };

        void Header(const std::string& line, const std::string& name)
        {
            if (m_Walk == Walk::Copying)
                AddNewKeys();   // the copied section ends here
            m_Current = name;
            if (m_Document.has(m_Current))
            {
                m_Walk = Walk::Copying;
                m_DropNextBlank = false;
                m_Output.push_back(line);
                m_LastKeyPos = m_Output.size();
            }
            else
            {
                m_Walk = Walk::Dropping;
                m_DropNextBlank = true;
            }
        }

        void Key(const std::string& line, const IniParsedLine& parsed)
        {
            if (m_Walk != Walk::Copying)
                return;
            const std::string* value = m_Document.find(m_Current)->find(parsed.first);
            if (!value)
                return;
            if (*value == parsed.second)
            {
                m_Output.push_back(line);
            }
            else
            {
                const std::size_t equals = ReplaceIniEscapedEquals(line, "  ").find('=');
                const std::size_t valueStart = line.find_first_not_of(kIniWhiteSpace, equals + 1);
                std::string rebuilt = valueStart == std::string::npos ? line : line.substr(0, valueStart);
                rebuilt += TrimIni(*value);
                m_Output.push_back(std::move(rebuilt));
            }
            m_LastKeyPos = m_Output.size();
        }

        // The document keys the current section of the file lacks, after its
        // last key. A section whose header stands twice gets them once, at
        // the end of its first copy, where the reader puts the section and
        // every key it first meets.
        void AddNewKeys()
        {
            if (m_Walk == Walk::BeforeFirstHeader)
                return;
            const IniSection* wanted = m_Document.find(m_Current);
            const IniSection* had = m_Existing.find(m_Current);
            if (!wanted || !had || !m_KeysAdded.insert(m_Current).second)
                return;
            std::vector<std::string> added;
            for (const auto& [key, value] : *wanted)
            {
                if (!had->has(key))
                    added.push_back(IniKeyLine(key, value));
            }
            m_Output.insert(m_Output.begin() + static_cast<std::ptrdiff_t>(m_LastKeyPos), added.begin(), added.end());
        }

        const IniDocument& m_Document;
        const IniDocument& m_Existing;
        std::vector<std::string> m_Output;
        Walk m_Walk = Walk::BeforeFirstHeader;
        std::string m_Current;             // the name of the section being walked
        bool m_DropNextBlank = false;      // the next empty line goes with the dropped section
        std::size_t m_LastKeyPos = 0;      // output position after the copied section's last key
        std::unordered_set<std::string> m_KeysAdded;  // sections whose new keys are in
    };
}

std::vector<std::string> MergeIniLines(const std::vector<std::string>& lines,
                                       const IniDocument& document,
                                       const IniDocument& existing)
{
    LineMerge merge(document, existing, lines.size());
    for (const std::string& line : lines)
        merge.Line(line);
    if (!lines.empty())
        merge.End();
    return merge.Finish();
}
