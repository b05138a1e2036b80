/*
 * Binds the fields of ConfigSystem to an ini file: tables built from the settings lists give each
 * key its section, type and field, and loading, saving, reloading and change detection go through
 * these tables. At start-up Load repairs the file if a save was cut off, then reads the settings
 * straight into the fields. Later changes take two steps: texts are staged under a lock, by the
 * watcher thread or another caller, and ApplyStagedSettings copies them into the live fields. Two
 * file stamps, one for the state last dealt with and one for the state last looked at, tell a
 * finished change from one still being written. A baseline of field bits tells whether the camera
 * settings hold unsaved changes.
 */
#include "config/ConfigSystem.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <new>
#include <thread>

#include "base/Log.h"
#include "config/FileSave.h"
#include "config/Ini.h"
#include "config/NumberReadInPart.h"
#include "config/SettingDescriptions.h"
#include "platform/Platform.h"

// Turns one entry of a settings list into a table row. The key serves both as text (#key) and as
// member name (c.key), so the ini key and the field cannot drift apart. The lambda captures
// nothing and yields an untyped address; the type stored beside it tells the readers what to cast
// it to.
#define LORVANE_INFO(section, type, key, use) \
    SettingInfo{section, #key, SettingType::type, [](ConfigSystem& c) -> void* { return &c.key; }, SettingUse::use},

// Positions in these tables matter: kModuleReadOrder indexes the first, and staged settings carry
// indices into the second. A list with more entries than the count does not compile, while a
// shorter one would leave zeroed rows at the end.
const std::array<SettingInfo, kModuleSettingCount> kModuleSettings = {{LORVANE_MODULE_SETTINGS(LORVANE_INFO)}};
const std::array<SettingInfo, kCameraSettingCount> kCameraSettings = {{LORVANE_CAMERA_SETTINGS(LORVANE_INFO)}};
#undef LORVANE_INFO

const std::array<const char*, 9> kCameraSections = {"GENERAL", "HIDE",         "FIXES",   "RESTRICT ANGLES", "EVENTS",
                                                    "FOV",     "NEARDISTANCE", "HEADBOB", "CAMERA"};

namespace
{
    struct ConfigHolder
    {
        ConfigSystem config;
        // The body runs before the member is destroyed, so Unload still works on live strings.
        ~ConfigHolder() { config.Unload(); }
    };

    // "MODULE DATA" is read in this order (MenuTimeout before MenuKey).
    constexpr std::array<std::size_t, kModuleSettingCount> kModuleReadOrder = {0, 1, 2, 3, 4, 5, 6, 8, 7, 9, 10};

    // A save that was cut off (the game closed or the system stopped while it
    // wrote the file) left a backup: the file is put right by it before it is
    // read, and the log says what was found.
    void RecoverSettingsFile(const std::string& file)
    {
        // Must run before the first read of the file, since a restore changes what that read
        // finds.
        const SaveRecoveryReport report = RecoverInterruptedSave(file);
        switch (report.outcome)
        {
        case SaveRecovery::NoBackup: break;
        case SaveRecovery::Restored:
            LogLine("   m_ConfigFile:\t\t\trestored from %s, which a save that was cut off left", report.backupPath.c_str());
            break;
        case SaveRecovery::Finished:
            LogLine("   m_ConfigFile:\t\t\tremoved %s, which a save that had finished left", report.backupPath.c_str());
            break;
        case SaveRecovery::Incomplete:
            LogLine("   m_ConfigFile:\t\t\tremoved %s, which a save that was cut off before it changed the file left",
                    report.backupPath.c_str());
            break;
        case SaveRecovery::NotOurs:
            LogLine("   m_ConfigFile:\t\t\t%s is not a backup of a save, left alone", report.backupPath.c_str());
            break;
        case SaveRecovery::Failed:
            LogLine(" ConfigSystem Failed:\t\tcould not restore m_ConfigFile from %s (%s); the backup is kept",
                    report.backupPath.c_str(), report.problem.c_str());
            break;
        case SaveRecovery::Kept:
            LogLine("   m_ConfigFile:\t\t\tkept %s beside it and changed neither: the file was changed after the save "
                    "that left it was cut off; settings are not saved until \"lorvane backup\" restores or discards it",
                    report.backupPath.c_str());
            break;
        }
        // Checked apart from the outcome, so a file with several names is reported even when there
        // was no backup.
        if (report.names > 1)
            LogLine("   m_ConfigFile:\t\t\thas %u names (hard links); run lorvane on this name, beside which saves keep "
                    "their backup",
                    static_cast<unsigned>(report.names));
    }
}

// The holder is built on the first call, which the language makes thread-safe, and every later
// call returns the same object.
ConfigSystem& ConfigSystem::Get()
{
    static ConfigHolder holder;
    return holder.config;
}

// A flag is any decimal integer, with zero as false: "2" gives true, while the word "true" has no
// digits and is refused. On failure out keeps its value.
bool ParseFlagText(const std::string& text, bool& out)
{
    std::int32_t value = 0;
    if (!ParseIntText(text, 10, value))
        return false;
    out = value != 0;
    return true;
}

// Reads a leading integer and ignores what follows it, so "12abc" gives 12; in base 16 both "2A"
// and "0x2A" give 42. The value is read as long long so that the range check works before
// narrowing: 2147483648 is refused instead of wrapping. out is written only on success.
bool ParseIntText(const std::string& text, int base, std::int32_t& out)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(begin, &end, base);
    if (end == begin || errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
        return false;
    out = static_cast<std::int32_t>(value);
    return true;
}

bool ParseFloatText(const std::string& text, float& out)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const float value = std::strtof(begin, &end);
    // ERANGE is also possible for numbers too small for a float, and those are accepted with the
    // tiny or zero result strtof returns. Only overflow is refused: "1e39" comes back as infinity
    // with ERANGE.
    if (end == begin || (errno == ERANGE && std::isinf(value)))
        return false;
    out = value;
    return true;
}

std::string FormatFlagText(bool value) { return value ? "1" : "0"; }

std::string FormatFloatText(float value)
{
    // The longest finite float needs 39 digits, a point, six decimals and a sign, 47 characters in
    // all, so 64 bytes hold any value.
    char text[64];
    std::snprintf(text, sizeof(text), "%f", static_cast<double>(value));
    return text;
}

// The field's real type must be the one info.type names, because the address is cast without a
// check. When a number cannot be parsed the result is false and the field is untouched, which lets
// callers choose a fallback afterwards.
bool AssignSettingText(ConfigSystem& config, const SettingInfo& info, const std::string& text)
{
    void* field = info.field(config);
    switch (info.type)
    {
    case SettingType::Text: *static_cast<std::string*>(field) = text; return true;
    case SettingType::Int: return ParseIntText(text, 10, *static_cast<std::int32_t*>(field));
    case SettingType::HexInt: return ParseIntText(text, 16, *static_cast<std::int32_t*>(field));
    case SettingType::Float: return ParseFloatText(text, *static_cast<float*>(field));
    case SettingType::Flag: return ParseFlagText(text, *static_cast<bool*>(field));
    }
    return false;
}

std::string SettingText(ConfigSystem& config, const SettingInfo& info)
{
    void* field = info.field(config);
    switch (info.type)
    {
    case SettingType::Text: return *static_cast<std::string*>(field);
    case SettingType::Int:
    case SettingType::HexInt: return std::to_string(*static_cast<std::int32_t*>(field));
    case SettingType::Float: return FormatFloatText(*static_cast<float*>(field));
    case SettingType::Flag: return FormatFlagText(*static_cast<bool*>(field));
    }
    return {};
}

bool ConfigSystem::Load(const std::string& pluginPath)
{
    if (m_Loaded)
        return true;
    // Set before the file is read, so Unload also clears the path strings after a load that
    // failed.
    m_Loaded = true;

    LogLine(" ConfigSystem Loading...");
    m_ConfigPath = pluginPath + "LorvaneAE" + "\\";
    LogLine("   m_ConfigPath:\t\t\t%s", m_ConfigPath.c_str());
    m_ConfigName = std::string("LorvaneAE") + ".ini";
    LogLine("   m_ConfigName:\t\t\t%s", m_ConfigName.c_str());
    m_ConfigFile = m_ConfigPath + m_ConfigName;

    RecoverSettingsFile(m_ConfigFile);

    // Loaded only to learn whether the file can be read, and if not, why; ReadSettings loads its
    // own document.
    IniDocument scratch;
    Platform::ReadStatus read;
    if (!LoadIniDocument(m_ConfigFile, scratch, nullptr, &read))
    {
        if (read.code == Platform::ReadStatus::Code::TooLarge)
        {
            LogLine(" ConfigSystem Failed:\t\t%s is %s; it was not read and nothing was changed.",
                    m_ConfigFile.c_str(), IniTooLargeText().c_str());
            return false;
        }
        Platform::FileInfo info;
        if (Platform::QueryFile(m_ConfigFile, info) && info.exists)
            LogLine("   m_ConfigFile:\t\t\t%s %s", m_ConfigFile.c_str(),
                    info.regular ? "cannot be read" : "is a folder or a device, not a file");
        LogLine(" ConfigSystem Failed:\t\tm_ConfigFile not found, please make sure %s is inside the correct folder.",
                m_ConfigName.c_str());
        return false;
    }

    LogLine("   m_ConfigFile:\t\t\t%s", m_ConfigFile.c_str());
    ReadSettings();
    LogLine(" ConfigSystem Loaded.");
    return true;
}

namespace
{
    // A numeric setting the file gives no usable number for: its shipped
    // default, and what the log line says of it.
    std::string TakeShippedDefault(ConfigSystem& config, const SettingInfo& info)
    {
        // The description is dereferenced without a check, which relies on AssignShippedDefault
        // succeeding only for a key that has one.
        if (AssignShippedDefault(config, info))
            return std::string("took its default ") + FindSettingDescription(info.key)->shippedDefault;
        // The failed parse left the field alone, so its present value is the one reported as kept.
        return "kept " + SettingText(config, info);
    }

    // One line for each key of `settings` whose number is read only in part.
    template <typename Settings>
    void LogNumbersReadInPart(const IniDocument& document, const Settings& settings, const char* lead)
    {
        // Parsing accepts a number with other text behind it, so the checks made while reading let
        // such a setting pass. This separate pass over the same document is where it gets
        // reported; an absent section or key is skipped here.
        for (const SettingInfo& info : settings)
        {
            const IniSection* section = document.find(info.section);
            const std::string* text = section ? section->find(info.key) : nullptr;
            PartlyReadNumber part;
            if (text && NumberReadInPart(info, *text, part))
                LogLine("%s%s in [%s]: %s", lead, info.key, info.section, PartlyReadNumberText(*text, part).c_str());
        }
    }
}

void ConfigSystem::ReadSettings()
{
    IniDocument document;
    LoadIniDocument(m_ConfigFile, document);
    std::string bytes;
    // The raw bytes are read again to look for the mark at the very start. A file shorter than
    // three bytes compares unequal and needs no length check.
    if (ReadFileBytes(m_ConfigFile, bytes) && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        LogLine("   ReadSettings():\t\t\tthe file starts with a UTF-8 byte-order mark, which is read as part of its "
                "first line: a section header there is not seen (save the file without it)");
    if (document.empty())
        LogLine("   ReadSettings():\t\t\tthe file holds no section header, so every key is missing");

    auto read = [&](const SettingInfo& info) {
        const bool present = document.has(info.section) && document.get(info.section).has(info.key);
        const std::string text = present ? document.get(info.section).get(info.key) : std::string();
        // A missing text key is left empty and a numeric key without a usable
        // number takes its shipped default (zero when it has none); either is
        // logged, and the plug-in goes on with the remaining keys.
        if (!present)
        {
            if (info.type == SettingType::Text)
            {
                AssignSettingText(*this, info, text);
                LogLine("   ReadSettings():\t\t\t%s missing from [%s], left empty", info.key, info.section);
            }
            else
                LogLine("   ReadSettings():\t\t\t%s missing from [%s], %s", info.key, info.section,
                        TakeShippedDefault(*this, info).c_str());
            return;
        }
        // TakeShippedDefault, called among the log arguments, also assigns the default. Removing
        // the log call would therefore leave the setting without it.
        if (!AssignSettingText(*this, info, text))
            LogLine("   ReadSettings():\t\t\t%s in [%s] is not a valid number: \"%s\", %s", info.key, info.section,
                    text.c_str(), TakeShippedDefault(*this, info).c_str());
    };

    for (std::size_t index : kModuleReadOrder)
        read(kModuleSettings[index]);
    for (const SettingInfo& info : kCameraSettings)
        read(info);
    LogNumbersReadInPart(document, kModuleSettings, "   ReadSettings():\t\t\t");
    LogNumbersReadInPart(document, kCameraSettings, "   ReadSettings():\t\t\t");

    // Marks this state of the file as known, so the watcher does not take the file just read for a
    // change.
    RememberFileStamp();
    LogLine("   ReadSettings():\t\t\tOK");
}

bool ConfigSystem::SaveSettings()
{
    bool saved = false;
    SaveFailure failure;
    try
    {
        // Taken in turns with another program's save (the companion tool's
        // upgrade), held from the read to the write; a lock that cannot be
        // taken stops the save.
        SaveLock lock;
        if (lock.Take(m_ConfigFile) != Platform::FileLock::Result::Locked)
        {
            failure.problem = lock.Problem();
        }
        else
        {
            // The document starts from the file's present content and only the camera keys are
            // replaced in it. Module settings and other keys that were read thus go back with the
            // text they had, not with the values in memory.
            IniDocument document;
            LoadIniDocument(m_ConfigFile, document);
            for (const SettingInfo& info : kCameraSettings)
                document[info.section][info.key] = SettingText(*this, info);
            saved = SaveIniDocument(m_ConfigFile, document, &failure);
        }
    }
    catch (const std::exception&)
    {
        saved = false;
        failure.problem = "out of memory";
    }
    if (saved)
    {
        // After a successful save the new stamp keeps the watcher from reloading our own write,
        // and the new baseline makes the editor's changes count as saved. After a failed save
        // neither moves, so the changes still count as unsaved.
        RememberFileStamp();
        MarkCameraSettingsUnchanged();
        m_FileChangedOutside = false;
        LogLine("   Saved Settings");
    }
    else if (failure.backupKept)
        LogLine(" ConfigSystem Failed:\t\tSaveSettings() could not write %s (%s); its old text is kept in %s and is "
                "put back at the next start.",
                m_ConfigFile.c_str(), failure.problem.c_str(), failure.backupPath.c_str());
    else
        LogLine(" ConfigSystem Failed:\t\tSaveSettings() could not write %s (%s), the file was left as it was.",
                m_ConfigFile.c_str(), failure.problem.c_str());
    return saved;
}

void ConfigSystem::Unload()
{
    if (!m_Loaded)
        return;
    LogLine("   ConfigSystem Unloaded.");
    m_ConfigPath.clear();
    m_ConfigName.clear();
    m_ConfigFile.clear();
// The type of each list entry is pasted onto LORVANE_CLEAR_, so a Text key becomes a clear() call
// and a numeric key expands to nothing. A module setting of a new type needs its own macro here,
// or Unload does not compile.
#define LORVANE_CLEAR_Text(key) key.clear();
#define LORVANE_CLEAR_Int(key)
#define LORVANE_CLEAR_HexInt(key)
#define LORVANE_CLEAR_Float(key)
#define LORVANE_CLEAR_Flag(key)
#define LORVANE_CLEAR(section, type, key, use) LORVANE_CLEAR_##type(key)
    LORVANE_MODULE_SETTINGS(LORVANE_CLEAR)
#undef LORVANE_CLEAR
#undef LORVANE_CLEAR_Text
#undef LORVANE_CLEAR_Int
#undef LORVANE_CLEAR_HexInt
#undef LORVANE_CLEAR_Float
#undef LORVANE_CLEAR_Flag
}

// Setting both stamps tells Poll that this state has been dealt with and also been looked at. If
// the stamp cannot be had, both keep their old values.
void ConfigSystem::RememberFileStamp()
{
    std::uint64_t stamp = 0;
    if (Platform::FileStamp(m_ConfigFile, stamp))
    {
        m_FileStamp = stamp;
        m_LookStamp = stamp;
    }
}

namespace
{
    // Every type but Flag is read as a float, so this may only be used on settings that are flags
    // or floats, as it is for the camera settings. Comparing bits instead of values makes a NaN
    // equal to itself, where a float comparison would report a change forever. The relaxed loads
    // keep each single read whole but order nothing between fields.
    std::uint32_t FieldBits(ConfigSystem& config, const SettingInfo& info)
    {
        void* field = info.field(config);
        if (info.type == SettingType::Flag)
            return std::atomic_ref<bool>(*static_cast<bool*>(field)).load(std::memory_order_relaxed) ? 1u : 0u;
        const float value = std::atomic_ref<float>(*static_cast<float*>(field)).load(std::memory_order_relaxed);
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        return bits;
    }
}

// The values are gathered before the lock is taken, so it is held only for the move.
void ConfigSystem::MarkCameraSettingsUnchanged()
{
    std::vector<std::uint32_t> now;
    now.reserve(kCameraSettings.size());
    for (const SettingInfo& info : kCameraSettings)
        now.push_back(FieldBits(*this, info));
    {
        std::lock_guard<std::mutex> guard(m_BaselineLock);
        m_Baseline = std::move(now);
    }
    NoteCameraSettingsWritten();
}

// Compares with the baseline, not with a history of edits: a value changed from 60 to 75 and back
// to 60 counts as unchanged.
bool ConfigSystem::CameraSettingsChanged()
{
    {
        // The inner block releases the mutex before the call to MarkCameraSettingsUnchanged below,
        // which locks it again; std::mutex is not recursive, so calling it from inside the block
        // would not work.
        std::lock_guard<std::mutex> guard(m_BaselineLock);
        if (!m_Baseline.empty())
        {
            for (std::size_t i = 0; i < kCameraSettings.size(); ++i)
                if (FieldBits(*this, kCameraSettings[i]) != m_Baseline[i])
                    return true;
            return false;
        }
    }
    // The first look (the editor's, after start-up and the compatibility
    // checks) takes the state it finds as the unchanged one.
    MarkCameraSettingsUnchanged();
    return false;
}

// All or nothing: one missing key or one text without a number drops the whole batch, and the live
// settings and any batch already staged stay as they are. Success only stages the texts; the
// fields change when ApplyStagedSettings runs.
bool ConfigSystem::StageCameraSettingsFromFile()
{
    std::uint64_t stamp = 0;
    const bool stamped = Platform::FileStamp(m_ConfigFile, stamp);
    IniDocument document;
    std::vector<std::pair<std::size_t, std::string>> staged;
    const char* fault = nullptr;
    std::string faultKey;
    Platform::ReadStatus read;
    if (!LoadIniDocument(m_ConfigFile, document, nullptr, &read))
        fault = "not readable";
    // faultKey doubles as the detail printed after the colon, here the size limit instead of a key
    // name.
    if (read.code == Platform::ReadStatus::Code::TooLarge)
        faultKey = IniTooLargeText();
    // Read whole: the file is as it was before the read (a program writing
    // it meanwhile changes its size or time).
    std::uint64_t after = 0;
    // Without a first stamp there is nothing to compare, so this check is skipped and m_FileStamp
    // is not moved further down.
    if (!fault && stamped && (!Platform::FileStamp(m_ConfigFile, after) || after != stamp))
        fault = "it changed while it was read";
    for (std::size_t i = 0; !fault && i < kCameraSettings.size(); ++i)
    {
        const SettingInfo& info = kCameraSettings[i];
        if (!document.has(info.section) || !document.get(info.section).has(info.key))
        {
            fault = "missing";
            faultKey = info.key;
            break;
        }
        const std::string text = document.get(info.section).get(info.key);
        // Converted into a scratch record first: only numbers are staged.
        ConfigSystem scratch;
        if (!AssignSettingText(scratch, info, text))
        {
            fault = "not a number";
            faultKey = info.key;
            break;
        }
        staged.emplace_back(i, text);
    }
    if (fault)
    {
        LogLine("   ReloadSettings():\t\tthe file could not be read whole (%s%s%s), nothing was changed", fault,
                faultKey.empty() ? "" : ": ", faultKey.c_str());
        return false;
    }
    LogNumbersReadInPart(document, kCameraSettings, "   ReloadSettings():\t\t");
    // The stamp from before the read is stored, not a fresh one. A write that lands after the
    // check above then still differs from it, and the next polls pick it up.
    if (stamped)
        m_FileStamp = stamp;
    {
        // The texts, their origin and the flag change together under the lock. A batch that was
        // not applied yet is replaced, not merged.
        std::lock_guard<std::mutex> guard(m_StagedLock);
        m_Staged = std::move(staged);
        m_StagedFromFile = true;
        m_HasStaged.store(true, std::memory_order_release);
    }
    m_FileChangedOutside = false;
    LogLine("   ReloadSettings():\t\tcamera settings read from the file, applied at the next camera update");
    return true;
}

bool ConfigSystem::ApplyStagedSettings()
{
    // With nothing staged the cost is one atomic load and no lock, which suits a call made at
    // every camera update.
    if (!m_HasStaged.load(std::memory_order_acquire))
        return false;
    std::vector<std::pair<std::size_t, std::string>> staged;
    bool fromFile = true;
    {
        std::lock_guard<std::mutex> guard(m_StagedLock);
        // The batch is taken out under the lock and converted after it is released, so a thread
        // that stages settings does not wait for the parsing. Clearing the flag under the same
        // lock means a batch staged later sets it again and is not lost.
        staged.swap(m_Staged);
        fromFile = m_StagedFromFile;
        m_HasStaged.store(false, std::memory_order_release);
    }
    for (const auto& [index, text] : staged)
    {
        const SettingInfo& info = kCameraSettings[index];
        ConfigSystem scratch;
        // Texts from StageCameraValues arrive unchecked, so one that is not a number is skipped
        // here and its field keeps its value.
        if (!AssignSettingText(scratch, info, text))
            continue;
        // Parsing goes into the scratch record and the live field gets one atomic store, so a
        // thread that loads it atomically sees the old value or the new one, never a mixture.
        void* from = info.field(scratch);
        void* to = info.field(*this);
        if (info.type == SettingType::Flag)
            std::atomic_ref<bool>(*static_cast<bool*>(to)).store(*static_cast<bool*>(from), std::memory_order_relaxed);
        else
            std::atomic_ref<float>(*static_cast<float*>(to))
                .store(*static_cast<float*>(from), std::memory_order_relaxed);
    }
    // Values from the file become the new baseline. Other staged values leave the baseline alone,
    // so CameraSettingsChanged goes on reporting them as different from it.
    if (fromFile)
        MarkCameraSettingsUnchanged();
    else
        NoteCameraSettingsWritten();
    return true;
}

// Each index must be a valid position in kCameraSettings, because ApplyStagedSettings uses it
// without a check.
void ConfigSystem::StageCameraValues(std::vector<std::pair<std::size_t, std::string>> values)
{
    std::lock_guard<std::mutex> guard(m_StagedLock);
    m_Staged = std::move(values);
    m_StagedFromFile = false;
    m_HasStaged.store(true, std::memory_order_release);
}

// Reads at once only if the file looks as it did at the last look. Otherwise the request is left
// for the watcher: with A last seen and B found now, this returns false, and the next poll that
// finds B again does the reload. If no stamp can be had, the staging call is tried anyway and logs
// the reason for a failure.
bool ConfigSystem::ReloadFromFile()
{
    std::uint64_t stamp = 0;
    if (Platform::FileStamp(m_ConfigFile, stamp) && m_LookStamp.exchange(stamp) != stamp)
    {
        m_ReloadRequested = true;
        LogLine("   ReloadSettings():\t\tthe file is changing on disk; it is read once it has stayed the same for "
                "a second");
        return false;
    }
    // Drops an earlier postponed request, which the watcher would otherwise carry out a second
    // time.
    m_ReloadRequested = false;
    return StageCameraSettingsFromFile();
}

// A change takes two looks. If A was dealt with and the file becomes B, the first poll finds A as
// the previous look and only notes B; the next finds B twice and acts. The result is false when
// the file has no stamp or nothing is pending, and true otherwise, even when a reload failed.
bool SettingsWatcher::Poll()
{
    // Until the file changes this is one status query: the thread may be
    // ended with the process at any moment and must then hold no lock.
    std::uint64_t stamp = 0;
    if (m_Config.m_ConfigFile.empty() || !Platform::FileStamp(m_Config.m_ConfigFile, stamp))
        return false;
    const std::uint64_t previous = m_Config.m_LookStamp.exchange(stamp);
    const bool requested = m_Config.m_ReloadRequested.load();
    // A pending request goes on even when the stamp is already known, since the editor may want
    // the file's values back although the file did not change.
    if (stamp == m_Config.m_FileStamp.load() && !requested)
        return false;
    // Acted on at the look after the one that saw the change, when the file
    // has stayed the same since: a program may still be writing it.
    if (stamp != previous)
        return true;
    // The exchange takes the request, so it is carried out once. If staging fails, the stamp is
    // still marked as dealt with and the next attempt waits for another change or request.
    if (m_Config.m_ReloadRequested.exchange(false))
    {
        // Asked for in the editor: its unsaved changes give way.
        if (!m_Config.StageCameraSettingsFromFile())
            m_Config.m_FileStamp = stamp;
        return true;
    }
    if (m_Config.m_UnsavedEdits)
    {
        // The editor's unsaved changes are never overwritten unasked: it
        // shows the change and offers the reload.
        if (!m_Config.m_FileChangedOutside.exchange(true))
            LogLine("   ReloadSettings():\t\tthe file changed on disk while the editor holds unsaved changes");
        // Counts the change as dealt with, so later polls return early. m_FileChangedOutside stays
        // set until a save or a successful staging from the file clears it, and until then further
        // changes are not logged here.
        m_Config.m_FileStamp = stamp;
        return true;
    }
    if (!m_Config.StageCameraSettingsFromFile())
        m_Config.m_FileStamp = stamp; // one line per change of the file, not one a second
    return true;
}

namespace
{
    // The loop has no exit, so the ConfigSystem passed in must live as long as the thread. The
    // function is noexcept, and an exception leaving it would end the process, which is why
    // everything a poll throws is caught. The first look comes a second after the start.
    unsigned long WatcherThread(void* arg) noexcept
    {
        SettingsWatcher watcher(*static_cast<ConfigSystem*>(arg));
        unsigned failedPolls = 0;
        for (;;)
        {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            try
            {
                watcher.Poll();
            }
            catch (...)
            {
                // A poll that fails (out of memory) is tried again a second
                // later; the first failure is logged, later ones only counted.
                if (++failedPolls == 1)
                    LogLine("   SettingsWatcher:\t\t\ta check of the settings file failed, "
                            "it is tried again each second");
            }
        }
    }
}

bool SettingsWatcher::Start(ConfigSystem& config)
{
    static std::atomic<bool> started{false};
    // The exchange lets one caller through even when several arrive together, so at most one
    // watcher thread is started; later calls do nothing, whichever config they pass.
    if (started.exchange(true))
        return true;
    return Platform::StartThread(WatcherThread, &config);
}
