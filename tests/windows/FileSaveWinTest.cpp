// The whole-file save on Windows (under Wine here): the rename way keeps the
// file's attributes and refuses a read-only one, a hard-linked file is
// rewritten in place and stays linked, a symbolic link is written through,
// failures leave the file as it was, the lock is one holder's and goes with
// it, the plug-in itself puts a cut-off save right as it starts, and the
// plug-in on settings files that are not what they should be.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "HostProcess.h"
#include "OddSettingsFiles.h"
#include "TestSupport.h"
#include "config/FileSave.h"

namespace
{
    using Platform::FileFault;
    using Platform::FileOp;
    using TestSupport::ReadFile;
    using TestSupport::WriteFile;
    using Rule = TestSupport::FileFaultRule;

    // The two texts differ in length, 21 against 29 characters, and in the value of k, so a partly
    // written file or a mix of both equals neither. kNew ends without a line break, so one added
    // by the save would show as well.
    const std::string kOld = "[A]\r\nk=0\r\n; keep me\r\n";
    const std::string kNew = "[A]\r\nk=1\r\n; keep me\r\n[B]\r\nj=2";

    DWORD AttributesOf(const std::string& path) { return ::GetFileAttributesA(path.c_str()); }

    // The file's identity on its volume: the same for every name of one file.
    unsigned long long FileIdOf(const std::string& path)
    {
        // No access rights are asked for, as reading a file's information needs none, and full
        // sharing lets others keep the file open. The backup flag makes folders work too.
        HANDLE file = ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        BY_HANDLE_FILE_INFORMATION info{};
        // A handle that failed to open is never queried. The failed expectation below does not end
        // the function, so the caller then gets 0 from the zeroed info.
        const BOOL ok = file != INVALID_HANDLE_VALUE && ::GetFileInformationByHandle(file, &info);
        if (file != INVALID_HANDLE_VALUE)
            ::CloseHandle(file);
        EXPECT_TRUE(ok) << path;
        // The index comes in two 32-bit halves: high 1 and low 2 give 0x100000002. The cast comes
        // before the shift because a DWORD cannot be shifted by 32 bits.
        return (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    }

    // Lists files and subfolders, hidden ones included, so that a temporary file, backup or lock
    // left by a save is noticed. The folder must end in a separator, because the pattern is simply
    // appended. A folder that cannot be listed gives an empty list.
    std::vector<std::string> Names(const std::string& folder)
    {
        std::vector<std::string> names;
        WIN32_FIND_DATAA data;
        HANDLE find = ::FindFirstFileA((folder + "*").c_str(), &data);
        if (find == INVALID_HANDLE_VALUE)
            return names;
        do
        {
            const std::string name = data.cFileName;
            if (name != "." && name != "..")
                names.push_back(name);
        } while (::FindNextFileA(find, &data));
        ::FindClose(find);
        // Windows promises no order for the names, and the tests compare whole lists.
        std::sort(names.begin(), names.end());
        return names;
    }
}

TEST(FileSaveWindows, ReplacesAFileKeepingItsAttributes)
{
    TestSupport::TempFolder folder;
    const std::string path = folder.Path() + "LorvaneAE.ini";
    ASSERT_TRUE(WriteFile(path, kOld));
    // A file newly created in place of the old one would not be hidden by itself, so finding this
    // attribute after the save shows that it was carried over.
    ASSERT_TRUE(::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    SaveFailure failure;
    ASSERT_TRUE(SaveFileText(path, kNew, &failure)) << failure.problem;
    EXPECT_EQ(ReadFile(path), kNew);
    // Only the two attributes set above are compared; the mask drops others that the file system
    // may add.
    EXPECT_EQ(AttributesOf(path) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE),
              static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"LorvaneAE.ini"});

    // This call sets the whole set of attributes, so hidden and archive are gone from here on.
    // Read-only is cleared again at the end, since Windows does not delete a read-only file.
    ASSERT_TRUE(::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(SaveFileText(path, kOld, &failure));
    EXPECT_EQ(failure.problem, "it is read-only");
    EXPECT_EQ(ReadFile(path), kNew);
    ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(FileSaveWindows, HardLinkedFileStaysLinked)
{
    TestSupport::TempFolder folder;
    const std::string stored = folder.Path() + "mods-LorvaneAE.ini";
    const std::string path = folder.Path() + "LorvaneAE.ini";
    ASSERT_TRUE(WriteFile(stored, kOld));
    // Not every file system has hard links; where none can be made there is nothing to test, so
    // the test is skipped rather than failed.
    if (!::CreateHardLinkA(path.c_str(), stored.c_str(), nullptr))
        GTEST_SKIP() << "no hard links here: " << Platform::ErrorText(::GetLastError());
    Platform::FileInfo info;
    ASSERT_TRUE(Platform::QueryFile(path, info));
    // This has to hold before the save: with a count of 1 the file would look like one with a
    // single name, and the checks below would say nothing about linked files.
    ASSERT_EQ(info.links, 2u) << "the system counts the names of a file";
    // Taken before the save. A rename would put a different file under this name, with another id,
    // and leave the stored name with kOld.
    const unsigned long long id = FileIdOf(path);

    SaveFailure failure;
    ASSERT_TRUE(SaveFileText(path, kNew, &failure)) << failure.problem;
    EXPECT_EQ(ReadFile(stored), kNew);
    EXPECT_EQ(FileIdOf(path), id);
    EXPECT_EQ(FileIdOf(stored), id);
    ASSERT_TRUE(Platform::QueryFile(path, info));
    EXPECT_EQ(info.links, 2u);
    EXPECT_EQ(Names(folder.Path()).size(), 2u) << "no backup is left";

    // A full disk in place: the old text is put back, still in the one file.
    {
        // The path of mods-LorvaneAE.ini does not contain the pattern with its leading backslash,
        // so the rule is aimed at the name being saved. The writing back must still work here,
        // unlike in the cut-off cases further down, whose rule leaves out the two numbers.
        TestSupport::FileFaults faults({{FileOp::Write, "\\LorvaneAE.ini", 1, 1}});
        EXPECT_FALSE(SaveFileText(path, kOld, &failure));
    }
    EXPECT_EQ(failure.problem,
              "writing it in place: " + Platform::ErrorText(ERROR_DISK_FULL) + "; the old text was put back");
    // The old text is kNew here, because the first save has already replaced kOld.
    EXPECT_EQ(ReadFile(stored), kNew);
    EXPECT_EQ(FileIdOf(stored), id);
}

TEST(FileSaveWindows, SymbolicLinkIsWrittenThrough)
{
    TestSupport::TempFolder folder;
    const std::string target = folder.Path() + "store.ini";
    const std::string link = folder.Path() + "LorvaneAE.ini";
    ASSERT_TRUE(WriteFile(target, kOld));
    ::CreateSymbolicLinkA(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
    // The attributes decide whether a link exists, not the return value of the call above. They
    // are those of the link itself, not of its target, which also makes the check after the save
    // meaningful.
    const DWORD attributes = AttributesOf(link);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        GTEST_SKIP() << "CreateSymbolicLinkA made no link here (Wine 8 reports success and makes none)";
    SaveFailure failure;
    ASSERT_TRUE(SaveFileText(link, kNew, &failure)) << failure.problem;
    EXPECT_NE(AttributesOf(link) & FILE_ATTRIBUTE_REPARSE_POINT, 0u) << "the link is still a link";
    EXPECT_EQ(ReadFile(target), kNew);
}

// A Unix link under Wine's drive (the test's set-up makes one beside this
// program), which Wine shows as a plain file: the save writes to where it
// leads, and the link stays one, so a change through the other name shows
// through it.
TEST(FileSaveWindows, UnixLinkUnderWineIsWrittenThrough)
{
    const std::string folder = HostProcess::SelfFolder() + "link-fixture\\";
    const std::string link = folder + "LorvaneAE.ini";
    const std::string target = folder + "store\\LorvaneAE.ini";
    // This folder is not a temporary one and outlives the test, so the text is written anew
    // instead of relying on what an earlier run left.
    ASSERT_TRUE(WriteFile(target, kOld)) << "the set-up's link fixture is missing";
    // Written under one name and read under the other: this shows that the two are linked before
    // the save is tried.
    ASSERT_EQ(ReadFile(link), kOld) << link << " is no link to " << target;
    SaveFailure failure;
    ASSERT_TRUE(SaveFileText(link, kNew, &failure)) << failure.problem;
    EXPECT_EQ(ReadFile(target), kNew);
    // After the save both names would read kNew even if the link had become a file of its own.
    // Changing the target once more tells the cases apart: a separate file would still hold kNew.
    ASSERT_TRUE(WriteFile(target, kOld));
    EXPECT_EQ(ReadFile(link), kOld) << "the save replaced the link by a file";
    // The outer parentheses keep the preprocessor from splitting the macro's argument at the comma
    // between the two names.
    EXPECT_EQ(Names(folder), (std::vector<std::string>{"LorvaneAE.ini", "store"}));
}

TEST(FileSaveWindows, FailuresLeaveTheFileAsItWas)
{
    struct Case
    {
        const char* name;
        std::vector<Rule> faults;
        std::string problem;
        bool backupKept;
    };
    const std::string diskFull = Platform::ErrorText(ERROR_DISK_FULL);
    const Case cases[] = {
        {"a full disk beside it", {{FileOp::Write, ".tmp"}}, "writing the new text beside it: " + diskFull, false},
        {"a write-protected disk", {{FileOp::Create, ".tmp", 1, 0, FileFault::ReadOnly}},
         "creating a file beside it: " + Platform::ErrorText(ERROR_WRITE_PROTECT), false},
        {"the rename refused", {{FileOp::Replace, "LorvaneAE.ini", 1, 0, FileFault::AccessDenied}},
         "replacing it with the new text: " + Platform::ErrorText(ERROR_ACCESS_DENIED), false},
        // The new file cannot take the attributes: in place, where every write fails.
        {"cut off in place",
         {{FileOp::Attributes, ".tmp", 1, 0, FileFault::AccessDenied}, {FileOp::Write, "\\LorvaneAE.ini"}},
         "writing it in place: " + diskFull + "; putting the old text back failed too", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestSupport::TempFolder folder;
        const std::string path = folder.Path() + "LorvaneAE.ini";
        ASSERT_TRUE(WriteFile(path, kOld));
        SaveFailure failure;
        {
            TestSupport::FileFaults faults(c.faults);
            EXPECT_FALSE(SaveFileText(path, kNew, &failure));
        }
        EXPECT_EQ(failure.problem.rfind(c.problem, 0), 0u) << failure.problem;
        EXPECT_EQ(failure.backupKept, c.backupKept);
        if (!c.backupKept)
        {
            EXPECT_EQ(ReadFile(path), kOld);
            EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"LorvaneAE.ini"});
            continue;
        }
        EXPECT_EQ(failure.backupPath, SaveBackupPath(path));
        // The half of the old text that went back covers every byte the half
        // of the new text changed: the file is its old text again, and only
        // the backup goes.
        const SaveRecoveryReport report = RecoverInterruptedSave(path);
        EXPECT_EQ(report.outcome, SaveRecovery::Incomplete) << report.problem;
        EXPECT_EQ(ReadFile(path), kOld);
        EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"LorvaneAE.ini"});
    }
}

TEST(FileSaveWindows, TheLockIsOneHoldersAndGoesWithIt)
{
    using Result = Platform::FileLock::Result;
    TestSupport::TempFolder folder;
    const std::string lockPath = SaveLockPath(folder.Path() + "LorvaneAE.ini");
    // Two objects in one process stand for two holders, so the lock must also hold within a
    // process. Both are declared after the folder and are therefore destroyed before it.
    Platform::FileLock first, second;
    ASSERT_EQ(first.TryLock(lockPath), Result::Locked);
    EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"LorvaneAE.ini.lock"});
    EXPECT_EQ(second.TryLock(lockPath), Result::Busy);
    first.Unlock();
    EXPECT_TRUE(Names(folder.Path()).empty()) << "the lock file goes with the lock";
    EXPECT_EQ(second.TryLock(lockPath), Result::Locked);
}

// LockFileEx on the file itself, past its end: every hard-linked name sees
// it, readers do not, and a folder at the old lock file's name is no holder.
TEST(FileSaveWindows, TheLockOnTheFileIsSharedByItsNamesAndKeepsNoReaderOut)
{
    using Result = Platform::FileLock::Result;
    TestSupport::TempFolder folder;
    const std::string stored = folder.Path() + "mods-LorvaneAE.ini";
    const std::string path = folder.Path() + "LorvaneAE.ini";
    ASSERT_TRUE(WriteFile(stored, kOld));
    if (!::CreateHardLinkA(path.c_str(), stored.c_str(), nullptr))
        GTEST_SKIP() << "no hard links here: " << Platform::ErrorText(::GetLastError());
    SaveLock held;
    ASSERT_EQ(held.Take(stored), Result::Locked) << held.Problem();
    Platform::FileLock other;
    std::string problem;
    EXPECT_EQ(LockForSave(other, path, 50, &problem), Result::Busy);
    EXPECT_EQ(problem, "another program is saving it and holds the lock on it");
    EXPECT_EQ(ReadFile(path), kOld) << "a reader is kept out";
    // Saved through the held lock, in place: the lock's range stays clear of the text.
    SaveFailure failure;
    ASSERT_TRUE(SaveFileText(stored, kNew, &failure)) << failure.problem;
    EXPECT_EQ(ReadFile(path), kNew);
    held.Release();
    EXPECT_EQ(LockForSave(other, path, 50, &problem), Result::Locked) << problem;
    other.Unlock();

    // A folder where a missing file's lock goes: refused at once, with its reason.
    const std::string fresh = folder.Path() + "fresh.ini";
    ASSERT_TRUE(::CreateDirectoryA((fresh + ".lock").c_str(), nullptr));
    const DWORD start = ::GetTickCount();
    EXPECT_FALSE(SaveFileText(fresh, kNew, &failure));
    EXPECT_LT(::GetTickCount() - start, 1000u) << "waited as for a holder";
    EXPECT_EQ(failure.problem.rfind("taking the lock on " + fresh + ".lock: ", 0), 0u) << failure.problem;
    EXPECT_EQ(::GetFileAttributesA(fresh.c_str()), INVALID_FILE_ATTRIBUTES);
}

// The narrow functions take paths shorter than MAX_PATH: a file 8 characters
// short of it saves, both ways, with short names beside it; closer, the save
// says why it refuses.
TEST(FileSaveWindows, PathsNearMaxPathSaveOrSayWhyNot)
{
    TestSupport::TempFolder folder;
    char full[MAX_PATH * 4];
    const DWORD length = ::GetFullPathNameA(folder.Path().c_str(), sizeof(full), full, nullptr);
    ASSERT_GT(length, 0u);
    ASSERT_LT(length, 200u);
    auto named = [&](std::size_t room, char fill) {
        return std::string(full, length) + std::string(MAX_PATH - 1 - room - length - 4, fill) + ".ini";
    };
    for (const bool linked : {false, true})
    {
        SCOPED_TRACE(linked ? "hard-linked, in place" : "renamed over");
        const std::string fits = named(8, linked ? 'l' : 'r');
        ASSERT_EQ(fits.size(), MAX_PATH - 1 - 8u);
        ASSERT_TRUE(WriteFile(fits, kOld));
        if (linked && !::CreateHardLinkA((folder.Path() + "stored.ini").c_str(), fits.c_str(), nullptr))
            GTEST_SKIP() << "no hard links here";
        SaveFailure failure;
        EXPECT_TRUE(SaveFileText(fits, kNew, &failure)) << failure.problem;
        EXPECT_EQ(ReadFile(fits), kNew);
        EXPECT_EQ(RecoverInterruptedSave(fits).outcome, SaveRecovery::NoBackup);
        const std::string tooLong = named(7, linked ? 'L' : 'R');
        ASSERT_TRUE(WriteFile(tooLong, kOld));
        EXPECT_FALSE(SaveFileText(tooLong, kNew, &failure));
        EXPECT_EQ(failure.problem.rfind("its path is within 8 characters of the longest the file system takes", 0), 0u)
            << failure.problem;
        EXPECT_EQ(ReadFile(tooLong), kOld);
    }
    const std::vector<std::string> names = Names(folder.Path());
    EXPECT_EQ(names.size(), 5u) << ::testing::PrintToString(names);
}

// The plug-in in the stand-in game, started after a save of its settings file
// was cut off: the old text is back before the settings are read.
TEST(FileSaveWindows, ThePluginPutsACutOffSaveRightAsItStarts)
{
    TestSupport::TempFolder game;
    const std::string plugins = game.Path() + "Data\\SKSE\\Plugins\\";
    // CreateDirectoryA makes one level at a time, so the folders are made from the top down.
    ASSERT_TRUE(::CreateDirectoryA((game.Path() + "Data").c_str(), nullptr));
    ASSERT_TRUE(::CreateDirectoryA((game.Path() + "Data\\SKSE").c_str(), nullptr));
    ASSERT_TRUE(::CreateDirectoryA(plugins.c_str(), nullptr));
    ASSERT_TRUE(::CreateDirectoryA((plugins + "LorvaneAE").c_str(), nullptr));
    const std::string ini = plugins + "LorvaneAE\\LorvaneAE.ini";
    const std::string shipped = ReadFile(TestSupport::SourceDir() + "/dist/LorvaneAE.ini");
    ASSERT_TRUE(WriteFile(ini, shipped));
    SaveFailure failure;
    {
        // The same pair of rules as in the cut-off case above: it forces the save in place and
        // leaves a backup behind.
        TestSupport::FileFaults faults(
            {{FileOp::Attributes, ".tmp", 1, 0, FileFault::AccessDenied}, {FileOp::Write, "\\LorvaneAE.ini"}});
        ASSERT_FALSE(SaveFileText(ini, "[GENERAL]\r\nbEnableBody=0\r\n" + shipped, &failure));
    }
    ASSERT_TRUE(failure.backupKept) << failure.problem;
    // The file must really be damaged at this point; otherwise finding the shipped text at the end
    // would prove nothing.
    ASSERT_NE(ReadFile(ini), shipped);

    const auto result = HostProcess::Run(HostProcess::SelfFolder() + LORVANE_STANDIN_EXE,
                                         HostProcess::SelfFolder() + LORVANE_PLUGIN_DLL, game.Path(), {1});
    EXPECT_EQ(result.exitCode, 0u) << result.output;
    const auto lines = TestSupport::ReadLogLines(HostProcess::PluginLogPath());
    const std::string restored =
        "[T]   m_ConfigFile:\t\t\trestored from " + failure.backupPath + ", which a save that was cut off left";
    // A whole line of the log has to match, tabs and backup path included; a part of a line is not
    // enough.
    EXPECT_NE(std::find(lines.begin(), lines.end(), restored), lines.end()) << ::testing::PrintToString(lines);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "[T] ConfigSystem Loaded."), lines.end());
    EXPECT_NE(result.output.find("load=1"), std::string::npos) << result.output;
    EXPECT_EQ(ReadFile(ini), shipped);
    EXPECT_EQ(::GetFileAttributesA(failure.backupPath.c_str()), INVALID_FILE_ATTRIBUTES);
}

// The plug-in in the stand-in game on settings files that are not what they
// should be: each start ends in a line that says what was found, and the
// plug-in loads whenever the file still holds what it needs.
TEST(FileSaveWindows, OddSettingsFilesEndInAClearLine)
{
    const std::vector<TestSupport::OddSettingsFile> files =
        TestSupport::OddSettingsFiles(ReadFile(TestSupport::SourceDir() + "/dist/LorvaneAE.ini"));

    // Whether the start-up goes on. Without a readable [MODULE DATA] the
    // version range is 0.0.0.0 to 0.0.0.0, which takes the unread version
    // 0.0.0.0: the application info's rule, not settled here.
    enum class Loads
    {
        Yes,
        No,
        Unsettled,
    };
    // What each entry of the table gives, in the table's order.
    struct Expected
    {
        const char* name;
        Loads loads;
        std::string line;  // a line of the log
    };
    const Expected expected[] = {
        {"a folder", Loads::No,
         "[T] ConfigSystem Failed:\t\tm_ConfigFile not found, please make sure LorvaneAE.ini is inside the correct "
         "folder."},
        {"empty", Loads::Unsettled,
         "[T]   ReadSettings():\t\t\tthe file holds no section header, so every key is missing"},
        {"10 MB of garbage", Loads::Unsettled,
         "[T]   ReadSettings():\t\t\tApplicationName missing from [MODULE DATA], left empty"},
        {"zero bytes inside the lines", Loads::Yes, "[T] FileSystem Loaded."},
        {"a byte-order mark before the first header", Loads::Unsettled,
         "[T]   ReadSettings():\t\t\tthe file starts with a UTF-8 byte-order mark, which is read as part of its "
         "first line: a section header there is not seen (save the file without it)"},
        {"lines of 100,000 characters", Loads::Yes, "[T] FileSystem Loaded."},
        {"one byte past 16 MiB", Loads::No, ""},
    };
    ASSERT_EQ(files.size(), std::size(expected));
    for (std::size_t i = 0; i < files.size(); ++i)
    {
        const Expected& c = expected[i];
        SCOPED_TRACE(c.name);
        ASSERT_STREQ(files[i].name, c.name);
        TestSupport::TempFolder game;
        const std::string folder = game.Path() + "Data\\SKSE\\Plugins\\LorvaneAE";
        for (const std::string& part : {game.Path() + "Data", game.Path() + "Data\\SKSE",
                                        game.Path() + "Data\\SKSE\\Plugins", folder})
            ::CreateDirectoryA(part.c_str(), nullptr);
        ASSERT_TRUE(TestSupport::MakeOddSettingsFile(files[i], folder + "\\LorvaneAE.ini"));
        const auto result = HostProcess::Run(HostProcess::SelfFolder() + LORVANE_STANDIN_EXE,
                                             HostProcess::SelfFolder() + LORVANE_PLUGIN_DLL, game.Path(), {1});
        EXPECT_EQ(result.exitCode, 0u) << result.output;
        if (c.loads != Loads::Unsettled)
            EXPECT_NE(result.output.find(c.loads == Loads::Yes ? "load=1" : "load=0"), std::string::npos);
        const auto lines = TestSupport::ReadLogLines(HostProcess::PluginLogPath());
        if (!c.line.empty())
            EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << ::testing::PrintToString(lines);
        else
        {
            // The refusal names the file by the path the plug-in formed.
            const std::string head = "[T] ConfigSystem Failed:\t\t";
            const std::string tail = "LorvaneAE\\LorvaneAE.ini is larger than 16 MiB (16777216 bytes), the limit "
                                     "for a settings file; it was not read and nothing was changed.";
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
                return l.size() > head.size() + tail.size() && l.compare(0, head.size(), head) == 0 &&
                       l.compare(l.size() - tail.size(), tail.size(), tail) == 0;
            })) << ::testing::PrintToString(lines);
        }
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "[T] Lorvane AE Unloaded.");
    }
}
