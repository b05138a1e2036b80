// The document model: sections and keys in the order they first appeared.
#include "config/Ini.h"

#include <utility>

// Keeps sections and keys in insertion order in deques, each with a hash index from trimmed name
// to position. Lookup and insertion both trim first, so " a " and "a" meet the same entry. The
// positions stay true because entries are only appended, or popped again right after a failed
// insertion, and they still fit when a whole document is copied.
std::string TrimIni(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(kIniWhiteSpace);
    // Empty or all white space. Past this check a last character exists too: " ab " has first 1
    // and last 2, so length 2.
    if (first == std::string::npos)
        return {};
    const std::size_t last = text.find_last_not_of(kIniWhiteSpace);
    return text.substr(first, last - first + 1);
}

// ---- IniSection ---------------------------------------------------------------

bool IniSection::has(const std::string& key) const { return find(key) != nullptr; }

std::string IniSection::get(const std::string& key) const
{
    const std::string* value = find(key);
    return value ? *value : std::string();
}

const std::string* IniSection::find(const std::string& key) const
{
    const auto it = m_Index.find(TrimIni(key));
    return it == m_Index.end() ? nullptr : &m_Entries[it->second].second;
}

std::string& IniSection::operator[](const std::string& key)
{
    std::string trimmed = TrimIni(key);
    const auto it = m_Index.find(trimmed);
    if (it != m_Index.end())
        return m_Entries[it->second].second;
    m_Entries.emplace_back(trimmed, std::string());
    try
    {
        m_Index.emplace(std::move(trimmed), m_Entries.size() - 1);
    }
    catch (...)
    {
        // Without this removal the entry would be iterated yet not found by name, and the next
        // insertion of the key would append a twin.
        m_Entries.pop_back();
        throw;
    }
    return m_Entries.back().second;
}

// ---- IniDocument --------------------------------------------------------------

bool IniDocument::has(const std::string& name) const { return find(name) != nullptr; }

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

IniSection& IniDocument::operator[](const std::string& name)
{
    std::string trimmed = TrimIni(name);
    const auto it = m_Index.find(trimmed);
    if (it != m_Index.end())
        return m_Sections[it->second].second;
    m_Sections.emplace_back(trimmed, IniSection());
    try
    {
        // Runs after the append, so the position is size() - 1: the third section gets 2.
        m_Index.emplace(std::move(trimmed), m_Sections.size() - 1);
    }
    catch (...)
    {
        m_Sections.pop_back();
        throw;
    }
    return m_Sections.back().second;
}
