// The settings save: an old settings file (or none) and a document to save
// into it, either the editor's (the camera settings set from texts, saved by
// ConfigSystem::SaveSettings) or any document that starts from the file and
// changes or adds keys and sections, saved by SaveIniDocument.
//
// Input: one byte of flags (bit 0: the file exists, bit 1: the editor's
// save), the old file's bytes up to the first two zero bytes, then the edits.
//
// Properties:
//   - the save succeeds, or (only for a key the format cannot hold) fails
//     and leaves the file byte for byte as it was;
//   - the file then reads back as exactly the document: every key with its
//     value, no other key, every section;
//   - a second save of the same document changes nothing;
//   - every line of the old file that the document does not change (a
//     comment, a blank line, a header, a key whose value stays) is still
//     there, unaltered and in order;
//   - a key the old file lacked is written once; one it had keeps its count.
#include "FuzzSupport.h"
#include "base/Log.h"
#include "config/ConfigSystem.h"
#include "config/Ini.h"
#include "platform/Platform.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{
    // Text without the bytes no line can hold; `forName` also drops ';'
    // (a section header ends at it).
    std::string Clean(std::string text, bool forName)
    {
        std::string out;
        for (char c : text)
            if (c != '\r' && c != '\n' && c != '\0' && !(forName && c == ';'))
                out += c;
        return TrimIni(out);
    }

    // Whether a key line the writer makes ("=" escaped) reads back as this
    // key and value.
    bool Writable(const std::string& key, const std::string& value)
    {
        std::string line;
        for (char c : key)
            line += c == '=' ? std::string("\\=") : std::string(1, c);
        line += "=" + TrimIni(value);
        const IniParsedLine p = ParseIniLine(line);
        return p.kind == IniLineKind::KeyValue && p.first == key && p.second == TrimIni(value);
    }

    using Counts = std::map<std::pair<std::string, std::string>, int>;

    // Key lines per (section, key).
    void CountLines(const std::vector<std::string>& lines, Counts& keys)
    {
        bool inSection = false;
        std::string current;
        for (const std::string& line : lines)
        {
            const IniParsedLine p = ParseIniLine(line);
            if (p.kind == IniLineKind::SectionHeader)
            {
                inSection = true;
                current = p.first;
            }
            else if (p.kind == IniLineKind::KeyValue && inSection)
                ++keys[{current, p.first}];
        }
    }
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Log::SetPrintLevel(-1);  // the save's own lines
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const bool hasFile = data[0] & 1;
    const bool editorSave = data[0] & 2;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t split = rest.find(std::string("\0\0", 2));
    const std::string old = rest.substr(0, split);
    const std::string edits = split == std::string::npos ? std::string() : rest.substr(split + 2);

    const std::string path = Fuzz::ScratchFolder() + "LorvaneAE.ini";
    std::remove(path.c_str());
    std::remove((path + ".tmp").c_str());
    if (hasFile)
        Fuzz::WriteFile(path, old);

    IniDocument oldDocument;
    std::vector<std::string> oldKept;
    if (hasFile)
        FUZZ_CHECK(LoadIniDocument(path, oldDocument, &oldKept), "the old file must read");

    // The document, and the save.
    FuzzedDataProvider in(reinterpret_cast<const std::uint8_t*>(edits.data()), edits.size());
    IniDocument document = oldDocument;
    bool saved = false;
    if (editorSave)
    {
        ConfigSystem config;
        for (int i = 0; i < 32 && in.remaining_bytes() > 0; ++i)
        {
            const SettingInfo& info = kCameraSettings[in.ConsumeIntegralInRange<std::size_t>(0, kCameraSettingCount - 1)];
            AssignSettingText(config, info, in.ConsumeRandomLengthString(24));
        }
        for (const SettingInfo& info : kCameraSettings)
            document[info.section][info.key] = SettingText(config, info);
        config.m_ConfigFile = path;
        saved = config.SaveSettings();
    }
    else
    {
        std::vector<std::string> names;
        for (const auto& entry : document)
            names.push_back(entry.first);
        for (int i = 0; i < 32 && in.remaining_bytes() > 0; ++i)
        {
            std::string section, key;
            switch (in.ConsumeIntegralInRange(0, 2))
            {
            case 0: {  // a camera key
                const SettingInfo& info =
                    kCameraSettings[in.ConsumeIntegralInRange<std::size_t>(0, kCameraSettingCount - 1)];
                section = info.section;
                key = info.key;
                break;
            }
            case 1:  // a key of a section the document has
                if (names.empty())
                    continue;
                section = names[in.ConsumeIntegralInRange<std::size_t>(0, names.size() - 1)];
                key = Clean(in.ConsumeRandomLengthString(16), false);
                break;
            default:
                section = Clean(in.ConsumeRandomLengthString(16), true);
                key = Clean(in.ConsumeRandomLengthString(16), false);
                break;
            }
            document[section][key] = Clean(in.ConsumeRandomLengthString(24), false);
        }
        saved = SaveIniDocument(path, document);
    }

    // A key the file cannot hold: written, it would read back as another
    // key or not at all. Such a document must be refused.
    bool unwritable = false;
    std::string unwritableKey;
    for (const auto& [name, section] : document)
        for (const auto& [key, value] : section)
            if (!oldDocument.get(name).has(key) && !Writable(key, value))
            {
                unwritable = true;
                unwritableKey = "[" + name + "] " + key;
            }
    const std::string now = Fuzz::ReadFile(path);
    if (!saved)
    {
        FUZZ_CHECK(unwritable, "a save that can be written fails");
        FUZZ_CHECK(hasFile ? now == old : !Platform::PathExists(path), "a failed save changed the file");
        return 0;
    }
    FUZZ_CHECK(!unwritable, "a key the file cannot hold was saved: " + Fuzz::Show(unwritableKey));

    // Reads back as the document.
    IniDocument back;
    std::vector<std::string> ignored;
    FUZZ_CHECK(LoadIniDocument(path, back, &ignored), "the saved file must read");
    FUZZ_CHECK(back.size() == document.size(), "sections: " + std::to_string(back.size()) + " read, " +
                                                   std::to_string(document.size()) + " saved");
    for (const auto& [name, section] : document)
    {
        const IniSection* read = back.find(name);
        FUZZ_CHECK(read && read->size() == section.size(), "section [" + Fuzz::Show(name) + "]");
        for (const auto& [key, value] : section)
            FUZZ_CHECK(read->get(key) == value && read->has(key), "[" + Fuzz::Show(name) + "] " + Fuzz::Show(key) +
                                                                      ": saved " + Fuzz::Show(value) + ", read " +
                                                                      Fuzz::Show(read->get(key)));
    }

    // A second save changes nothing.
    FUZZ_CHECK(SaveIniDocument(path, document), "the second save failed");
    FUZZ_CHECK(Fuzz::ReadFile(path) == now, "the second save changed the file");

    // The old file's unchanged lines, in order.
    const std::vector<std::string> lines = SplitIniLines(now);
    std::size_t at = 0;
    std::string current;
    for (const std::string& line : oldKept)
    {
        const IniParsedLine p = ParseIniLine(line);
        if (p.kind == IniLineKind::SectionHeader)
            current = p.first;
        if (p.kind == IniLineKind::KeyValue && document.get(current).get(p.first) != p.second)
            continue;  // its value changes
        while (at < lines.size() && lines[at] != line)
            ++at;
        FUZZ_CHECK(at < lines.size(), "an unchanged line was altered or lost: " + Fuzz::Show(line));
        ++at;
    }

    // Each key once more than never: new keys once, old keys as often as before.
    Counts oldKeys, newKeys;
    CountLines(oldKept, oldKeys);
    CountLines(lines, newKeys);
    for (const auto& [name, section] : document)
        for (const auto& [key, value] : section)
        {
            const int before = oldKeys[{name, key}];
            const int after = newKeys[{name, key}];
            FUZZ_CHECK(after == (before ? before : 1), "[" + Fuzz::Show(name) + "] " + Fuzz::Show(key) +
                                                           " is in the file " + std::to_string(after) +
                                                           " times, was " + std::to_string(before));
        }
    return 0;
}
