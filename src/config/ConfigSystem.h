// The settings record and its binding to the settings file.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "config/SettingsTable.h"

enum class SettingType
{
    Text,    // trimmed text, never written back
    Int,     // decimal integer, never written back
    HexInt,  // base-16 integer (with or without 0x), never written back
    Float,   // f32, written with "%f"
    Flag,    // one byte, 0 or 1, written "1" or "0"
};

class ConfigSystem;

// Whether a behaviour of the plug-in reads the setting (see SettingsTable.h).
enum class SettingUse
{
    Read,
    Stored,  // read from the file, saved and edited, but no behaviour reads it
};

struct SettingInfo
{
    const char* section;
    const char* key;
    SettingType type;
    void* (*field)(ConfigSystem&);
    SettingUse use;
};

class ConfigSystem
{
public:
    // The process-wide record; created zeroed on first use, torn down (with
    // its "Unloaded" line when it was loaded) at process exit.
    static ConfigSystem& Get();

    ConfigSystem() = default;
    ConfigSystem(const ConfigSystem&) = delete;
    ConfigSystem& operator=(const ConfigSystem&) = delete;

    // Locates the settings file under the plug-in folder the caller gives
    // (the application info's m_PluginPath), checks that it is there and
    // reads every key. Runs once.
    bool Load(const std::string& pluginPath);
    // Fills the record from m_ConfigFile.
    void ReadSettings();
    // Writes the camera settings into m_ConfigFile through the layout-keeping
    // merge. False, with the old file left as it was, when the file could not
    // be written.
    bool SaveSettings();
    // Teardown: logs when loaded and releases the texts.
    void Unload();

    bool m_Loaded = false;
    std::string m_ConfigPath;
    std::string m_ConfigName;
    std::string m_ConfigFile;

#define LORVANE_FIELD_Text(key) std::string key;
#define LORVANE_FIELD_Int(key) std::int32_t key = 0;
#define LORVANE_FIELD_HexInt(key) std::int32_t key = 0;
#define LORVANE_FIELD_Float(key) float key = 0.0f;
#define LORVANE_FIELD_Flag(key) bool key = false;
#define LORVANE_FIELD(section, type, key, use) LORVANE_FIELD_##type(key)
    LORVANE_MODULE_SETTINGS(LORVANE_FIELD)
    LORVANE_CAMERA_SETTINGS(LORVANE_FIELD)
#undef LORVANE_FIELD
#undef LORVANE_FIELD_Text
#undef LORVANE_FIELD_Int
#undef LORVANE_FIELD_HexInt
#undef LORVANE_FIELD_Float
#undef LORVANE_FIELD_Flag
};

#define LORVANE_COUNT(section, type, key, use) +1
constexpr std::size_t kModuleSettingCount = 0 LORVANE_MODULE_SETTINGS(LORVANE_COUNT);
constexpr std::size_t kCameraSettingCount = 0 LORVANE_CAMERA_SETTINGS(LORVANE_COUNT);
#undef LORVANE_COUNT

// Every key, in record order.
extern const std::array<SettingInfo, kModuleSettingCount> kModuleSettings;
extern const std::array<SettingInfo, kCameraSettingCount> kCameraSettings;

// The names of the camera sections, in file order.
extern const std::array<const char*, 9> kCameraSections;

// Text forms. The parsers return false when the text does not begin with a
// number of the type or the number is out of the type's range; `out` is then
// left unchanged.
bool ParseFlagText(const std::string& text, bool& out);
bool ParseIntText(const std::string& text, int base, std::int32_t& out);
bool ParseFloatText(const std::string& text, float& out);
std::string FormatFlagText(bool value);
std::string FormatFloatText(float value);

// Converts `text` into the setting's field of `config`. False (field left
// unchanged) when the text does not convert.
bool AssignSettingText(ConfigSystem& config, const SettingInfo& info, const std::string& text);
// The text a camera setting is written back with.
std::string SettingText(ConfigSystem& config, const SettingInfo& info);
