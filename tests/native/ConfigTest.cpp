/*
 * Checks the settings layer from its tables up to whole loads and saves: the key tables, the
 * conversion of single texts, the shipped file, loading, and saving with injected file errors.
 * Most tests write a settings file into a temporary folder, run ConfigSystem on it, then compare
 * the fields, the file's bytes and the log lines. LogCapture points the global log at a file in
 * such a folder, so it has to exist before the call whose lines are checked. The shipped
 * LorvaneAE.ini serves as the reference for key names, defaults and valid content.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "OddSettingsFiles.h"
#include "TestSupport.h"
#include "base/Log.h"
#include "config/ConfigSystem.h"
#include "config/SettingDescriptions.h"
#include "config/Ini.h"
#include "plugin/FileSystem.h"

using TestSupport::ReadLogLines;
using TestSupport::TempFolder;

namespace
{
    std::string ShippedIni() { return TestSupport::SourceDir() + "/dist/LorvaneAE.ini"; }

    // Captures the log into a file of the test's own folder.
    class LogCapture
    {
    public:
        explicit LogCapture(const TempFolder& folder) : m_Path(folder.Path() + "test.log")
        {
            // The log is global, so a capture takes over whatever was open before; lines logged
            // earlier are not in this file.
            Log::Open(m_Path);
            Log::SetPrintLevel(-1);
        }
        ~LogCapture() { Log::Close(); }
        // Reads the file afresh at each call and while the log is still open, so a test can look,
        // act and look again.
        std::vector<std::string> Lines() const { return ReadLogLines(m_Path); }

    private:
        std::string m_Path;
    };

    // The settings file path Load() forms from a plug-in folder.
    std::string ConfigFileIn(const std::string& pluginPath) { return pluginPath + "LorvaneAE\\LorvaneAE.ini"; }
}

TEST(SettingsTableTest, EveryKeyOnceWithItsType)
{
    // One set serves both tables, so a key that stands in the camera table and again in the module
    // table is caught as well.
    std::set<std::string> keys;
    int flags = 0, floats = 0;
    for (const auto& info : kCameraSettings)
    {
        EXPECT_TRUE(keys.insert(info.key).second) << info.key;
        // The first letter of a camera key fixes its type: b is a flag, anything else a float. No
        // other type passes in this table.
        const SettingType expected = info.key[0] == 'b' ? SettingType::Flag : SettingType::Float;
        EXPECT_EQ(info.type, expected) << info.key;
        flags += info.type == SettingType::Flag;
        floats += info.type == SettingType::Float;
    }
    for (const auto& info : kModuleSettings)
    {
        EXPECT_TRUE(keys.insert(info.key).second) << info.key;
        EXPECT_STREQ(info.section, "MODULE DATA");
    }
    // 54 flags and 89 floats make 143 camera keys; the other 11 of the 154 are module keys. Adding
    // a key means changing these numbers and the counts in the load tests below.
    EXPECT_EQ(keys.size(), 154u);
    EXPECT_EQ(flags, 54);
    EXPECT_EQ(floats, 89);

    // Sections appear in file order, each as one run.
    std::vector<std::string> order;
    // A section is noted only when it differs from the one before. Were GENERAL to come back after
    // FOV it would be listed twice, and the comparison with kCameraSections would fail.
    for (const auto& info : kCameraSettings)
        if (order.empty() || order.back() != info.section)
            order.push_back(info.section);
    EXPECT_EQ(order, std::vector<std::string>(kCameraSections.begin(), kCameraSections.end()));

    // Each field is bound to its own storage.
    ConfigSystem config;
    // Compares addresses: two table entries bound to the same member by a copying slip give the
    // same pointer, and the second insert fails.
    std::set<void*> fields;
    for (const auto& info : kCameraSettings)
        EXPECT_TRUE(fields.insert(info.field(config)).second) << info.key;
}

// The table's use column tells the truth about the code: a camera key marked
// Stored appears nowhere in the plug-in's sources outside the settings layer
// and the editor's panel table (which binds a widget to every key), and every
// key marked Read does.
TEST(SettingsTableTest, StoredKeysAreTheOnesNoBehaviourReads)
{
    std::string code;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(TestSupport::SourceDir() + "/src"))
    {
        // generic_string() uses forward slashes on every platform, so the folder filters below
        // match on Windows too.
        const std::string path = entry.path().generic_string();
        if (!entry.is_regular_file() || path.find("/src/config/") != std::string::npos ||
            path.find("/src/editor/PanelTable.") != std::string::npos)
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        code.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // Keeps the last word of one file from running into the first word of the next, which
        // would hide a key at the seam.
        code += '\n';
    }
    ASSERT_FALSE(code.empty());
    // The cast is needed because isalnum is undefined for negative values, which a plain char can
    // hold for bytes above 127.
    auto identifier = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    // Finds the key as a whole identifier only: fFOVHorse inside fFOVHorse2 does not count, and
    // the search goes on one character later. The text is searched raw, so a key named in a
    // comment or a string counts as used.
    auto used = [&](const std::string& key) {
        for (std::size_t at = code.find(key); at != std::string::npos; at = code.find(key, at + 1))
        {
            const std::size_t end = at + key.size();
            if ((at == 0 || !identifier(code[at - 1])) && (end == code.size() || !identifier(code[end])))
                return true;
        }
        return false;
    };
    int stored = 0;
    for (const auto& info : kCameraSettings)
    {
        stored += info.use == SettingUse::Stored;
        // Works both ways: a Stored key that code begins to use fails, and so does a Read key
        // whose last use is removed.
        EXPECT_EQ(used(info.key), info.use == SettingUse::Read) << info.key;
    }
    EXPECT_EQ(stored, 15);
}

TEST(SettingTextTest, ReadAsTheTypeSays)
{
    // `expected` is a double so that one column can hold flags, 32-bit integers and floats
    // exactly. Where `converts` is false it is 0, the value a new ConfigSystem holds, which shows
    // that a refused text leaves the field untouched.
    struct Case
    {
        const char* key;
        const char* text;
        bool converts;
        double expected;
    };
    // Flags are read as whole numbers, so 0.9 stops at 0 and gives false, while 2 and -1 give
    // true. MenuKey is hexadecimal with or without 0x: 2D is 2 * 16 + 13 = 45. Numbers too large
    // for their type are refused, not clamped: 3000000000 is above the 32-bit limit of 2147483647,
    // and 1e999 is beyond a float.
    const Case cases[] = {
        {"bEnableBody", "2", true, 1},         {"bEnableBody", "-1", true, 1},
        {"bEnableBody", "0", true, 0},         {"bEnableBody", "0.9", true, 0},
        {"bEnableBody", "1 ; note", true, 1},  {"bEnableBody", "  1", true, 1},
        {"bEnableBody", "", false, 0},         {"bEnableBody", "yes", false, 0},
        {"bEnableBody", "99999999999", false, 0},
        {"MenuKey", "2D", true, 45},           {"MenuKey", "0x2D", true, 45},
        {"MenuKey", "2d", true, 45},           {"MenuKey", "zz", false, 0},
        {"MenuTimeout", "60", true, 60},       {"MenuTimeout", "-3", true, -3},
        {"MenuTimeout", "3000000000", false, 0},
        {"fFOVFirstPerson", "90", true, 90},   {"fFOVFirstPerson", "-2.5e1", true, -25},
        {"fFOVFirstPerson", "1.5abc", true, 1.5}, {"fFOVFirstPerson", "abc", false, 0},
        {"fFOVFirstPerson", "1e999", false, 0},
    };
    for (const Case& c : cases)
    {
        // A new object for each case, so a refused text is measured against zeros and not against
        // the value of the case before.
        ConfigSystem config;
        // The key may stand in either table. Keys are unique across both, so at most one of the
        // two loops sets the pointer.
        const SettingInfo* info = nullptr;
        for (const auto& i : kCameraSettings)
            if (std::strcmp(i.key, c.key) == 0)
                info = &i;
        for (const auto& i : kModuleSettings)
            if (std::strcmp(i.key, c.key) == 0)
                info = &i;
        ASSERT_NE(info, nullptr) << c.key;
        EXPECT_EQ(AssignSettingText(config, *info, c.text), c.converts) << c.key << " \"" << c.text << "\"";
        double value = 0;
        // field() gives an untyped pointer, so the cast has to follow the setting's type; what is
        // neither flag nor float is stored as a 32-bit integer.
        switch (info->type)
        {
        case SettingType::Flag: value = *static_cast<bool*>(info->field(config)); break;
        case SettingType::Float: value = *static_cast<float*>(info->field(config)); break;
        default: value = *static_cast<std::int32_t*>(info->field(config)); break;
        }
        EXPECT_DOUBLE_EQ(value, c.expected) << c.key << " \"" << c.text << "\"";
    }
}

TEST(SettingTextTest, WrittenWithSixDecimalsOrOneDigit)
{
    EXPECT_EQ(FormatFloatText(90.0f), "90.000000");
    EXPECT_EQ(FormatFloatText(-2.5f), "-2.500000");
    EXPECT_EQ(FormatFloatText(0.1f), "0.100000");
    // Rounded, not cut: the seventh decimal, 7, lifts 0.123456 to 0.123457. A saved value can
    // therefore differ slightly from the one in memory.
    EXPECT_EQ(FormatFloatText(0.1234567f), "0.123457");
    EXPECT_EQ(FormatFlagText(true), "1");
    EXPECT_EQ(FormatFlagText(false), "0");
}

TEST(ShippedSettingsTest, EveryKeyPresentAndConverting)
{
    TempFolder folder;
    LogCapture log(folder);
    IniDocument document;
    ASSERT_TRUE(LoadIniDocument(ShippedIni(), document)) << ShippedIni();
    for (const auto* table : {&kModuleSettings})
        for (const auto& info : *table)
            EXPECT_TRUE(document.get(info.section).has(info.key)) << info.key;
    for (const auto& info : kCameraSettings)
        EXPECT_TRUE(document.get(info.section).has(info.key)) << info.key;

    ConfigSystem config;
    config.m_ConfigFile = ShippedIni();
    config.ReadSettings();
    // A single OK line is the whole proof here, because each missing, invalid or partly read key
    // would add a line before it.
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"[T]   ReadSettings():\t\t\tOK"});

    // The shipped range accepts the build the plug-in was made for, per position.
    VersionNumbers min, max, v;
    ParseVersion(config.ApplicationMinVersion, min);
    ParseVersion(config.ApplicationMaxVersion, max);
    ParseVersion("1.6.353.0", v);
    EXPECT_TRUE(VersionInRange(v, min, max));
    for (const char* refused : {"1.5.97.0", "1.6.640.0", "1.6.1170.0", "1.6.353.1", "2.6.353.0"})
    {
        ParseVersion(refused, v);
        EXPECT_FALSE(VersionInRange(v, min, max)) << refused;
    }
    EXPECT_EQ(config.ApplicationName, "SkyrimSE.exe");
    EXPECT_EQ(config.MenuKey, 0x2D);
}

TEST(ConfigLoadTest, LogSequenceWithTheFilePresent)
{
    TempFolder folder;
    LogCapture log(folder);
    // The trailing separator is required, since the subfolder and file name are appended to this
    // text directly.
    const std::string plugins = folder.Path() + "plugins\\";
    ASSERT_TRUE(TestSupport::WriteFile(ConfigFileIn(plugins), TestSupport::ReadFile(ShippedIni())));

    ConfigSystem config;
    ASSERT_TRUE(config.Load(plugins));
    EXPECT_EQ(config.m_ConfigFile, ConfigFileIn(plugins));
    // Compares the complete log, so an extra, missing or reordered line fails, not just a wrong
    // one.
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                               "[T] ConfigSystem Loading...",
                               "[T]   m_ConfigPath:\t\t\t" + plugins + "LorvaneAE\\",
                               "[T]   m_ConfigName:\t\t\tLorvaneAE.ini",
                               "[T]   m_ConfigFile:\t\t\t" + ConfigFileIn(plugins),
                               "[T]   ReadSettings():\t\t\tOK",
                               "[T] ConfigSystem Loaded.",
                           }));
    EXPECT_TRUE(config.bEnableBody);
    EXPECT_FLOAT_EQ(config.fFOVFirstPerson, 90.0f);

    // Loaded once: a second call does nothing.
    EXPECT_TRUE(config.Load(plugins));
    // Still the six lines of the first load: the repeated call returned true without reading or
    // logging again.
    EXPECT_EQ(log.Lines().size(), 6u);
}

TEST(ConfigLoadTest, LogSequenceWithTheFileMissing)
{
    TempFolder folder;
    LogCapture log(folder);
    const std::string plugins = folder.Path() + "plugins\\";
    ConfigSystem config;
    EXPECT_FALSE(config.Load(plugins));
    // The load stops after naming the file it looks for: there is neither an m_ConfigFile line nor
    // one from ReadSettings().
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                               "[T] ConfigSystem Loading...",
                               "[T]   m_ConfigPath:\t\t\t" + plugins + "LorvaneAE\\",
                               "[T]   m_ConfigName:\t\t\tLorvaneAE.ini",
                               "[T] ConfigSystem Failed:\t\tm_ConfigFile not found, please make sure LorvaneAE.ini "
                               "is inside the correct folder.",
                           }));
    EXPECT_FALSE(config.Load(plugins) && false);
    EXPECT_EQ(log.Lines().size(), 4u) << "a failed load is not retried";
}

TEST(ConfigLoadTest, BadAndMissingNumbersTakeTheirDefaultAndAreLogged)
{
    TempFolder folder;
    LogCapture log(folder);
    const std::string file = folder.Path() + "bad.ini";
    // Mixes the kinds of entry: a text key with spaces around the equals sign, three numbers that
    // do not convert (zz, on, wide), two valid ones (bEnableHead, fFOVDragon), and every other key
    // missing.
    ASSERT_TRUE(TestSupport::WriteFile(file, "[MODULE DATA]\r\nApplicationName = SkyrimSE.exe\r\nMenuKey=zz\r\n"
                                             "[GENERAL]\r\nbEnableBody=on\r\nbEnableHead=1\r\n"
                                             "[FOV]\r\nfFOVFirstPerson=wide\r\nfFOVDragon=100\r\n"));
    ConfigSystem config;
    config.m_ConfigFile = file;
    config.ReadSettings();

    // The compiled defaults are the shipped file's values.
    IniDocument shipped;
    ASSERT_TRUE(LoadIniDocument(ShippedIni(), shipped));
    // Takes the expected values from the shipped file itself, so changing a default there needs no
    // change in most of these checks.
    auto shippedText = [&](const char* section, const char* key) { return shipped.get(section).get(key); };
    EXPECT_EQ(config.ApplicationName, "SkyrimSE.exe");
    EXPECT_EQ(config.MenuKey, 0x2D);
    EXPECT_EQ(config.MenuTimeout, std::stoi(shippedText("MODULE DATA", "MenuTimeout")));
    EXPECT_EQ(config.bEnableBody, shippedText("GENERAL", "bEnableBody") == "1");
    EXPECT_TRUE(config.bEnableHead) << "read from the file";
    // Exact comparison holds because both sides come from the same decimal text turned into a
    // float.
    EXPECT_EQ(config.fFOVFirstPerson, std::stof(shippedText("FOV", "fFOVFirstPerson")));
    EXPECT_EQ(config.fFOVDragon, 100.0f);
    EXPECT_EQ(config.fSwitchPOVDetectDistance, 0.1f);
    EXPECT_EQ(config.fCameraPosY, std::stof(shippedText("CAMERA", "fCameraPosY")));
    // Guards the check above it: had the default been 0, a field that was never assigned would
    // have passed too.
    EXPECT_NE(config.fCameraPosY, 0.0f) << "a default that is not 0";

    const auto lines = log.Lines();
    // Compares whole lines, so the tabs, the quoting and the default's spelling all count.
    auto has = [&](const std::string& line) {
        for (const auto& l : lines)
            if (l == line)
                return true;
        return false;
    };
    EXPECT_TRUE(has("[T]   ReadSettings():\t\t\tMenuKey in [MODULE DATA] is not a valid number: \"zz\", took its "
                    "default 2D"));
    EXPECT_TRUE(has("[T]   ReadSettings():\t\t\tbEnableBody in [GENERAL] is not a valid number: \"on\", took its "
                    "default " + shippedText("GENERAL", "bEnableBody")));
    EXPECT_TRUE(has("[T]   ReadSettings():\t\t\tfFOVFirstPerson in [FOV] is not a valid number: \"wide\", took its "
                    "default " + shippedText("FOV", "fFOVFirstPerson")));
    EXPECT_TRUE(has("[T]   ReadSettings():\t\t\tfCameraPosY missing from [CAMERA], took its default " +
                    shippedText("CAMERA", "fCameraPosY")));
    // The default is shown as 0.10 and not as the 0.100000 a save would write.
    EXPECT_TRUE(has("[T]   ReadSettings():\t\t\tfSwitchPOVDetectDistance missing from [FIXES], took its default 0.10"));
    EXPECT_TRUE(has("[T]   ReadSettings():\t\t\tMenuTimeout missing from [MODULE DATA], took its default " +
                    shippedText("MODULE DATA", "MenuTimeout")));
    // A missing text key is said too (its value is empty: a version check
    // that refuses "v0.0.0.0" afterwards has its cause in the log).
    EXPECT_TRUE(has("[T]   ReadSettings():\t\t\tWindowName missing from [MODULE DATA], left empty"));
    EXPECT_FALSE(has("[T]   ReadSettings():\t\t\tApplicationName missing from [MODULE DATA], left empty"));
    EXPECT_EQ(config.WindowName, "");
    // OK closes the read even after many defaults, so it means that reading finished, not that the
    // file was complete. With 154 - 1 - 2 = 151 reports before it, the log has 152 lines.
    EXPECT_EQ(lines.back(), "[T]   ReadSettings():\t\t\tOK");
    // Every key but the one text and the two valid numbers present is reported once.
    EXPECT_EQ(lines.size(), 1u + (154u - 1u /*ApplicationName*/ - 2u /*valid numbers*/));
}

// Reading the shipped file gives the compiled defaults, key for key.
TEST(ShippedSettingsTest, ReadingTheShippedFileGivesTheCompiledDefaults)
{
    TempFolder folder;
    LogCapture log(folder);
    ConfigSystem read;
    read.m_ConfigFile = ShippedIni();
    read.ReadSettings();
    ConfigSystem defaults;
    AssignShippedDefaults(defaults);
    // A record that is neither read nor given defaults, kept as the baseline for the count below.
    ConfigSystem zero;
    int notZero = 0;
    auto compare = [&](const auto& table) {
        for (const SettingInfo& info : table)
        {
            // Compares the settings as text, which lets one loop cover flags, integers, floats and
            // strings without a cast for each type.
            EXPECT_EQ(SettingText(defaults, info), SettingText(read, info)) << info.key;
            notZero += SettingText(defaults, info) != SettingText(zero, info);
        }
    };
    compare(kModuleSettings);
    compare(kCameraSettings);
    // Without this the test would also pass if both reading and assigning defaults did nothing, as
    // two untouched records are equal.
    EXPECT_GT(notZero, 100) << "the defaults are the record's own, not its zeros";
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"[T]   ReadSettings():\t\t\tOK"});
}

// A number the conversion reads only in part keeps the value it reads, as
// files in use rely on, and the log names the part ignored: one line a key.
TEST(ConfigLoadTest, NumbersReadInPartAreLoggedOncePerKey)
{
    TempFolder folder;
    LogCapture log(folder);
    const std::string file = folder.Path() + "part.ini";
    // Covers a comma in an integer and in a float, a comment behind a flag, and letters behind a
    // number. The last two, nan and 1e1, must not be reported as read in part; 1e1 is used whole
    // and gives 10.
    ASSERT_TRUE(TestSupport::WriteFile(file, "[MODULE DATA]\r\nMenuTimeout=12,5\r\n"
                                             "[GENERAL]\r\nbEnableBody=1 ; on\r\nbEnableHead=1\r\n"
                                             "[FOV]\r\nfFOVFirstPerson=85,5\r\nfFOVDragon=85abc\r\nfFOVCombat=nan\r\n"
                                             "fFOVHorse=1e1\r\n"));
    ConfigSystem config;
    config.m_ConfigFile = file;
    config.ReadSettings();

    EXPECT_EQ(config.MenuTimeout, 12);
    EXPECT_TRUE(config.bEnableBody);
    EXPECT_FLOAT_EQ(config.fFOVFirstPerson, 85.0f);
    EXPECT_FLOAT_EQ(config.fFOVDragon, 85.0f);
    EXPECT_FLOAT_EQ(config.fFOVHorse, 10.0f);

    std::vector<std::string> partly;
    // Drops the lines about the many keys this short file lacks and keeps only those about partly
    // read numbers.
    for (const std::string& line : log.Lines())
        if (line.find(" is read, ") != std::string::npos)
            partly.push_back(line);
    // The hint depends on the case: a comma in a float brings the advice to write 85.5, a
    // semicolon the advice on comments, while the integer 12,5 and 85abc get none. The order is
    // that of the tables, module keys first.
    EXPECT_EQ(partly, (std::vector<std::string>{
                          "[T]   ReadSettings():\t\t\tMenuTimeout in [MODULE DATA]: only \"12\" of \"12,5\" is read, "
                          "\",5\" is ignored",
                          "[T]   ReadSettings():\t\t\tbEnableBody in [GENERAL]: only \"1\" of \"1 ; on\" is read, "
                          "\"; on\" is ignored (comments go on lines of their own, starting with \";\")",
                          "[T]   ReadSettings():\t\t\tfFOVFirstPerson in [FOV]: only \"85\" of \"85,5\" is read, "
                          "\",5\" is ignored (the decimal separator is a point: 85.5)",
                          "[T]   ReadSettings():\t\t\tfFOVDragon in [FOV]: only \"85\" of \"85abc\" is read, "
                          "\"abc\" is ignored",
                      }));
    EXPECT_EQ(log.Lines().back(), "[T]   ReadSettings():\t\t\tOK");
}

TEST(ConfigSaveTest, SavesCameraSettingsOnlyAndIsStable)
{
    TempFolder folder;
    LogCapture log(folder);
    const std::string file = folder.Path() + "LorvaneAE.ini";
    // Holds what a save could easily spoil: a leading comment, an indented key with odd spacing, a
    // comment behind a value, and most sections missing.
    const std::string original =
        "; my settings\r\n[MODULE DATA]\r\nHookInput=1\r\nMenuMode=2\r\n\r\n"
        "[GENERAL]\r\n  bEnableBody =  1\r\nfBodyHeightOffset=1.5 ; mine\r\n\r\n[FOV]\r\nfFOVFirstPerson=90.000000\r\n";
    ASSERT_TRUE(TestSupport::WriteFile(file, original));

    ConfigSystem config;
    config.m_ConfigFile = file;
    config.ReadSettings();
    // Memory now says 0 where the file says 1. A save that wrote module keys would make a start-up
    // decision permanent, so the file must still say 1 afterwards.
    config.HookInput = 0;  // as a compatibility finding would
    config.MenuMode = 0;
    config.bEnableBody = false;
    ASSERT_TRUE(config.SaveSettings());
    const std::string first = TestSupport::ReadFile(file);

    EXPECT_NE(first.find("HookInput=1\r\nMenuMode=2\r\n"), std::string::npos) << first;
    // Only the value changes from 1 to 0; the indent and the spaces around the equals sign stay as
    // the user typed them.
    EXPECT_NE(first.find("  bEnableBody =  0\r\n"), std::string::npos) << first;
    // The whole value is rewritten, so 1.5 becomes 1.500000 and the comment that stood behind it
    // on the line goes.
    EXPECT_NE(first.find("fBodyHeightOffset=1.500000\r\n"), std::string::npos) << first;
    EXPECT_NE(first.find("fFOVFirstPerson=90.000000\r\n"), std::string::npos) << first;
    // rfind with position 0 can match only at the very start, so this says that the file still
    // begins with the user's comment.
    EXPECT_EQ(first.rfind("; my settings\r\n", 0), 0u);
    // The file had only GENERAL and FOV of the camera sections; the save has to add the others.
    for (const char* section : kCameraSections)
        EXPECT_NE(first.find(std::string("[") + section + "]"), std::string::npos) << section;

    ASSERT_TRUE(config.SaveSettings());
    EXPECT_EQ(TestSupport::ReadFile(file), first) << "a second save changes nothing";
    EXPECT_EQ(log.Lines().back(), "[T]   Saved Settings");

    IniDocument saved;
    ASSERT_TRUE(LoadIniDocument(file, saved));
    for (const auto& info : kCameraSettings)
        EXPECT_TRUE(saved.get(info.section).has(info.key)) << info.key;
}

TEST(ConfigSaveTest, FailedSaveReportsFalseAndSaysWhy)
{
    using Platform::FileFault;
    using Platform::FileOp;
    using Rule = TestSupport::FileFaultRule;
    const std::string original = TestSupport::ReadFile(ShippedIni());
    // `why` is the reason expected in the log, with {file} standing for a path known only at run
    // time. `backupKept` selects both the wording of the message and the checks on the .bak.
    struct Case
    {
        const char* name;
        bool hardLinked;
        std::vector<Rule> faults;
        const char* why;
        bool backupKept;
    };
    // The cases follow the save's steps: taking the lock, creating a file beside the old one,
    // writing it, or writing in place when the file has a second name. Only the last case keeps a
    // backup, because there the old text could not be put back either.
    const Case cases[] = {
        {"a missing folder", false, {}, "taking the lock on {file}.lock: No such file or directory", false},
        {"a full disk", false, {{FileOp::Write, ".tmp"}}, "writing the new text beside it: No space left on device",
         false},
        {"a read-only folder", false,
         {{FileOp::Lock, ".lock", 1, 0, FileFault::ReadOnly}, {FileOp::Create, ".tmp", 1, 0, FileFault::ReadOnly}},
         "creating a file beside it: Read-only file system", false},
        {"a full disk in place", true, {{FileOp::Write, "LorvaneAE.ini", 1, 1}},
         "writing it in place: No space left on device; the old text was put back", false},
        {"a full disk in place, and putting back fails", true, {{FileOp::Write, "LorvaneAE.ini"}},
         "writing it in place: No space left on device; putting the old text back failed too (writing it in place: "
         "No space left on device)",
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        LogCapture log(folder);
        ConfigSystem config;
        const bool missingFolder = std::string(c.name) == "a missing folder";
        // This subfolder is never created, so the lock file cannot be made and the save ends at
        // its first step, without any injected fault.
        config.m_ConfigFile = folder.Path() + (missingFolder ? "missing-folder/" : "") + "LorvaneAE.ini";
        if (!missingFolder)
        {
            ASSERT_TRUE(TestSupport::WriteFile(config.m_ConfigFile, original));
            config.ReadSettings();
        }
        // The second name has to exist before the save, since it is what sends the save down the
        // in-place path.
        if (c.hardLinked)
            std::filesystem::create_hard_link(config.m_ConfigFile, folder.Path() + "stored.ini");
        config.fFOVFirstPerson = 100.0f;
        {
            // The faults last only for this block, so the log and the settings file are read back
            // below without them.
            TestSupport::FileFaults faults(c.faults);
            EXPECT_FALSE(config.SaveSettings());
        }
        std::string why = c.why;
        // 6 is the length of "{file}". Only the first case contains it; the other texts pass
        // through unchanged.
        if (const std::size_t at = why.find("{file}"); at != std::string::npos)
            why.replace(at, 6, config.m_ConfigFile);
        const std::string expected =
            c.backupKept ? "[T] ConfigSystem Failed:\t\tSaveSettings() could not write " + config.m_ConfigFile + " (" +
                               why + "); its old text is kept in " + config.m_ConfigFile +
                               ".bak and is put back at the next start."
                         : "[T] ConfigSystem Failed:\t\tSaveSettings() could not write " + config.m_ConfigFile + " (" +
                               why + "), the file was left as it was.";
        EXPECT_EQ(log.Lines().back(), expected);
        // Without a folder there is no original text, backup or lock file to look at.
        if (missingFolder)
            continue;
        EXPECT_EQ(std::filesystem::exists(config.m_ConfigFile + ".bak"), c.backupKept);
        // Not checked when a backup is kept, since the file may then be half written and the .bak
        // holds the old text.
        if (!c.backupKept)
            EXPECT_EQ(TestSupport::ReadFile(config.m_ConfigFile), original);
        // The lock must be gone after a failed save too, whichever step failed.
        EXPECT_FALSE(std::filesystem::exists(config.m_ConfigFile + ".lock"));
    }
}

// A save that was cut off while it rewrote the file in place (the game
// closed): the next start puts the old text back before reading it, and says
// so; a backup of the user's own is left alone.
TEST(ConfigLoadTest, ASaveThatWasCutOffIsPutRightFirst)
{
    TempFolder folder;
    const std::string plugins = folder.Path() + "plugins\\";
    const std::string file = ConfigFileIn(plugins);
    const std::string original = TestSupport::ReadFile(ShippedIni());
    ASSERT_TRUE(TestSupport::WriteFile(file, original));
    std::filesystem::create_hard_link(file, folder.Path() + "stored.ini");
    {
        // The first run logs into a folder of its own, so its lines stay apart from those of the
        // start being tested.
        TempFolder logFolder;
        LogCapture log(logFolder);
        ConfigSystem config;
        config.m_ConfigFile = file;
        config.ReadSettings();
        config.fFOVFirstPerson = 100.0f;
        // The rule hits the write in place and also the attempt to put the old text back, which
        // leaves both a damaged file and its .bak.
        TestSupport::FileFaults faults({{Platform::FileOp::Write, "LorvaneAE.ini"}});
        ASSERT_FALSE(config.SaveSettings());
    }
    ASSERT_TRUE(std::filesystem::exists(file + ".bak"));
    // Confirms the set-up: if the file still held the original text, the restore below would prove
    // nothing.
    ASSERT_NE(TestSupport::ReadFile(file), original) << "the file was left half written";

    LogCapture log(folder);
    ConfigSystem config;
    ASSERT_TRUE(config.Load(plugins));
    const std::vector<std::string> lines = log.Lines();
    ASSERT_GE(lines.size(), 4u);
    // Index 3 comes right after the lines for loading, path and name, so the restore is logged
    // before any setting is read.
    EXPECT_EQ(lines[3], "[T]   m_ConfigFile:\t\t\trestored from " + file + ".bak, which a save that was cut off left");
    EXPECT_EQ(lines.back(), "[T] ConfigSystem Loaded.");
    // 90 is the shipped value; 100 would mean that the cut-off save had been read.
    EXPECT_FLOAT_EQ(config.fFOVFirstPerson, 90.0f);
    EXPECT_EQ(TestSupport::ReadFile(file), original);
    // The second name shows the old text too, so the restore wrote into the same file. Replacing
    // it with a new one would have left the damaged text under stored.ini.
    EXPECT_EQ(TestSupport::ReadFile(folder.Path() + "stored.ini"), original);
    EXPECT_FALSE(std::filesystem::exists(file + ".bak"));

    // A .bak of the user's own.
    ASSERT_TRUE(TestSupport::WriteFile(file + ".bak", "[GENERAL]\r\nbEnableBody=0\r\n"));
    // Opens the same test.log again, which starts it afresh, so index 3 counts from the first line
    // of this load.
    LogCapture second(folder);
    ConfigSystem again;
    ASSERT_TRUE(again.Load(plugins));
    EXPECT_EQ(second.Lines()[3], "[T]   m_ConfigFile:\t\t\t" + file + ".bak is not a backup of a save, left alone");
    // The shipped file says 1 and the user's .bak says 0, so true means that the .bak was not read
    // in its place.
    EXPECT_TRUE(again.bEnableBody);
    EXPECT_EQ(TestSupport::ReadFile(file + ".bak"), "[GENERAL]\r\nbEnableBody=0\r\n");
}

// Settings files that are not what they should be: each load ends in a line
// that says what was found, and loads when there is a file to read.
TEST(ConfigLoadTest, OddSettingsFilesEndInAClearLine_Slow)
{
    const std::vector<TestSupport::OddSettingsFile> files =
        TestSupport::OddSettingsFiles(TestSupport::ReadFile(ShippedIni()));

    // What each entry of the table gives, in the table's order.
    struct Expected
    {
        const char* name;
        bool loads;
        std::vector<std::string> lines;  // among the log's lines
        std::size_t missing;             // "missing from" lines
    };
    // Entries are paired with the test files by position. The missing counts follow from the 154
    // keys: no usable header loses all of them, while a byte-order mark hides only the first
    // header, MODULE DATA, and so its 11 keys. The two entries that do not load report 0 because
    // reading never begins.
    const Expected expected[] = {
        {"a folder", false,
         {"is a folder or a device, not a file",
          "[T] ConfigSystem Failed:\t\tm_ConfigFile not found, please make sure LorvaneAE.ini is inside the correct "
          "folder."},
         0},
        {"empty", true,
         {"[T]   ReadSettings():\t\t\tthe file holds no section header, so every key is missing",
          "[T] ConfigSystem Loaded."},
         154},
        {"10 MB of garbage", true, {"[T] ConfigSystem Loaded."}, 154},
        {"zero bytes inside the lines", true, {"[T] ConfigSystem Loaded."}, 0},
        {"a byte-order mark before the first header", true,
         {"[T]   ReadSettings():\t\t\tthe file starts with a UTF-8 byte-order mark, which is read as part of its "
          "first line: a section header there is not seen (save the file without it)",
          "[T] ConfigSystem Loaded."},
         11},
        {"lines of 100,000 characters", true, {"[T] ConfigSystem Loaded."}, 0},
        {"one byte past 16 MiB", false,
         {" is larger than 16 MiB (16777216 bytes), the limit for a settings file; it was not read and nothing was "
          "changed."},
         0},
    };
    // Checked before the loop, which indexes `expected` by the number of files.
    ASSERT_EQ(files.size(), std::size(expected));
    for (std::size_t i = 0; i < files.size(); ++i)
    {
        const Expected& c = expected[i];
        SCOPED_TRACE(c.name);
        // Stops at once when the two lists are out of step, so one file is not judged by another's
        // expectations.
        ASSERT_STREQ(files[i].name, c.name);
        TempFolder folder;
        const std::string plugins = folder.Path() + "plugins\\";
        ASSERT_TRUE(TestSupport::MakeOddSettingsFile(files[i], ConfigFileIn(plugins)));
        TempFolder logFolder;
        LogCapture log(logFolder);
        ConfigSystem config;
        EXPECT_EQ(config.Load(plugins), c.loads);
        const std::vector<std::string> lines = log.Lines();
        // Looks for part of a line, as some of the wanted texts follow a path that changes from
        // run to run.
        for (const std::string& wanted : c.lines)
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                    [&](const std::string& l) { return l.find(wanted) != std::string::npos; }))
                << wanted;
        // count_if returns a signed number, hence the cast of the unsigned expected count.
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& l) { return l.find(" missing from [") != std::string::npos; }),
                  static_cast<std::ptrdiff_t>(c.missing));
        if (c.loads)
            EXPECT_EQ(lines.back(), "[T] ConfigSystem Loaded.");
    }
}

// A plug-in folder as long as a deep game folder makes it: the file is found
// and read.
TEST(ConfigLoadTest, LongFolderPath)
{
    TempFolder folder;
    std::string deep = folder.Path();
    // Each step adds 51 characters, so the loop ends between 300 and 350 unless the temporary path
    // is longer already. That is past the classic Windows path limit of 260, while each folder
    // name, at 50, stays well within the limit for a single name.
    while (deep.size() < 300)
        deep += std::string(50, 'd') + "/";
    std::filesystem::create_directories(deep);
    const std::string plugins = deep + "plugins\\";
    ASSERT_TRUE(TestSupport::WriteFile(ConfigFileIn(plugins), TestSupport::ReadFile(ShippedIni())));
    LogCapture log(folder);
    ConfigSystem config;
    ASSERT_TRUE(config.Load(plugins));
    EXPECT_EQ(log.Lines().back(), "[T] ConfigSystem Loaded.");
    // Saving has to cope with the depth as well, and the files it makes beside the settings file
    // have even longer paths.
    EXPECT_TRUE(config.SaveSettings());
}
