// Presets: the camera settings kept under a name, one INI file each,
// "<settings folder>/Presets/<name>.ini", holding the camera sections only,
// so that a player can keep several profiles and share one by copying its
// file.
//
// A preset from elsewhere may be partial or wrong. Reading one (the editor's
// apply, the companion tool's check and listing) sorts what it finds: a
// camera key it does not set leaves that setting as it is; a key that is no
// camera setting of its section and a value that is no number are problems,
// and a preset with any problem is not applied at all; a value outside the
// useful range of its slider, a number read only in part, a key given twice
// and a line that is no key are warnings, and the values are applied as
// written, as the settings file's would be.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "config/FileSave.h"
#include "config/UsefulRange.h"

class ConfigSystem;

// ---- names ------------------------------------------------------------------

// Longest preset name, in characters.
inline constexpr std::size_t kPresetNameMax = 64;

// Whether the character may stand in a preset name: an ASCII letter or
// digit, a space, '-' or '_'.
bool PresetNameCharacter(char c);
// Empty when `name` may name a preset; otherwise why not, in one sentence:
// a name has 1 to kPresetNameMax characters of PresetNameCharacter, does not
// end in a dot or a space, and is none of the names Windows keeps for devices
// (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9) in any case.
std::string PresetNameProblem(const std::string& name);
// Names are compared without case, as Windows compares file names.
bool SamePresetName(const std::string& a, const std::string& b);

// ---- files ------------------------------------------------------------------

// "<settings folder>Presets<separator>": the separator the settings folder
// ends in ("\" on Windows), or "/" when it ends in none.
std::string PresetsFolder(const std::string& settingsFolder);

struct PresetFile
{
    std::string name; // the file's name without ".ini"
    std::string path;
};
// The presets in a Presets folder: each file whose name ends in ".ini" (in
// any case), sorted by name without case. False when the folder cannot be
// listed (it does not exist, for one).
bool ListPresets(const std::string& presetsFolder, std::vector<PresetFile>& presets);
// The listed preset with this name, compared without case, or null.
const PresetFile* FindPreset(const std::vector<PresetFile>& presets, const std::string& name);

// The text of a preset of the record's camera settings as they are now:
// a comment line naming the preset, then the nine camera sections with every
// key, as a new settings file is written. Each field is read whole (another
// thread may be writing it).
std::string PresetText(ConfigSystem& config, const std::string& name);

// Writes `text` as the preset `name` into the Presets folder (made when
// missing) with the safe save. An existing preset of that name in another
// case is written in its own file, keeping its file name; without `replace`
// it is not written and `exists` is set. False on any failure, with the
// reason in `failure` (the file is then as it was); `path` gets the file.
bool SavePreset(const std::string& presetsFolder, const std::string& name, const std::string& text, bool replace,
                bool& exists, std::string& path, SaveFailure& failure);

// ---- reading ----------------------------------------------------------------

// One problem or warning of a preset.
struct PresetIssue
{
    std::size_t line = 0;    // the file's line, from 1; 0: the file as a whole
    std::string section;     // the section it stands in, when any
    std::string key;         // the key, when the issue is one key's
    std::string text;        // what it is, in words
};

struct PresetReading
{
    // Camera setting (index into kCameraSettings) and value text, for each
    // key the preset sets; applied only when there is no problem.
    std::vector<std::pair<std::size_t, std::string>> values;
    std::vector<PresetIssue> problems; // any one: the preset is not applied
    std::vector<PresetIssue> warnings; // applied as written all the same
    std::size_t cameraKeys = 0;        // camera keys it holds, whether their values convert or not
    bool Applicable() const { return problems.empty() && !values.empty(); }
};

// Reads a preset's bytes the way the settings file is read (Ini.h's line
// rules; the last of a key given twice is read).
PresetReading ReadPresetText(const std::string& bytes, UsefulRangeFn range);
// The same for a file, read whole with the settings files' size limit; a
// file that cannot be read, or is larger than the limit, is one problem.
PresetReading ReadPresetFile(const std::string& path, UsefulRangeFn range);
// "line 4 [FOV] fFOVBogus: unknown key ..." for a list of them.
std::string PresetIssueText(const PresetIssue& issue);
