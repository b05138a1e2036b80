// The settings record and its binding to the settings file.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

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
    // (the application info's m_PluginPath), puts it right by the backup a
    // save that was cut off left (FileSave.h), checks that it is there and
    // reads every key. Runs once.
    bool Load(const std::string& pluginPath);
    // Fills the record from m_ConfigFile.
    void ReadSettings();
    // Writes the camera settings into m_ConfigFile through the layout-keeping
    // merge and the safe save of FileSave.h, taking turns through the save
    // lock with another program's save. False when the file could not be
    // written: the old file is left as it was, or, when even putting it back
    // failed, its old text is in the backup that the next Load puts back;
    // the log line says which, and why.
    bool SaveSettings();
    // Teardown: logs when loaded and releases the texts.
    void Unload();

    // ---- reading the camera settings again while the game runs ----
    // Reads the camera keys (never the module keys) from m_ConfigFile into a
    // staged copy that the game's main thread applies at its next camera
    // update (ApplyStagedSettings). A file that cannot be read whole (not
    // readable, a camera key missing or not a number, or changed while it was
    // read) stages nothing; either outcome is one line. Any thread.
    bool StageCameraSettingsFromFile();
    // The editor's Reload from File: stages the file at once when it is as
    // the last look found it (the watcher's, or the plug-in's own read or
    // save), so that a file another program is writing is not read half
    // written. Otherwise it leaves the reload to the watcher, which stages
    // the file once it has stayed the same for one more look, and says so
    // in one line; nothing waits on the calling thread.
    bool ReloadFromFile();
    // Stages camera values (an index into kCameraSettings and a text that
    // converts) that the main thread applies at its next camera update the
    // way a reload's are, but as changes not yet saved (a preset): the
    // settings file is written only by a save. Any thread.
    void StageCameraValues(std::vector<std::pair<std::size_t, std::string>> values);
    // The main thread: the staged copy, if any, into the record, each field
    // stored whole. What a reload staged then counts as the record's
    // unchanged state; staged values stay changes not yet saved.
    bool ApplyStagedSettings();
    bool HasStagedSettings() const { return m_HasStaged.load(std::memory_order_acquire); }

    // The camera settings as they were last read, saved or applied (the
    // state after start-up until then): whether the record now differs.
    void MarkCameraSettingsUnchanged();
    bool CameraSettingsChanged();

    // The "settings written" note: every writer of camera settings fields
    // (the panels' widgets, a reset to defaults, ApplyStagedSettings) calls
    // NoteCameraSettingsWritten after its writes, and so does
    // MarkCameraSettingsUnchanged; the closed editor compares the record with
    // its unchanged state (CameraSettingsChanged) only when the count moved.
    void NoteCameraSettingsWritten() { m_CameraWrites.fetch_add(1, std::memory_order_release); }
    std::uint32_t CameraSettingsWrites() const { return m_CameraWrites.load(std::memory_order_acquire); }

    // The settings file's stamp when the plug-in last read or wrote it.
    std::atomic<std::uint64_t> m_FileStamp{0};
    // The stamp the last look at the file found (the watcher's each second,
    // a read or a save of the plug-in's own).
    std::atomic<std::uint64_t> m_LookStamp{0};
    // A Reload from File the watcher does once the file has stayed the same.
    std::atomic<bool> m_ReloadRequested{false};
    // Set by the editor while it holds changes not yet saved; an outside
    // change of the file is then not applied but reported in
    // m_FileChangedOutside.
    std::atomic<bool> m_UnsavedEdits{false};
    std::atomic<bool> m_FileChangedOutside{false};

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

private:
    void RememberFileStamp();

    mutable std::mutex m_StagedLock;
    std::vector<std::pair<std::size_t, std::string>> m_Staged; // camera setting index, text
    std::atomic<bool> m_HasStaged{false};
    bool m_StagedFromFile = true; // under m_StagedLock: a reload's, not a preset's
    std::atomic<std::uint32_t> m_CameraWrites{0};
    std::mutex m_BaselineLock;
    std::vector<std::uint32_t> m_Baseline; // each camera field's bits
};

// Looks at the settings file at most once a second on a thread of its own
// and, when it changed on disk, stages its camera keys (or, while the editor
// holds unsaved changes, only reports it). A change is acted on only once the
// file has stayed the same for one more look (its size and time unchanged a
// second later), so that a file caught while a program writes it is not
// read then. Never on the game's frame.
class SettingsWatcher
{
public:
    explicit SettingsWatcher(ConfigSystem& config) : m_Config(config) {}
    // One look: true when it found a change (acted on or not yet).
    bool Poll();
    // Starts the thread (once); false when it could not be started.
    static bool Start(ConfigSystem& config);

private:
    ConfigSystem& m_Config;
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
