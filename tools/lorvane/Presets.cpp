// check-ini --preset and presets: a preset file as the editor reads it when
// it is applied, and the presets of a settings folder, with the editor's own
// preset reader (config/Presets.h) and the ranges of its sliders.
#include "Commands.h"
#include "LorvaneTool.h"

#include "config/ConfigSystem.h"
#include "config/Presets.h"
#include "editor/PanelTable.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace LorvaneTool
{
    // The status words and exit codes named here are the ones Presets() below prints and returns,
    // so a change to either has to be made in both.
    const char* const kPresetsHelp =
        "usage: lorvane presets [SETTINGS_FOLDER]\n"
        "\n"
        "Lists the presets the editor keeps in SETTINGS_FOLDER's Presets folder (by\n"
        "default the folder of lorvane itself, where the release puts it beside\n"
        "LorvaneAE.ini): each preset's name, the number of camera keys it sets and\n"
        "what the editor would make of it when it is applied:\n"
        "  ok               applied as it stands,\n"
        "  N warnings       applied, with values outside their useful range or the\n"
        "                   like (\"lorvane check-ini --preset FILE\" lists them),\n"
        "  N problems       not applied at all: a key that is no camera setting of\n"
        "                   its section, or a value that is no number; the first is\n"
        "                   named.\n"
        "\n"
        "exit status:\n"
        "  0  no preset has a problem (also when there are none)\n"
        "  1  a preset has a problem\n"
        "  2  bad arguments, or SETTINGS_FOLDER is missing or not a folder\n";

    namespace
    {
        // The rows of one group of issues (a section), in the file's order.
        struct Group
        {
            // Also what AddIssue finds a group by: two issues share a group exactly when their
            // titles are equal.
            std::string title;
            std::vector<std::vector<std::string>> rows;
        };

        // Files one issue under the group of its title. The groups are searched one by one and a
        // title not met before goes to the end, so groups keep the order in which their first
        // issue arrived. CheckPreset passes the problems before the warnings, which puts a
        // section's problems above its warnings.
        void AddIssue(std::vector<Group>& groups, const PresetIssue& issue, bool warning)
        {
            const std::string title = !issue.section.empty() ? "[" + issue.section + "]"
                                      : issue.line          ? "(before the first section header)"
                                                            : "(the file)";
            Group* group = nullptr;
            for (Group& g : groups)
                if (g.title == title)
                    group = &g;
            if (!group)
            {
                // The pointer is taken after push_back, which may move the groups in memory, and
                // is used before the next group is added, so it is still valid below.
                groups.push_back({title, {}});
                group = &groups.back();
            }
            group->rows.push_back({issue.key, issue.line ? "line " + std::to_string(issue.line) : "-",
                                   (warning ? "warning: " : "") + issue.text});
        }

        std::string SettingsCount(std::size_t count)
        {
            return Plural(count, "camera setting", "camera settings") + " of " + std::to_string(kCameraSettingCount);
        }
    }

    // The exit status follows the problems alone: one problem gives 1, while warnings are listed
    // and still give 0. A file that cannot be read ends with 2 before anything is written to
    // `out`.
    int CheckPreset(const std::string& path, std::ostream& out, std::ostream& err)
    {
        std::string bytes;
        if (!ReadSettingsFile(path, bytes, err))
            return kExitUsage;
        // The slider ranges reach the reader through the EditorRange function. Presets() passes
        // the same one, so both commands judge a value by the same ranges.
        const PresetReading reading = ReadPresetText(bytes, &Menu::EditorRange);

        // Problems and warnings of a section together, sections in the order
        // the file names them.
        std::vector<Group> groups;
        for (const PresetIssue& issue : reading.problems)
            AddIssue(groups, issue, false);
        for (const PresetIssue& issue : reading.warnings)
            AddIssue(groups, issue, true);
        Table table;
        // The rows are moved into the table, so the groups must not be read again after this loop.
        for (Group& group : groups)
        {
            table.Line(group.title);
            for (auto& row : group.rows)
                table.Row(std::move(row));
        }
        table.Print(out);

        const std::size_t warnings = reading.warnings.size();
        // A file with 2 problems and 1 warning ends in "2 problems: the editor does not apply this
        // preset; 1 warning".
        if (!reading.problems.empty())
        {
            out << path << ": " << Plural(reading.problems.size(), "problem", "problems")
                << ": the editor does not apply this preset";
            if (warnings)
                out << "; " << Plural(warnings, "warning", "warnings");
            out << "\n";
            return kExitProblems;
        }
        out << path << ": a preset of " << SettingsCount(reading.values.size()) << ", read cleanly";
        if (reading.values.size() < kCameraSettingCount)
            out << " (the others stay as they are when it is applied)";
        if (warnings)
            out << "; " << Plural(warnings, "warning", "warnings") << " above";
        out << "\n";
        return kExitOk;
    }

    int Presets(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                const std::string& toolDirectory)
    {
        // The folder is optional: with no argument, the tool's own folder.
        std::string folder = toolDirectory.empty() ? std::string(".") : toolDirectory;
        // ParseArgs is asked for one positional argument, so it is called only when there are
        // arguments; an empty list is valid and keeps the default folder.
        if (!args.empty())
        {
            ParsedArgs parsed;
            if (!ParseArgs("presets", args, {}, 1, parsed, err))
                return kExitUsage;
            if (parsed.help)
            {
                out << kPresetsHelp;
                return kExitOk;
            }
            folder = parsed.positional[0];
        }
        // With an error_code the file system calls report failure instead of throwing: a path that
        // cannot be examined counts as no folder and ends in the usage status.
        std::error_code ec;
        if (!std::filesystem::is_directory(folder, ec))
        {
            FileError(err, folder, std::filesystem::exists(folder, ec) ? "is not a folder" : "no such folder");
            return kExitUsage;
        }

        const std::string presetsFolder = PresetsFolder(folder);
        std::vector<PresetFile> presets;
        // False and an empty list are kept apart to give different messages, but both are normal
        // states and exit with 0.
        if (!ListPresets(presetsFolder, presets))
        {
            out << folder << ": no Presets folder (the editor makes it when it saves the first preset)\n";
            return kExitOk;
        }
        if (presets.empty())
        {
            out << presetsFolder << ": no presets\n";
            return kExitOk;
        }

        Table table;
        // Counts presets, not problems: one preset with 3 problems adds 1.
        std::size_t broken = 0;
        for (const PresetFile& preset : presets)
        {
            const PresetReading reading = ReadPresetFile(preset.path, &Menu::EditorRange);
            std::string status;
            if (!reading.problems.empty())
            {
                ++broken;
                status = Plural(reading.problems.size(), "problem", "problems") +
                         ", not applied: " + PresetIssueText(reading.problems.front());
            }
            else if (!reading.warnings.empty())
                status = Plural(reading.warnings.size(), "warning", "warnings");
            else
                status = "ok";
            table.Row({preset.name, Plural(reading.cameraKeys, "key", "keys"), status});
        }
        out << "Presets in " << presetsFolder << ":\n";
        table.Print(out);
        out << Plural(presets.size(), "preset", "presets");
        if (broken)
            out << ", " << broken << " with problems (the editor does not apply "
                << (broken == 1 ? "it" : "them") << "; see lorvane check-ini --preset FILE)";
        out << "\n";
        return broken ? kExitProblems : kExitOk;
    }
}
