/*
 * Checks preset names, and lists, writes and reads preset files. A save looks its name up in a
 * fresh listing, so a preset that differs only in case is found and its own path is reused.
 * Reading takes two passes: the first sorts the lines and gathers the places where each camera key
 * stands, the second converts the last of them and adds problems and warnings. Conversions go into
 * a scratch record, so reading changes no live setting; the caller gets the value texts to apply.
 */
#include "config/Presets.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>

#include "base/Escape.h"
#include "config/ConfigSystem.h"
#include "config/Ini.h"
#include "config/NumberReadInPart.h"
#include "platform/Platform.h"

namespace
{
    // ASCII only and independent of the locale; other bytes pass unchanged.
    char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

    std::string LowerText(const std::string& text)
    {
        std::string lower = text;
        std::transform(lower.begin(), lower.end(), lower.begin(), Lower);
        return lower;
    }

    // The whole name must match: "COM1" is a device name, "COM0", "COM10" and "CON2" are not.
    bool DeviceName(const std::string& name)
    {
        const std::string lower = LowerText(name);
        for (const char* device : {"con", "prn", "aux", "nul"})
            if (lower == device)
                return true;
        return lower.size() == 4 && (lower.compare(0, 3, "com") == 0 || lower.compare(0, 3, "lpt") == 0) &&
               lower[3] >= '1' && lower[3] <= '9';
    }

    std::string Quoted(const std::string& text)
    {
        std::string quoted(1, '"');
        quoted += EscapeControlBytes(text);
        quoted += '"';
        return quoted;
    }

    constexpr const char* kIniSuffix = ".ini";

    bool EndsInIni(const std::string& name)
    {
        // The length must exceed 4, so a file called just ".ini" is no preset: its name would be
        // empty.
        return name.size() > 4 && LowerText(name.substr(name.size() - 4)) == kIniSuffix;
    }

    // The camera setting of the key (exact, with case, as the settings file
    // is read), whatever section it stands in, or null.
    const SettingInfo* CameraKey(const std::string& key)
    {
        // The pointer returned points into kCameraSettings itself, not to a copy; ReadPresetText
        // subtracts the array's start from it to get the setting's index.
        for (const SettingInfo& info : kCameraSettings)
            if (key == info.key)
                return &info;
        return nullptr;
    }

    bool IsCameraSection(const std::string& section)
    {
        return std::any_of(kCameraSections.begin(), kCameraSections.end(),
                           [&](const char* name) { return section == name; });
    }
}

bool PresetNameCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' || c == '-' ||
           c == '_';
}

std::string PresetNameProblem(const std::string& name)
{
    if (name.empty())
        return "The name is empty.";
    if (name.size() > kPresetNameMax)
        return "The name is longer than " + std::to_string(kPresetNameMax) + " characters.";
    // This must follow the empty check, since back() on an empty string is undefined. The
    // character check would refuse a final dot too, but with a less exact reason.
    if (name.back() == '.' || name.back() == ' ')
        return "The name may not end in a dot or a space.";
    if (!std::all_of(name.begin(), name.end(), PresetNameCharacter))
        return "The name may hold only letters (A-Z), digits, spaces, '-' and '_'.";
    if (DeviceName(name))
        return Quoted(name) + " is a name Windows keeps for a device.";
    return {};
}

bool SamePresetName(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && LowerText(a) == LowerText(b);
}

std::string PresetsFolder(const std::string& settingsFolder)
{
    // "C:\S\" gives "C:\S\Presets\", "conf" gives "conf/Presets/" and an empty folder gives the
    // relative "Presets/". ListPresets and SavePreset append file names directly, so they need the
    // separator at the end.
    const char separator =
        !settingsFolder.empty() && (settingsFolder.back() == '\\' || settingsFolder.back() == '/')
            ? settingsFolder.back()
            : '/';
    std::string folder = settingsFolder;
    if (!folder.empty() && folder.back() != separator)
        folder += separator;
    return folder + "Presets" + separator;
}

bool ListPresets(const std::string& presetsFolder, std::vector<PresetFile>& presets)
{
    // Cleared before the listing, so a failure leaves an empty list, not the previous one.
    presets.clear();
    std::vector<std::string> names;
    if (!Platform::ListFolder(presetsFolder, names))
        return false;
    for (const std::string& name : names)
    {
        if (!EndsInIni(name))
            continue;
        Platform::FileInfo info;
        const std::string path = presetsFolder + name;
        // Passes over folders whose names end in ".ini" and files that went away after the
        // listing.
        if (!Platform::QueryFile(path, info) || !info.regular)
            continue;
        presets.push_back({name.substr(0, name.size() - 4), path});
    }
    std::sort(presets.begin(), presets.end(), [](const PresetFile& a, const PresetFile& b) {
        const std::string la = LowerText(a.name), lb = LowerText(b.name);
        // Names equal but for case, as a case-sensitive file system allows, are ordered by their
        // bytes: "Day" before "day". The order, and so which one FindPreset meets first, does not
        // hang on the order of the listing.
        return la != lb ? la < lb : a.name < b.name;
    });
    return true;
}

// The pointer is into `presets` and holds only while that vector lives unchanged.
const PresetFile* FindPreset(const std::vector<PresetFile>& presets, const std::string& name)
{
    for (const PresetFile& preset : presets)
        if (SamePresetName(preset.name, name))
            return &preset;
    return nullptr;
}

std::string PresetText(ConfigSystem& config, const std::string& name)
{
    // The fields copied whole into a scratch record, then written from it.
    ConfigSystem scratch;
    IniDocument document;
    for (const SettingInfo& info : kCameraSettings)
    {
        void* from = info.field(config);
        void* to = info.field(scratch);
        // Relaxed atomic loads keep each field from being read half written, but do not tie the
        // fields together: a preset taken during a change may hold some old and some new values.
        // Whatever is no flag is copied as a float, so a camera setting of another type would need
        // a branch of its own.
        if (info.type == SettingType::Flag)
            *static_cast<bool*>(to) =
                std::atomic_ref<bool>(*static_cast<bool*>(from)).load(std::memory_order_relaxed);
        else
            *static_cast<float*>(to) =
                std::atomic_ref<float>(*static_cast<float*>(from)).load(std::memory_order_relaxed);
        document[info.section][info.key] = SettingText(scratch, info);
    }
    // The first line starts with ";" and so is a comment to the reader. The name is escaped in it,
    // as a line break there would end the comment early.
    return "; Lorvane AE camera preset " + Quoted(name) + ": camera settings only, copy the file to share it\r\n" +
           RenderIniDocument(document);
}

bool SavePreset(const std::string& presetsFolder, const std::string& name, const std::string& text, bool replace,
                bool& exists, std::string& path, SaveFailure& failure)
{
    exists = false;
    path.clear();
    failure = SaveFailure{};
    // A refused name returns before the folder is made or looked at, with `path` still empty.
    if (const std::string problem = PresetNameProblem(name); !problem.empty())
    {
        failure.problem = problem;
        return false;
    }
    std::string folder = presetsFolder;
    // The query and the creation get the folder without its closing separators; the size test
    // keeps a lone "/" whole.
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    Platform::FileInfo info;
    if (!Platform::QueryFile(folder, info) || !info.exists)
    {
        if (!Platform::CreateFolder(folder))
        {
            failure.problem = "making the folder " + folder + ": " + Platform::ErrorText(Platform::LastError());
            return false;
        }
    }
    std::vector<PresetFile> presets;
    if (!ListPresets(presetsFolder, presets))
    {
        failure.problem = "listing the folder " + folder + ": " + Platform::ErrorText(Platform::LastError());
        return false;
    }
    const PresetFile* same = FindPreset(presets, name);
    exists = same != nullptr;
    // With "Day.ini" in the folder, saving "day" writes to "Day.ini". A new "day.ini" beside it
    // would be a second preset that SamePresetName cannot tell from the first.
    path = same ? same->path : presetsFolder + name + kIniSuffix;
    // `path` and `exists` are set by now, so the caller can name the file in the way and call
    // again with `replace`.
    if (exists && !replace)
    {
        failure.problem = "a preset of that name exists";
        return false;
    }
    return SaveFileText(path, text, &failure);
}

PresetReading ReadPresetText(const std::string& bytes, UsefulRangeFn range)
{
    PresetReading reading;
    auto problem = [&](std::size_t line, const std::string& section, const std::string& key, std::string text) {
        reading.problems.push_back({line, section, key, std::move(text)});
    };
    auto warning = [&](std::size_t line, const std::string& section, const std::string& key, std::string text) {
        reading.warnings.push_back({line, section, key, std::move(text)});
    };

    // Each camera key's lines, in record order; the last is read.
    std::map<std::size_t, std::vector<std::pair<std::size_t, std::string>>> seen;
    std::string section;
    // Kept apart from the section's text, so that an empty section name is not taken for standing
    // above the first header.
    bool inSection = false;
    const std::vector<std::string> lines = SplitIniLines(bytes);
    for (std::size_t i = 0; i < lines.size(); ++i)
    {
        const std::size_t number = i + 1;
        const IniParsedLine parsed = ParseIniLine(lines[i]);
        switch (parsed.kind)
        {
        case IniLineKind::SectionHeader:
            section = parsed.first;
            inSection = true;
            break;
        case IniLineKind::KeyValue:
        {
            const std::string& key = parsed.first;
            if (!inSection)
            {
                problem(number, "", key, "above the first section header, in no section: not a camera setting");
                break;
            }
            const SettingInfo* info = CameraKey(key);
            if (info && section == info->section)
            {
                // The pointer's distance from the array's start is the map key, which puts the
                // second pass in kCameraSettings order. Each list keeps file order, so its back()
                // is the last line given.
                seen[static_cast<std::size_t>(info - kCameraSettings.data())].emplace_back(number, parsed.second);
                break;
            }
            std::string text;
            if (!IsCameraSection(section))
                text = "[" + EscapeControlBytes(section) + "] is no camera section: a preset holds camera settings only";
            else
                text = "unknown key";
            // A known camera key in the wrong section stays a problem, but the text also says
            // where it belongs.
            if (info)
                text += std::string(" (it belongs in [") + info->section + "])";
            problem(number, section, key, text);
            break;
        }
        case IniLineKind::Unrecognised:
            // Only a warning: a stray line sets nothing, so the rest of the preset can still be
            // applied.
            warning(number, inSection ? section : "", "",
                    "not a key, a section header or a \";\" comment, ignored: " + Quoted(TrimIni(lines[i])));
            break;
        case IniLineKind::Blank:
        case IniLineKind::Comment:
            break;
        }
    }

    // Counts distinct keys before any conversion: a key given three times counts once, and one
    // with a bad value counts too.
    reading.cameraKeys = seen.size();
    ConfigSystem scratch;
    for (const auto& [index, occurrences] : seen)
    {
        const SettingInfo& info = kCameraSettings[index];
        const auto& [line, text] = occurrences.back();
        if (occurrences.size() > 1)
        {
            std::string earlier;
            for (std::size_t i = 0; i + 1 < occurrences.size(); ++i)
                earlier += (i ? ", " : "") + std::to_string(occurrences[i].first);
            warning(line, info.section, info.key,
                    "given more than once (also on line " + earlier + "): this line is read");
        }
        // Only the last value is tried. When it does not convert, an earlier good one is not used
        // in its place, and the key is a problem.
        if (!AssignSettingText(scratch, info, text))
        {
            problem(line, info.section, info.key,
                    std::string(info.type == SettingType::Flag ? "not a flag (an integer, 0 is off): "
                                                               : "not a number: ") +
                        Quoted(text));
            continue;
        }
        // The text is kept, not the number, and it is kept before the two checks below, which only
        // add warnings.
        reading.values.emplace_back(index, text);
        PartlyReadNumber part;
        if (NumberReadInPart(info, text, part))
            warning(line, info.section, info.key, PartlyReadNumberText(text, part));
        if (const std::string outside = OutsideUsefulRange(info, text, range); !outside.empty())
            warning(line, info.section, info.key,
                    Quoted(text) + " " + outside + " (the editor's slider); applied as written");
    }
    // Without this an empty or comment-only file would be refused with no reason given. When there
    // are problems already, they are the reason.
    if (reading.values.empty() && reading.problems.empty())
        problem(0, "", "", "it sets no camera setting: there is nothing to apply");
    return reading;
}

PresetReading ReadPresetFile(const std::string& path, UsefulRangeFn range)
{
    std::string bytes;
    Platform::ReadStatus status;
    if (!ReadFileBytes(path, bytes, &status))
    {
        PresetReading reading;
        reading.problems.push_back(
            {0, "", "",
             status.code == Platform::ReadStatus::Code::TooLarge ? "it is " + IniTooLargeText()
                                                                 : "it cannot be read: " + status.Text()});
        return reading;
    }
    return ReadPresetText(bytes, range);
}

std::string PresetIssueText(const PresetIssue& issue)
{
    // Section and key are stored as parsed, so their control bytes are escaped here; the issue's
    // own text is added as it stands.
    std::string text;
    if (issue.line)
        text += "line " + std::to_string(issue.line) + " ";
    if (!issue.section.empty())
        text += "[" + EscapeControlBytes(issue.section) + "] ";
    if (!issue.key.empty())
        text += EscapeControlBytes(issue.key) + ": ";
    return text + issue.text;
}
