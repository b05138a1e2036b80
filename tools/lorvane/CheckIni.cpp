// check-ini: what the plug-in makes of a settings file at start-up.
//
// The values are the document the INI module reads (the last of duplicated
// keys wins) and each is converted by the settings table's own conversion on
// a scratch record. Line numbers come from the module's own line splitting
// and classification, so they are the file's line numbers.
#include "Commands.h"
#include "LorvaneTool.h"
#include "RangeWarning.h"

#include "config/ConfigSystem.h"
#include "config/SettingLookup.h"
#include "config/Ini.h"

#include "config/SettingDescriptions.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace LorvaneTool
{
    namespace
    {
        // What the plug-in reads for a numeric key without a usable number.
        std::string TakesDefault(const SettingInfo& info)
        {
            const SettingDescription* row = FindSettingDescription(info.key);
            return row ? std::string("takes its default ") + row->shippedDefault : std::string("read as 0");
        }
    }

    const char* const kCheckIniHelp =
        "usage: lorvane check-ini [--preset] FILE\n"
        "\n"
        "Reads the settings file FILE the way Lorvane AE reads it at start-up and\n"
        "lists, per section, every key that is\n"
        "  missing          (a number then takes its default, a text is empty),\n"
        "  unknown          (in no section of the settings table, or in the wrong one),\n"
        "  duplicated       (the plug-in reads the last line),\n"
        "  not convertible  (its text does not begin with a value of the key's type),\n"
        "with the line number and the text found, then one summary line. Lines the\n"
        "plug-in ignores are listed too: lines that are not a key, a section header\n"
        "or a \";\" comment (such as \"# note\"), and keys above the first section\n"
        "header. The editor's save removes such lines from the file.\n"
        "\n"
        "Warnings, which do not change the exit status, point at values that read\n"
        "but are likely not what was meant: a text value with a \";\" in it (a note\n"
        "after a text becomes part of the text), a number read only in part (the\n"
        "plug-in reads a number up to the first character that is no part of it:\n"
        "\"85,5\" reads 85, \"1 ; on\" reads 1; the part ignored is named), and a\n"
        "number outside its useful range (the range of its slider in the editor,\n"
        "given in the shipped file's comments; the plug-in uses every value as\n"
        "written).\n"
        "\n"
        "With --preset, FILE is a preset of the editor (Presets\\NAME.ini beside the\n"
        "settings file), read as the editor reads it when it is applied: camera\n"
        "sections only, no MODULE DATA needed, and a key it lacks stays as it is.\n"
        "Problems, which keep the editor from applying any of it, are keys that are\n"
        "no camera setting of their section and values that are no number; values\n"
        "outside their useful range, numbers read in part, keys given twice and\n"
        "lines that are no key are warnings.\n"
        "\n"
        "exit status:\n"
        "  0  the plug-in reads every key cleanly and ignores no line (--preset:\n"
        "     the editor applies the preset)\n"
        "  1  something was listed\n"
        "  2  bad arguments, or FILE is missing, a folder, empty or unreadable\n";

    namespace
    {
        // One line on which a key was found; line numbers start at 1.
        struct Occurrence
        {
            std::size_t line = 0;
            std::string value;
        };

        struct SeenKey
        {
            // A key is given its first occurrence as soon as it is added, so the list is never
            // empty and the calls to front() and back() in the reports rely on that.
            std::string key;
            std::vector<Occurrence> occurrences;
        };

        struct Ignored
        {
            std::size_t line = 0;
            std::string reason;
        };

        // What the walk over the file's lines found in one section.
        struct SeenSection
        {
            // The line of the first header with this name. A later header of the same name adds
            // its keys to this record and leaves the number alone.
            std::size_t headerLine = 0;
            std::vector<SeenKey> keys;  // file order of first appearance
            // Maps a key to its position in keys. Positions stay right when the vector grows,
            // where pointers to its elements would not.
            std::map<std::string, std::size_t> index;
            std::vector<Ignored> ignored;

            // The pointer leads into keys and holds only until another key is added, so lookups
            // belong after the walk over the lines has ended.
            const SeenKey* Find(const std::string& key) const
            {
                const auto it = index.find(key);
                return it == index.end() ? nullptr : &keys[it->second];
            }
        };

        struct Counts
        {
            std::size_t missing = 0, unknown = 0, duplicated = 0, unconvertible = 0, ignored = 0;
            std::size_t warnings = 0;  // not problems: the exit status leaves them out
            // Counts findings, not keys: a key that stands on two lines and whose last value does
            // not convert adds one to duplicated and one to unconvertible, so 2 in total.
            std::size_t Total() const { return missing + unknown + duplicated + unconvertible + ignored; }
        };

        const char* TypeName(SettingType type)
        {
            switch (type)
            {
            case SettingType::Text: return "a text";
            case SettingType::Int: return "an integer";
            case SettingType::HexInt: return "a base-16 integer";
            case SettingType::Float: return "a number";
            case SettingType::Flag: return "a flag (an integer, 0 is off)";
            }
            // Reached only for a value that matches none of the cases above.
            return "its type";
        }

        // The settings of one section, in record order.
        std::vector<const SettingInfo*> SettingsOf(const std::string& section)
        {
            // Holds pointers into the settings tables, not copies. A name that no entry uses gives
            // an empty list.
            std::vector<const SettingInfo*> settings;
            for (const SettingInfo& info : kModuleSettings)
                if (section == info.section)
                    settings.push_back(&info);
            for (const SettingInfo& info : kCameraSettings)
                if (section == info.section)
                    settings.push_back(&info);
            return settings;
        }

        std::string LineText(std::size_t line) { return "line " + std::to_string(line); }

        std::string LineList(const std::vector<Occurrence>& occurrences, std::size_t upTo)
        {
            std::string text = upTo == 1 ? "line " : "lines ";
            for (std::size_t i = 0; i < upTo; ++i)
                text += (i ? ", " : "") + std::to_string(occurrences[i].line);
            return text;
        }

        void AddKnownSection(const std::string& name, const SeenSection* seen, const IniDocument& document,
                             Table& table, Counts& counts)
        {
            const std::vector<const SettingInfo*> settings = SettingsOf(name);
            std::vector<std::vector<std::string>> rows;
            if (!seen)
            {
                rows.push_back({"", "-", "missing section: its " + Plural(settings.size(), "key is", "keys are") +
                                             " missing"});
                counts.missing += settings.size();
            }
            else
            {
                const IniSection* values = document.find(name);
                ConfigSystem scratch;
                for (const SettingInfo* info : settings)
                {
                    const SeenKey* key = seen->Find(info->key);
                    if (!key || !values || !values->has(info->key))
                    {
                        rows.push_back({info->key, "-",
                                        info->type == SettingType::Text ? "missing (read as an empty text)"
                                                                        : "missing (" + TakesDefault(*info) + ")"});
                        ++counts.missing;
                        continue;
                    }
                    const std::vector<Occurrence>& all = key->occurrences;
                    const std::size_t readLine = all.back().line;
                    if (all.size() > 1)
                    {
                        rows.push_back({info->key, LineText(readLine),
                                        "duplicated (also on " + LineList(all, all.size() - 1) +
                                            "); the plug-in reads this line"});
                        ++counts.duplicated;
                    }
                    const std::string text = values->get(info->key);
                    if (info->type == SettingType::Text && text.find(';') != std::string::npos)
                    {
                        rows.push_back({info->key, LineText(readLine),
                                        "warning: the text goes on after a \";\", and the plug-in reads all of it, "
                                        "a note included: " +
                                            Quoted(text)});
                        ++counts.warnings;
                    }
                    if (!AssignSettingText(scratch, *info, text))
                    {
                        rows.push_back({info->key, LineText(readLine),
                                        std::string("does not convert to ") + TypeName(info->type) + ": " +
                                            Quoted(text) + " (" + TakesDefault(*info) + ")"});
                        ++counts.unconvertible;
                    }
                    else
                    {
                        for (const std::string& warning :
                             {PartlyReadWarning(*info, text), OutOfRangeWarning(*info, text)})
                        {
                            if (warning.empty())
                                continue;
                            rows.push_back({info->key, LineText(readLine), warning});
                            ++counts.warnings;
                        }
                    }
                }
                for (const SeenKey& key : seen->keys)
                {
                    if (std::any_of(settings.begin(), settings.end(),
                                    [&](const SettingInfo* info) { return key.key == info->key; }))
                        continue;
                    std::string problem = "unknown key, not read";
                    if (const SettingInfo* elsewhere = FindSetting(key.key))
                        problem += std::string(" (it belongs in [") + elsewhere->section + "])";
                    rows.push_back({key.key, LineText(key.occurrences.front().line), problem});
                    ++counts.unknown;
                }
                for (const Ignored& ignored : seen->ignored)
                {
                    rows.push_back({"", LineText(ignored.line), ignored.reason});
                    ++counts.ignored;
                }
            }
            if (rows.empty())
                return;
            table.Line("[" + name + "]");
            for (auto& row : rows)
                table.Row(std::move(row));
        }

        // Reports a section that the settings table does not have. The header counts as one
        // unknown and each different key as one more, so a section with 3 keys adds 4. Its keys
        // are still looked up, as they may be known ones under a wrong header.
        void AddUnknownSection(const std::string& name, const SeenSection& seen, Table& table, Counts& counts)
        {
            table.Line("[" + name + "]");
            table.Row({"", LineText(seen.headerLine), "unknown section, nothing in it is read"});
            ++counts.unknown;
            for (const SeenKey& key : seen.keys)
            {
                std::string problem = "unknown key, not read";
                if (const SettingInfo* elsewhere = FindSetting(key.key))
                    problem += std::string(" (it belongs in [") + elsewhere->section + "])";
                table.Row({key.key, LineText(key.occurrences.front().line), problem});
                ++counts.unknown;
            }
            for (const Ignored& ignored : seen.ignored)
            {
                table.Row({"", LineText(ignored.line), ignored.reason});
                ++counts.ignored;
            }
        }

        // Joins the counts that are not zero, in a fixed order: 2 missing and 1 ignored give "2
        // missing, 1 ignored line". Warnings are named here too, although Total leaves them out.
        std::string Summary(const Counts& counts)
        {
            std::string text;
            auto add = [&](std::size_t count, const std::string& what) {
                if (count == 0)
                    return;
                text += (text.empty() ? "" : ", ") + std::to_string(count) + " " + what;
            };
            add(counts.missing, "missing");
            add(counts.unknown, "unknown");
            add(counts.duplicated, "duplicated");
            add(counts.unconvertible, "not convertible");
            add(counts.ignored, counts.ignored == 1 ? "ignored line" : "ignored lines");
            add(counts.warnings, counts.warnings == 1 ? "warning" : "warnings");
            return text;
        }
    }

    int CheckIni(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
    {
        ParsedArgs parsed;
        if (!ParseArgs("check-ini", args, {{"--preset", false}}, 1, parsed, err))
            return kExitUsage;
        if (parsed.help)
        {
            out << kCheckIniHelp;
            return kExitOk;
        }
        const std::string& path = parsed.positional[0];
        if (parsed.Has("--preset"))
            return CheckPreset(path, out, err);

        std::string bytes;
        if (!ReadSettingsFile(path, bytes, err))
            return kExitUsage;
        // The document exactly as the plug-in's start-up reads it.
        IniDocument document;
        if (!LoadIniDocument(path, document))
        {
            FileError(err, path, "cannot be read");
            return kExitUsage;
        }

        // Where each key stands in the file, and the lines nothing reads.
        std::map<std::string, SeenSection> sections;
        std::vector<std::string> sectionOrder;
        SeenSection beforeFirst;
        SeenSection* current = nullptr;
        const std::vector<std::string> lines = SplitIniLines(bytes);
        for (std::size_t i = 0; i < lines.size(); ++i)
        {
            const std::size_t number = i + 1;
            const IniParsedLine parsed = ParseIniLine(lines[i]);
            switch (parsed.kind)
            {
            case IniLineKind::SectionHeader:
            {
                auto [it, inserted] = sections.try_emplace(parsed.first);
                if (inserted)
                {
                    it->second.headerLine = number;
                    sectionOrder.push_back(parsed.first);
                }
                current = &it->second;
                break;
            }
            case IniLineKind::KeyValue:
                if (!current)
                {
                    beforeFirst.ignored.push_back(
                        {number, "key " + parsed.first + " above the first section header, not read: " +
                                     Quoted(TrimIni(lines[i]))});
                    break;
                }
                {
                    auto [it, inserted] = current->index.try_emplace(parsed.first, current->keys.size());
                    if (inserted)
                        current->keys.push_back({parsed.first, {}});
                    current->keys[it->second].occurrences.push_back({number, parsed.second});
                }
                break;
            case IniLineKind::Unrecognised:
            {
                std::string reason = "not a key, a section header or a ; comment, ignored: " + Quoted(TrimIni(lines[i]));
                if (number == 1 && lines[i].compare(0, 3, "\xEF\xBB\xBF") == 0)
                    reason += " (the file starts with a UTF-8 byte-order mark, which the plug-in does not skip)";
                (current ? current : &beforeFirst)->ignored.push_back({number, reason});
                break;
            }
            case IniLineKind::Blank:
            case IniLineKind::Comment:
                break;
            }
        }

        Table table;
        Counts counts;
        if (!beforeFirst.ignored.empty())
        {
            table.Line("(before the first section header)");
            for (const Ignored& ignored : beforeFirst.ignored)
            {
                table.Row({"", LineText(ignored.line), ignored.reason});
                ++counts.ignored;
            }
        }
        std::vector<std::string> known;
        known.push_back(kModuleSettings[0].section);
        for (const char* name : kCameraSections)
            known.push_back(name);
        for (const std::string& name : known)
        {
            const auto it = sections.find(name);
            AddKnownSection(name, it == sections.end() ? nullptr : &it->second, document, table, counts);
        }
        for (const std::string& name : sectionOrder)
        {
            if (std::find(known.begin(), known.end(), name) == known.end())
                AddUnknownSection(name, sections.at(name), table, counts);
        }

        table.Print(out);
        const bool backupBeside = ReportBackupBeside(path, out);
        if (counts.Total() == 0)
        {
            out << path << ": all " << (kModuleSettingCount + kCameraSettingCount) << " keys read cleanly";
            if (counts.warnings)
                out << "; " << Plural(counts.warnings, "warning", "warnings") << " above";
            out << "\n";
            return backupBeside ? kExitProblems : kExitOk;
        }
        out << path << ": " << Plural(counts.Total(), "problem", "problems") << ": " << Summary(counts) << "\n";
        return kExitProblems;
    }
}
