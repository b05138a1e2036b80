// What each key of the settings table does, in the player's words, and the
// value it ships with: one row per key, in the table's order, written once in
// SettingDescriptions.inc. The shipped settings file, the editor's tooltips,
// "lorvane explain" and the defaults the plug-in falls back on are all made
// from these rows.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "config/ConfigSystem.h"

struct SettingDescription
{
    const char* key;
    // The value the settings file ships with, spelt as the file spells it
    // ("0.10", "18.0", "2D" for MenuKey).
    const char* shippedDefault;
    // Plain text, one paragraph, without the default or a range.
    const char* text;
};

#define LORVANE_DESCRIBE(key, shipped, text) +1
constexpr std::size_t kSettingDescriptionCount = 0
#include "config/SettingDescriptions.inc"
    ;
#undef LORVANE_DESCRIBE

// The rows of SettingDescriptions.inc, in its order (which is the settings
// table's: "MODULE DATA" first, then the camera settings).
extern const std::array<SettingDescription, kSettingDescriptionCount> kSettingDescriptions;

// The row of `key` (exact, with case), or nullptr.
const SettingDescription* FindSettingDescription(const char* key);

// Puts the shipped default of the setting into its field of `config`,
// converted as a value of the file would be. False (field left unchanged)
// when the key has no row or its default does not convert.
bool AssignShippedDefault(ConfigSystem& config, const SettingInfo& info);

// Every setting of `config` set to its shipped default.
void AssignShippedDefaults(ConfigSystem& config);

// A record that holds every shipped default, made on first use; read only
// (its fields are the source a reset copies from).
ConfigSystem& ShippedDefaultRecord();
