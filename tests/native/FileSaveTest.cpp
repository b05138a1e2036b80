// The whole-file save: both of its ways (a new file beside, renamed over the
// old; or the old file rewritten in place after a backup), what each keeps
// (links, permissions, the user's own files beside it), every failure the
// platform layer's fault hook can make at each step, the backup a cut-off
// save leaves and what the next start makes of it, the lock that saves take
// turns with, and real full and read-only file systems where mounting is
// allowed.
#include "config/FileSave.h"
#include "platform/WholeFile.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    namespace fs = std::filesystem;
    using Platform::FileFault;
    using Platform::FileOp;
    using TestSupport::ReadFile;
    using TestSupport::WriteFile;

    // The two texts differ in length, 21 bytes against 29, so an in-place save from one to the
    // other has to grow the file. Both hold the same comment line, and kNew ends without a line
    // break.
    const std::string kOld = "[A]\r\nk=0\r\n; keep me\r\n";
    const std::string kNew = "[A]\r\nk=1\r\n; keep me\r\n[B]\r\nj=2";

    // The inode number tells the two ways of saving apart: a rename puts another inode under the
    // name, while rewriting in place keeps the one that was there. stat follows symbolic links, so
    // for a link this is the number of the file it leads to.
    ino_t InodeOf(const std::string& path)
    {
        struct stat st{};
        EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
        return st.st_ino;
    }

    // The mask drops the file type bits and keeps the permissions together with the set-user-ID,
    // set-group-ID and sticky bits, so the result compares directly with a mode given to chmod.
    mode_t ModeOf(const std::string& path)
    {
        struct stat st{};
        EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
        return st.st_mode & 07777;
    }

    // The names in a folder, sorted.
    std::vector<std::string> Names(const std::string& folder)
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        // directory_iterator promises no order, so the names must be sorted before two listings
        // can be compared. Links are listed by their own names, broken or looping ones included.
        std::sort(names.begin(), names.end());
        return names;
    }

    using Fault = TestSupport::FileFaultRule;
    using Faults = TestSupport::FileFaults;

    // GoogleTest builds a new fixture object for each test, so the tests share no folder and may
    // leave files in it.
    class FileSaveTest : public testing::Test
    {
    protected:
        // The name is appended without a separator, which relies on TempFolder::Path() ending in a
        // slash. Tests that build other paths from it do the same. The file itself is not created
        // here.
        void SetUp() override { m_Path = m_Folder.Path() + "LorvaneAE.ini"; }
        TestSupport::TempFolder m_Folder;
        std::string m_Path;
    };
}

// ---- what each way keeps ----------------------------------------------------------

TEST_F(FileSaveTest, ReplacesASingleFileAndKeepsItsPermissions)
{
    // A mode from the umask would not be enough: with a umask of 022, a file asked for with 0664
    // comes out as 0644, so the save has to set the mode itself for the last value to pass.
    for (mode_t mode : {0600, 0640, 0664})
    {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(WriteFile(m_Path, kOld));
        ASSERT_EQ(::chmod(m_Path.c_str(), mode), 0);
        // The inode comparison is reliable here because the new file is made while the old one
        // still exists, so the two cannot have the same number.
        const ino_t before = InodeOf(m_Path);
        SaveFailure failure;
        ASSERT_TRUE(SaveFileText(m_Path, kNew, &failure)) << failure.problem;
        EXPECT_EQ(ReadFile(m_Path), kNew);
        EXPECT_EQ(ModeOf(m_Path), mode);
        EXPECT_NE(InodeOf(m_Path), before) << "a file of one name is replaced by a rename";
        // The whole listing is compared, so a temporary file or backup left under whatever name
        // would fail the test.
        EXPECT_EQ(Names(m_Folder.Path()), std::vector<std::string>{"LorvaneAE.ini"});
        // The next mode then starts from a newly made file and not from the one the previous save
        // put there.
        fs::remove(m_Path);
    }
}

TEST_F(FileSaveTest, TextItAlreadyHoldsIsNotWritten)
{
    ASSERT_TRUE(WriteFile(m_Path, kOld));
    // A file with one name is saved by a rename, which would change the inode. The same number
    // afterwards shows that the save returned true without replacing the file.
    const ino_t before = InodeOf(m_Path);
    ASSERT_TRUE(SaveFileText(m_Path, kOld));
    EXPECT_EQ(InodeOf(m_Path), before);
}

// Renaming over the link itself would turn it into a regular file and leave the real one with the
// old text. The save must therefore follow the links first and work beside the file they end at.
TEST_F(FileSaveTest, WritesThroughASymbolicLink)
{
    // A link to a link to the file, the first one relative.
    fs::create_directory(m_Folder.Path() + "store");
    const std::string target = m_Folder.Path() + "store/LorvaneAE.ini";
    ASSERT_TRUE(WriteFile(target, kOld));
    fs::create_symlink("/" + target.substr(1), m_Folder.Path() + "middle.ini");
    // A relative link is resolved from the folder the link stands in, not from the working
    // directory, so this one leads to middle.ini beside it.
    fs::create_symlink("middle.ini", m_Path);

    ASSERT_TRUE(SaveFileText(m_Path, kNew));
    EXPECT_TRUE(fs::is_symlink(m_Path));
    EXPECT_TRUE(fs::is_symlink(m_Folder.Path() + "middle.ini"));
    EXPECT_EQ(ReadFile(target), kNew);
    // The backup path is worked out from the resolved file, so the backup lies in store/ and not
    // next to the link. A start that looks for a backup through the link finds the same one.
    EXPECT_EQ(SaveBackupPath(m_Path), target + ".bak");

    // A link that leads nowhere yet: the file is made where it leads.
    const std::string dangling = m_Folder.Path() + "dangling.ini";
    fs::create_symlink("store/made.ini", dangling);
    ASSERT_TRUE(SaveFileText(dangling, kNew));
    EXPECT_TRUE(fs::is_symlink(dangling));
    EXPECT_EQ(ReadFile(m_Folder.Path() + "store/made.ini"), kNew);
}

TEST_F(FileSaveTest, HardLinkedFileIsRewrittenInPlace)
{
    const std::string stored = m_Folder.Path() + "mods-LorvaneAE.ini";
    ASSERT_TRUE(WriteFile(stored, kOld));
    // With two names on one inode a rename would separate them: m_Path would get the new text
    // while the stored name kept the old. That is why such a file takes the in-place way, where
    // the inode, the link count of 2 and the mode all stay.
    fs::create_hard_link(stored, m_Path);
    ASSERT_EQ(::chmod(m_Path.c_str(), 0640), 0);
    const ino_t before = InodeOf(m_Path);

    SaveFailure failure;
    ASSERT_TRUE(SaveFileText(m_Path, kNew, &failure)) << failure.problem;
    EXPECT_EQ(InodeOf(m_Path), before);
    EXPECT_EQ(fs::hard_link_count(m_Path), 2u);
    EXPECT_EQ(ReadFile(stored), kNew) << "the other name sees the new text";
    EXPECT_EQ(ModeOf(m_Path), 0640u);
    // The in-place way writes a backup before it touches the file, and removes it once the new
    // text is in place.
    EXPECT_FALSE(fs::exists(m_Path + ".bak"));

    // Shorter text cuts the file.
    ASSERT_TRUE(SaveFileText(m_Path, "[A]"));
    EXPECT_EQ(ReadFile(stored), "[A]");
}

// Any fixed name beside the file may already belong to the user. The save must take a name that is
// free, and create it in a way that fails on an existing entry instead of opening it.
TEST_F(FileSaveTest, UsersOwnFilesBesideItAreNeverUsed)
{
    // A file, a folder and a link at the names a naive save would take, the
    // link leading to a file that must not be touched.
    const std::string victim = m_Folder.Path() + "victim.txt";
    ASSERT_TRUE(WriteFile(victim, "mine"));
    ASSERT_TRUE(WriteFile(m_Path + ".tmp", "my own notes"));
    fs::create_directory(m_Path + ".new");
    // Opening this name for writing in the ordinary way would follow the link and overwrite
    // victim.txt, so the victim's text is checked as well as the link.
    fs::create_symlink(victim, m_Path + ".temp");
    ASSERT_TRUE(WriteFile(m_Path, kOld));

    ASSERT_TRUE(SaveFileText(m_Path, kNew));
    EXPECT_EQ(ReadFile(m_Path), kNew);
    EXPECT_EQ(ReadFile(m_Path + ".tmp"), "my own notes");
    EXPECT_TRUE(fs::is_directory(m_Path + ".new"));
    EXPECT_EQ(ReadFile(victim), "mine");
    EXPECT_EQ(Names(m_Folder.Path()), (std::vector<std::string>{"LorvaneAE.ini", "LorvaneAE.ini.new",
                                                                "LorvaneAE.ini.temp", "LorvaneAE.ini.tmp",
                                                                "victim.txt"}));

    // The platform layer's exclusive creation refuses a link and a file.
    Platform::File file;
    // Exclusive creation does not follow a link in the last part of the path: the entry exists, so
    // the call fails, even though the link leads to a file that could be opened.
    EXPECT_FALSE(file.Open(m_Path + ".temp", Platform::File::Mode::CreateNew));
    EXPECT_FALSE(file.Open(m_Path, Platform::File::Mode::CreateNew));
    EXPECT_EQ(ReadFile(victim), "mine");
}

TEST_F(FileSaveTest, RefusedWithoutTouchingAnything)
{
    struct Case
    {
        const char* name;
        // Lays out the folder and returns the path to save to.
        std::function<std::string(const std::string& folder)> make;
        const char* problem;
    };
    const Case cases[] = {
        {"read-only file",
         [](const std::string& folder) {
             WriteFile(folder + "LorvaneAE.ini", kOld);
             ::chmod((folder + "LorvaneAE.ini").c_str(), 0444);
             return folder + "LorvaneAE.ini";
         },
         "it is read-only"},
        {"a folder",
         [](const std::string& folder) {
             fs::create_directory(folder + "LorvaneAE.ini");
             return folder + "LorvaneAE.ini";
         },
         "it is not a regular file"},
        {"a link that loops",
         [](const std::string& folder) {
             fs::create_symlink("LorvaneAE.ini", folder + "LorvaneAE.ini");
             return folder + "LorvaneAE.ini";
         },
         "following its symbolic link: Too many levels of symbolic links"},
        {"a file where its folder should be",
         [](const std::string& folder) {
             WriteFile(folder + "plain", "x");
             return folder + "plain/LorvaneAE.ini";
         },
         // The lock beside the missing file is the first thing the save makes.
         "taking the lock on {path}.lock: Not a directory"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestSupport::TempFolder folder;
        const std::string path = c.make(folder.Path());
        const std::vector<std::string> before = Names(folder.Path());
        std::error_code ec;
        const bool regular = fs::is_regular_file(path, ec);
        const std::string text = regular ? ReadFile(path) : std::string();
        SaveFailure failure;
        EXPECT_FALSE(SaveFileText(path, kNew, &failure));
        std::string problem = c.problem;
        if (const std::size_t at = problem.find("{path}"); at != std::string::npos)
            problem.replace(at, 6, path);
        EXPECT_EQ(failure.problem, problem);
        EXPECT_FALSE(failure.backupKept);
        EXPECT_EQ(Names(folder.Path()), before);
        if (regular)
            EXPECT_EQ(ReadFile(path), text);
    }
}

// ---- failures at each step -----------------------------------------------------------

TEST_F(FileSaveTest, EveryFailedStepLeavesTheFileAsItWas)
{
    // One case is one save with its own folder and fault rules. Whether the file has a second name
    // decides which way the save takes, and so which steps the rules can hit.
    struct Case
    {
        const char* name;
        bool hardLinked;  // the in-place way
        std::vector<Fault> faults;
        // Compared as the beginning of the message, because the backup messages go on with a path
        // that differs from run to run.
        const char* problem;
    };
    // A rule names an operation, the file it applies to, which matching call fails and how many
    // do. With 1, 1 on the file itself the first write fails and the next one, which puts the old
    // text back, succeeds. With 2, 1 on Read the first read, which takes what the file holds,
    // passes and the read-back of the new text fails. A rule on the file's name does not hit its
    // backup.
    const Case cases[] = {
        {"disk full while writing beside it", false, {{FileOp::Write, ".tmp"}},
         "writing the new text beside it: No space left on device"},
        {"read-only folder", false, {{FileOp::Create, ".tmp", 1, 0, FileFault::ReadOnly}},
         "creating a file beside it: Read-only file system"},
        {"flush fails", false, {{FileOp::Flush, ".tmp", 1, 0, FileFault::IoError}},
         "writing the new text beside it: Input/output error"},
        {"rename refused", false, {{FileOp::Replace, "LorvaneAE.ini", 1, 0, FileFault::AccessDenied}},
         "replacing it with the new text: Permission denied"},
        {"the file cannot be read first", false, {{FileOp::Read, "LorvaneAE.ini", 1, 0, FileFault::IoError}},
         "reading what it holds: Input/output error"},
        {"disk full while writing the backup", true, {{FileOp::Write, ".bak"}},
         "writing the backup "},
        {"the backup does not read back", true, {{FileOp::Read, ".bak", 1, 0, FileFault::IoError}},
         "writing the backup "},
        {"no room for the backup", true, {{FileOp::Create, ".bak", 1, 0, FileFault::DiskFull}},
         "creating the backup "},
        {"disk full in place, put back", true, {{FileOp::Write, "LorvaneAE.ini", 1, 1}},
         "writing it in place: No space left on device; the old text was put back"},
        {"cut off in place, put back", true, {{FileOp::Truncate, "LorvaneAE.ini", 1, 1, FileFault::IoError}},
         "writing it in place: Input/output error; the old text was put back"},
        {"the new text does not read back, put back", true,
         {{FileOp::Read, "LorvaneAE.ini", 2, 1, FileFault::IoError}},
         "reading it back: Input/output error; the old text was put back"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestSupport::TempFolder folder;
        const std::string path = folder.Path() + "LorvaneAE.ini";
        ASSERT_TRUE(WriteFile(path, kOld));
        // The second name is added before the listing is taken, so it belongs to the state that
        // must come back.
        if (c.hardLinked)
            fs::create_hard_link(path, folder.Path() + "stored.ini");
        const std::vector<std::string> before = Names(folder.Path());
        const ino_t inode = InodeOf(path);
        SaveFailure failure;
        {
            // The rules live in this block so that they end with the save. The checks below read
            // the same files and must see them without faults.
            Faults faults(c.faults);
            EXPECT_FALSE(SaveFileText(path, kNew, &failure));
        }
        // rfind with position 0 can match at the start alone, so this tests for a prefix without
        // searching the rest of the message.
        EXPECT_EQ(failure.problem.rfind(c.problem, 0), 0u) << failure.problem;
        // This holds for the in-place cases too: once the old text is back in the file the backup
        // has no more use and is removed, as the listing below confirms.
        EXPECT_FALSE(failure.backupKept);
        EXPECT_EQ(ReadFile(path), kOld);
        // On the rename way the old file must not have been replaced at all. On the in-place way
        // the old text must have gone back into the same file, so that the stored name sees it
        // too.
        EXPECT_EQ(InodeOf(path), inode);
        EXPECT_EQ(Names(folder.Path()), before) << "no temporary file or backup is left";
        if (c.hardLinked)
            EXPECT_EQ(ReadFile(folder.Path() + "stored.ini"), kOld);
    }
}

// The owner or attributes a new file cannot be given (another user's file):
// the file is rewritten in place instead, keeping them.
TEST_F(FileSaveTest, AttributesANewFileCannotTakeMeanInPlace)
{
    ASSERT_TRUE(WriteFile(m_Path, kOld));
    const ino_t inode = InodeOf(m_Path);
    // The file has a single name, so the save starts with a new file beside it. Giving that file
    // the old one's attributes fails, and the save turns to the in-place way without reporting a
    // failure.
    Faults faults({{FileOp::Attributes, ".tmp", 1, 0, FileFault::AccessDenied}});
    SaveFailure failure;
    ASSERT_TRUE(SaveFileText(m_Path, kNew, &failure)) << failure.problem;
    EXPECT_EQ(ReadFile(m_Path), kNew);
    // The unchanged inode proves the change of way, and the listing shows that both the abandoned
    // temporary file and the backup are gone.
    EXPECT_EQ(InodeOf(m_Path), inode);
    EXPECT_EQ(Names(m_Folder.Path()), std::vector<std::string>{"LorvaneAE.ini"});
}

// ---- a save cut off, and the next start -------------------------------------------------

// A save whose in-place writes all fail, the putting back included, leaves
// the backup; that backup then stands for every state a cut-off save leaves.
class CutOffSaveTest : public FileSaveTest
{
protected:
    void SetUp() override
    {
        FileSaveTest::SetUp();
        ASSERT_TRUE(WriteFile(m_Path, kOld));
        fs::create_hard_link(m_Path, m_Folder.Path() + "stored.ini");
        SaveFailure failure;
        {
            Faults faults({{FileOp::Write, "LorvaneAE.ini"}});
            ASSERT_FALSE(SaveFileText(m_Path, kNew, &failure));
        }
        ASSERT_TRUE(failure.backupKept) << failure.problem;
        EXPECT_EQ(failure.backupPath, m_Path + ".bak");
        EXPECT_NE(failure.problem.find("putting the old text back failed too"), std::string::npos) << failure.problem;
        m_Backup = ReadFile(m_Path + ".bak");
        // The old text, whole, then the new text, after one comment line.
        ASSERT_GT(m_Backup.size(), kOld.size() + kNew.size());
        EXPECT_EQ(m_Backup.substr(m_Backup.size() - kOld.size() - kNew.size()), kOld + kNew);
        EXPECT_EQ(m_Backup[0], ';');
        EXPECT_EQ(m_Backup.find("\r\n"), m_Backup.size() - kOld.size() - kNew.size() - 2);
    }
    std::string m_Backup;
};

namespace
{
    // What the in-place write leaves when it is cut off after `written`
    // bytes of the new text: those, then the rest of the old text.
    std::string CutAfter(std::size_t written)
    {
        const std::string head = kNew.substr(0, written);
        return written >= kOld.size() ? head : head + kOld.substr(written);
    }

    // A backup as the earlier versions wrote it: the old text alone, after a
    // header with the new text's length and checksum.
    std::string EarlierBackup(const std::string& oldText, const std::string& newText)
    {
        std::uint64_t hash = 0xCBF29CE484222325ull;
        for (unsigned char c : newText)
            hash = (hash ^ c) * 0x100000001B3ull;
        char line[160];
        std::snprintf(line, sizeof(line),
                      "; Lorvane AE save backup: old %zu bytes, new %zu bytes, new text FNV-1a %016llx\r\n",
                      oldText.size(), newText.size(), static_cast<unsigned long long>(hash));
        return line + oldText;
    }
}

TEST_F(CutOffSaveTest, TheNextStartPutsTheFileRight)
{
    struct Case
    {
        const char* name;
        std::function<void(const std::string& path, const std::string& backup)> state;
        SaveRecovery outcome;
        std::string fileAfter;
    };
    const Case cases[] = {
        {"cut off while writing the file", [](const std::string& p, const std::string&) { WriteFile(p, CutAfter(9)); },
         SaveRecovery::Restored, kOld},
        {"cut off past the old text's end",
         [](const std::string& p, const std::string&) { WriteFile(p, CutAfter(kOld.size() + 3)); },
         SaveRecovery::Restored, kOld},
        {"cut off as the old text was being put back",
         [](const std::string& p, const std::string&) { WriteFile(p, kOld.substr(0, 5) + CutAfter(12).substr(5)); },
         SaveRecovery::Restored, kOld},
        {"cut off before the file was touched", [](const std::string& p, const std::string&) { WriteFile(p, kOld); },
         SaveRecovery::Incomplete, kOld},
        {"killed as the backup was made, before any of it was written",
         [](const std::string& p, const std::string& b) {
             WriteFile(p, kOld);
             WriteFile(b, "");
         },
         SaveRecovery::Incomplete, kOld},
        {"killed in the middle of the backup's first line",
         [&](const std::string& p, const std::string& b) {
             WriteFile(p, kOld);
             WriteFile(b, m_Backup.substr(0, 40));
         },
         SaveRecovery::Incomplete, kOld},
        {"the file written whole, the backup not yet removed",
         [](const std::string& p, const std::string&) { WriteFile(p, kNew); }, SaveRecovery::Finished, kNew},
        {"cut off while writing the backup",
         [&](const std::string& p, const std::string& b) {
             WriteFile(p, kOld);
             WriteFile(b, m_Backup.substr(0, m_Backup.size() - 3));
         },
         SaveRecovery::Incomplete, kOld},
        {"the file gone", [](const std::string& p, const std::string&) { fs::remove(p); }, SaveRecovery::Restored,
         kOld},
    };
    const std::string backup = m_Path + ".bak";
    // Put back in place: the other name still shares the file.
    ASSERT_TRUE(WriteFile(m_Path, CutAfter(8)));
    ASSERT_EQ(RecoverInterruptedSave(m_Path).outcome, SaveRecovery::Restored);
    EXPECT_EQ(ReadFile(m_Folder.Path() + "stored.ini"), kOld);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteFile(backup, m_Backup));
        c.state(m_Path, backup);
        const SaveRecoveryReport report = RecoverInterruptedSave(m_Path);
        EXPECT_EQ(report.outcome, c.outcome) << report.problem;
        EXPECT_EQ(report.backupPath, backup);
        EXPECT_EQ(ReadFile(m_Path), c.fileAfter);
        EXPECT_FALSE(fs::exists(backup));
        EXPECT_EQ(RecoverInterruptedSave(m_Path).outcome, SaveRecovery::NoBackup);
    }
}

TEST_F(CutOffSaveTest, ABackupThatCannotBePutBackIsKept)
{
    ASSERT_TRUE(WriteFile(m_Path, CutAfter(kOld.size() + 3)));
    {
        Faults faults({{FileOp::Write, "LorvaneAE.ini"}});
        const SaveRecoveryReport report = RecoverInterruptedSave(m_Path);
        EXPECT_EQ(report.outcome, SaveRecovery::Failed);
        EXPECT_EQ(report.problem, "writing it in place: No space left on device");
    }
    EXPECT_EQ(ReadFile(m_Path + ".bak"), m_Backup);
    // A save meanwhile does not overwrite it.
    SaveFailure failure;
    EXPECT_FALSE(SaveFileText(m_Path, kNew, &failure));
    EXPECT_EQ(failure.problem.rfind(m_Path + ".bak holds the text of a save that was cut off", 0), 0u)
        << failure.problem;
    EXPECT_EQ(ReadFile(m_Path + ".bak"), m_Backup);
    EXPECT_EQ(RecoverInterruptedSave(m_Path).outcome, SaveRecovery::Restored);
    EXPECT_EQ(ReadFile(m_Path), kOld);
}

// A file changed after the cut-off save (by hand, by another tool, a fresh
// copy) is never overwritten: both are kept, and saves refuse until the
// player chooses.
TEST_F(CutOffSaveTest, AFileChangedSinceIsKeptWithItsBackup)
{
    const std::string backup = m_Path + ".bak";
    const std::string edits[] = {
        "[A]\r\nk=5\r\n; keep me\r\n",           // edited by hand: 5 is neither text's
        "[A]\r\nk=0\r\n",                          // shorter than any state the write leaves
        kOld + "; one more line\r\n",              // longer than the old text, not the new one's bytes
        "[Fresh]\r\nk=2\r\n; keep me\r\n[B]\r\nj=2",  // a new copy as long as the new text
    };
    for (const std::string& edit : edits)
    {
        SCOPED_TRACE(edit);
        ASSERT_TRUE(WriteFile(backup, m_Backup));
        ASSERT_TRUE(WriteFile(m_Path, edit));
        const SaveRecoveryReport report = RecoverInterruptedSave(m_Path);
        EXPECT_EQ(report.outcome, SaveRecovery::Kept);
        EXPECT_EQ(report.names, 2u);
        EXPECT_EQ(ReadFile(m_Path), edit);
        EXPECT_EQ(ReadFile(backup), m_Backup);
        // Every save refuses while it is there, naming it and the way out.
        SaveFailure failure;
        EXPECT_FALSE(SaveFileText(m_Path, kNew, &failure));
        EXPECT_NE(failure.problem.find(backup + " holds the text of a save that was cut off"), std::string::npos)
            << failure.problem;
        EXPECT_NE(failure.problem.find("lorvane backup --restore FILE"), std::string::npos) << failure.problem;
        EXPECT_EQ(ReadFile(m_Path), edit);
    }
    // Putting it back keeps the current text beside it under a dated name.
    std::string keptAs, problem;
    ASSERT_TRUE(RestoreSaveBackup(m_Path, keptAs, problem)) << problem;
    EXPECT_EQ(ReadFile(m_Path), kOld);
    EXPECT_EQ(ReadFile(keptAs), edits[3]);
    EXPECT_EQ(keptAs.rfind(m_Path + ".2", 0), 0u) << keptAs;
    EXPECT_FALSE(fs::exists(backup));
    EXPECT_EQ(ReadFile(m_Folder.Path() + "stored.ini"), kOld) << "put back in place, the other name shares it";
    // Discarding it keeps the file.
    ASSERT_TRUE(WriteFile(backup, m_Backup));
    ASSERT_TRUE(WriteFile(m_Path, edits[0]));
    ASSERT_TRUE(DiscardSaveBackup(m_Path, problem)) << problem;
    EXPECT_EQ(ReadFile(m_Path), edits[0]);
    EXPECT_FALSE(fs::exists(backup));
    EXPECT_FALSE(DiscardSaveBackup(m_Path, problem));
    ASSERT_TRUE(SaveFileText(m_Path, kNew));
}

// A backup of the earlier versions tells only the new text's length and
// checksum: it is removed when the file is its old text or the new one, and
// otherwise kept with the file, which is never overwritten by it.
TEST_F(FileSaveTest, AnEarlierVersionsBackupNeverOverwritesTheFile)
{
    const std::string backup = m_Path + ".bak";
    struct Case
    {
        std::string file;
        SaveRecovery outcome;
        bool backupAfter;
    };
    const Case cases[] = {
        {kOld, SaveRecovery::Incomplete, false},
        {kNew, SaveRecovery::Finished, false},
        {CutAfter(9), SaveRecovery::Kept, true},
        {"[A]\r\nk", SaveRecovery::Kept, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(WriteFile(backup, EarlierBackup(kOld, kNew)));
        ASSERT_TRUE(WriteFile(m_Path, c.file));
        EXPECT_EQ(RecoverInterruptedSave(m_Path).outcome, c.outcome);
        EXPECT_EQ(ReadFile(m_Path), c.file);
        EXPECT_EQ(fs::exists(backup), c.backupAfter);
        fs::remove(backup);
    }
    // Cut off while it was written: removed only beside the old text.
    const std::string partial = EarlierBackup(kOld, kNew).substr(0, EarlierBackup(kOld, kNew).size() - 4);
    ASSERT_TRUE(WriteFile(backup, partial));
    ASSERT_TRUE(WriteFile(m_Path, kNew.substr(0, kOld.size())));
    EXPECT_EQ(RecoverInterruptedSave(m_Path).outcome, SaveRecovery::Kept);
    ASSERT_TRUE(WriteFile(m_Path, kOld));
    EXPECT_EQ(RecoverInterruptedSave(m_Path).outcome, SaveRecovery::Incomplete);
    EXPECT_FALSE(fs::exists(backup));
}

TEST_F(FileSaveTest, AUsersOwnBackupIsLeftAlone)
{
    ASSERT_TRUE(WriteFile(m_Path, kNew));
    // This text begins with a section header and not with the comment line a save puts first, so
    // recovery does not take it for one of its own and leaves both files alone.
    ASSERT_TRUE(WriteFile(m_Path + ".bak", kOld));
    const SaveRecoveryReport report = RecoverInterruptedSave(m_Path);
    EXPECT_EQ(report.outcome, SaveRecovery::NotOurs);
    EXPECT_EQ(ReadFile(m_Path), kNew);
    EXPECT_EQ(ReadFile(m_Path + ".bak"), kOld);
    EXPECT_EQ(RecoverInterruptedSave(m_Folder.Path() + "other.ini").outcome, SaveRecovery::NoBackup);
}

// ---- the lock ----------------------------------------------------------------------------

TEST_F(FileSaveTest, SavesTakeTurnsThroughTheLock)
{
    using Result = Platform::FileLock::Result;
    const std::string lockPath = SaveLockPath(m_Path);
    EXPECT_EQ(lockPath, m_Path + ".lock");
    Platform::FileLock first, second;
    ASSERT_EQ(first.TryLock(lockPath), Result::Locked);
    EXPECT_TRUE(fs::exists(lockPath));
    // Both locks belong to this process, so the exclusion has to work between lock objects and not
    // just between processes.
    EXPECT_EQ(second.TryLock(lockPath), Result::Busy);
    // Nobody lets go during this wait, so it runs out and the result is Busy, the same as from a
    // single try.
    EXPECT_EQ(LockForSave(second, m_Path, 50), Result::Busy);

    // Let go while the second waits: it gets the lock then.
    const auto start = std::chrono::steady_clock::now();
    // The clock starts before the thread does, so the wait cannot come out shorter than the 200 ms
    // sleep except for rounding, for which the check allows 10 ms. Until the join, the main thread
    // leaves `first` alone.
    std::thread holder([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        first.Unlock();
    });
    // An EXPECT and not an ASSERT, because a return before the join would destroy a running
    // std::thread, which ends the whole program.
    EXPECT_EQ(LockForSave(second, m_Path, 5000), Result::Locked);
    holder.join();
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(190));
    second.Unlock();
    EXPECT_FALSE(fs::exists(lockPath)) << "the lock file goes with the lock";

    // A lock file that cannot be created gives Failed and not Busy, since waiting would not help.
    EXPECT_EQ(first.TryLock(m_Folder.Path() + "no-such-folder/x.lock"), Result::Failed);
}

// A lock that cannot be taken for any reason but another holder stops the
// save at once, with the path and the system's words, the file untouched.
TEST_F(FileSaveTest, ALockThatCannotBeTakenStopsTheSave)
{
    const auto start = std::chrono::steady_clock::now();
    SaveFailure failure;
    fs::create_directory(m_Path + ".lock");
    EXPECT_FALSE(SaveFileText(m_Path, kNew, &failure));
    EXPECT_EQ(failure.problem, "taking the lock on " + m_Path + ".lock: Is a directory");
    EXPECT_FALSE(fs::exists(m_Path));
    fs::remove(m_Path + ".lock");
    fs::create_symlink("elsewhere", m_Path + ".lock");
    EXPECT_FALSE(SaveFileText(m_Path, kNew, &failure));
    EXPECT_EQ(failure.problem, "taking the lock on " + m_Path + ".lock: Too many levels of symbolic links");
    EXPECT_FALSE(fs::exists(m_Path));
    EXPECT_FALSE(fs::exists(m_Folder.Path() + "elsewhere"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << "no waiting for a holder";

    // The file there: its own lock, whatever is at the old lock's name.
    ASSERT_TRUE(WriteFile(m_Path, kOld));
    {
        Faults faults({{FileOp::Lock, "LorvaneAE.ini", 1, 0, FileFault::IoError}});
        EXPECT_FALSE(SaveFileText(m_Path, kNew, &failure));
    }
    EXPECT_EQ(failure.problem, "taking the lock on " + m_Path + ": Input/output error");
    EXPECT_EQ(ReadFile(m_Path), kOld);
    ASSERT_TRUE(SaveFileText(m_Path, kNew, &failure)) << failure.problem;
    EXPECT_EQ(ReadFile(m_Path), kNew);
}

// Every name of a hard-linked file sees the lock taken through another, and
// the text still reads while it is held.
TEST_F(FileSaveTest, HardLinkedNamesShareTheLock)
{
    using Result = Platform::FileLock::Result;
    ASSERT_TRUE(WriteFile(m_Path, kOld));
    const std::string other = m_Folder.Path() + "stored.ini";
    fs::create_hard_link(m_Path, other);
    SaveLock held;
    ASSERT_EQ(held.Take(other), Result::Locked) << held.Problem();
    Platform::FileLock lock;
    std::string problem;
    EXPECT_EQ(LockForSave(lock, m_Path, 50, &problem), Result::Busy);
    EXPECT_EQ(problem, "another program is saving it and holds the lock on it");
    std::string text;
    EXPECT_TRUE(Platform::ReadWholeFile(m_Path, text, 1 << 20).Ok());
    EXPECT_EQ(text, kOld);
    EXPECT_EQ(Names(m_Folder.Path()), (std::vector<std::string>{"LorvaneAE.ini", "stored.ini"}))
        << "nothing made beside it";

    // A save through the other name on this thread goes through the held lock;
    // one on another thread waits for it.
    bool saved = false;
    std::thread saver([&] { saved = SaveFileText(m_Path, kNew); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(ReadFile(other), kOld) << "saved while the lock was held";
    ASSERT_TRUE(SaveFileText(other, kNew + "\r\n"));
    held.Release();
    saver.join();
    EXPECT_TRUE(saved);
    EXPECT_EQ(ReadFile(other), kNew);
    EXPECT_EQ(lock.TryLockFile(m_Path), Result::Locked);
}

// The start-up's restore waits for a save that holds the lock.
TEST_F(CutOffSaveTest, TheRestoreTakesTheLock)
{
    ASSERT_TRUE(WriteFile(m_Path, CutAfter(12)));
    SaveLock held;
    ASSERT_EQ(held.Take(m_Path), Platform::FileLock::Result::Locked);
    std::thread holder([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(ReadFile(m_Path), CutAfter(12)) << "restored while the lock was held";
        EXPECT_TRUE(fs::exists(m_Path + ".bak"));
        held.Release();
    });
    SaveRecoveryReport report;
    std::thread starter([&] { report = RecoverInterruptedSave(m_Path); });
    starter.join();
    holder.join();
    EXPECT_EQ(report.outcome, SaveRecovery::Restored) << report.problem;
    EXPECT_EQ(ReadFile(m_Path), kOld);
}

// The temporary files killed saves left beside the file go at the next save
// or start; nothing else of that look does.
TEST_F(FileSaveTest, LeftoversOfKilledSavesAreRemoved)
{
    ASSERT_TRUE(WriteFile(m_Path, kOld));
    const std::vector<std::string> leftovers = {"LorvaneAE.ini.save-0123456789abcdef.tmp", "LorvaneAE.ini.~a1b2c3"};
    const std::vector<std::string> others = {
        "LorvaneAE.ini.save-0123456789ABCDEF.tmp", "LorvaneAE.ini.save-0123456789abcde.tmp",
        "LorvaneAE.ini.~a1b2c3d", "LorvaneAE.ini.tmp", "other.ini.save-0123456789abcdef.tmp", "LorvaneAE.ini.~a1b2cg",
    };
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round ? "a start" : "a save");
        for (const std::string& name : leftovers)
            ASSERT_TRUE(WriteFile(m_Folder.Path() + name, kNew.substr(0, 9)));
        for (const std::string& name : others)
            ASSERT_TRUE(WriteFile(m_Folder.Path() + name, "mine"));
        if (round == 0)
            ASSERT_TRUE(SaveFileText(m_Path, kNew));
        else
            EXPECT_EQ(RecoverInterruptedSave(m_Path).leftovers, 2u);
        for (const std::string& name : leftovers)
            EXPECT_FALSE(fs::exists(m_Folder.Path() + name)) << name;
        for (const std::string& name : others)
            EXPECT_EQ(ReadFile(m_Folder.Path() + name), "mine") << name;
    }
}

// Names near the file system's limit: a save needs 8 characters beyond the
// file's own name and takes short names beside it; closer, it refuses.
TEST_F(FileSaveTest, NamesNearTheLimitSaveOrSayWhyNot)
{
    const long nameMax = ::pathconf(m_Folder.Path().c_str(), _PC_NAME_MAX);
    ASSERT_GT(nameMax, 40);
    for (const bool linked : {false, true})
    {
        SCOPED_TRACE(linked ? "hard-linked, in place" : "renamed over");
        TestSupport::TempFolder folder;
        const std::string fits = folder.Path() + std::string(static_cast<std::size_t>(nameMax) - 8 - 4, 'n') + ".ini";
        ASSERT_TRUE(WriteFile(fits, kOld));
        if (linked)
            fs::create_hard_link(fits, folder.Path() + "stored.ini");
        SaveFailure failure;
        EXPECT_TRUE(SaveFileText(fits, kNew, &failure)) << failure.problem;
        EXPECT_EQ(ReadFile(fits), kNew);
        EXPECT_EQ(Names(folder.Path()).size(), linked ? 2u : 1u);
        EXPECT_EQ(RecoverInterruptedSave(fits).outcome, SaveRecovery::NoBackup);

        const std::string tooLong = folder.Path() + std::string(static_cast<std::size_t>(nameMax) - 7 - 4, 'n') + ".ini";
        ASSERT_TRUE(WriteFile(tooLong, kOld));
        EXPECT_FALSE(SaveFileText(tooLong, kNew, &failure));
        EXPECT_EQ(failure.problem.rfind("its path is within 8 characters of the longest the file system takes", 0), 0u)
            << failure.problem;
        EXPECT_EQ(ReadFile(tooLong), kOld);
    }
    // A file not there yet takes the lock beside it: that fits too.
    TestSupport::TempFolder folder;
    const std::string fresh = folder.Path() + std::string(static_cast<std::size_t>(nameMax) - 8 - 4, 'f') + ".ini";
    EXPECT_TRUE(SaveFileText(fresh, kNew));
    EXPECT_EQ(Names(folder.Path()).size(), 1u);
}

// ---- real file systems ---------------------------------------------------------------------

// A file system mounted for the test in a mount namespace of this process's
// own (nothing outside it sees the mount); skipped where mounting is not
// allowed.
class MountedFolderTest : public testing::Test
{
protected:
    // Mounts `options` ("tmpfs" with a size, or a read-only bind of a folder
    // with `source`) at a fresh folder; false with the reason where it cannot.
    bool Mount(const char* type, const std::string& source, unsigned long flags, const char* data, std::string& why)
    {
        if (!s_OwnNamespace)
        {
            // unshare gives the process its own copy of the mount table, but the copied mounts may
            // still pass changes on to the original. Making everything below the root private
            // stops that, and must come before the first mount.
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            {
                why = std::string("no mount namespace of its own: ") + std::strerror(errno);
                return false;
            }
            s_OwnNamespace = true;
        }
        m_Point = m_Folder.Path() + "mnt";
        fs::create_directory(m_Point);
        if (::mount(source.c_str(), m_Point.c_str(), type, flags, data) != 0)
        {
            why = std::string("mount: ") + std::strerror(errno);
            return false;
        }
        // Set before the remount below, so that TearDown also unmounts when that second step
        // fails.
        m_Mounted = true;
        // A bind mount takes its read-only flag from a remount and not from the first call, which
        // is why two calls are needed.
        if ((flags & MS_BIND) && ::mount(nullptr, m_Point.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
        {
            why = std::string("read-only remount: ") + std::strerror(errno);
            return false;
        }
        return true;
    }
    void TearDown() override
    {
        // Runs before the fixture's members are destroyed, so the mount is off the folder by then.
        // MNT_DETACH takes it out of the tree even while something in it is in use.
        if (m_Mounted)
            ::umount2(m_Point.c_str(), MNT_DETACH);
    }

    TestSupport::TempFolder m_Folder;
    std::string m_Point;
    bool m_Mounted = false;
    // Static because the namespace belongs to the process while fixture objects come and go with
    // the tests. Once set, later tests mount in the same namespace.
    static inline bool s_OwnNamespace = false;
};

TEST_F(MountedFolderTest, FullDiskLeavesTheFileAsItWas)
{
    std::string why;
    // The user is checked first, so without root nothing is mounted and `why` stays empty; the
    // message then says "not root".
    if (::geteuid() != 0 || !Mount("tmpfs", "tmpfs", 0, "size=64k", why))
        GTEST_SKIP() << "cannot mount a small tmpfs here: " << (why.empty() ? "not root" : why);
    const std::string path = m_Point + "/LorvaneAE.ini";
    const std::string old(8 * 1024, 'o');
    ASSERT_TRUE(WriteFile(path, old));
    // Fill the rest, then ask for a text larger than what is left.
    for (int i = 0; WriteFile(m_Point + "/filler" + std::to_string(i), std::string(4096, 'f')); ++i)
    {
    }
    // At 16 KiB the new text needs more room than the 8 KiB file gives back. The fillers have used
    // up the rest, so neither a new file beside it nor a backup fits.
    const std::string text(16 * 1024, 'n');
    for (bool hardLinked : {false, true})
    {
        // The second round adds a hard link on the full file system, which turns the same save
        // from the rename way to the in-place way.
        SCOPED_TRACE(hardLinked ? "in place" : "beside");
        if (hardLinked)
            fs::create_hard_link(path, m_Point + "/stored.ini");
        SaveFailure failure;
        EXPECT_FALSE(SaveFileText(path, text, &failure));
        EXPECT_NE(failure.problem.find("No space left on device"), std::string::npos) << failure.problem;
        EXPECT_EQ(ReadFile(path), old);
        EXPECT_FALSE(fs::exists(path + ".bak"));
    }
}

TEST_F(MountedFolderTest, ReadOnlyFolderLeavesTheFileAsItWas)
{
    const std::string source = m_Folder.Path() + "source";
    fs::create_directory(source);
    const std::string old = kOld;
    ASSERT_TRUE(WriteFile(source + "/LorvaneAE.ini", old));
    std::string why;
    if (::geteuid() != 0 || !Mount(nullptr, source, MS_BIND, nullptr, why))
        GTEST_SKIP() << "cannot make a read-only bind mount here: " << (why.empty() ? "not root" : why);
    const std::string path = m_Point + "/LorvaneAE.ini";
    SaveFailure failure;
    EXPECT_FALSE(SaveFileText(path, kNew, &failure));
    EXPECT_EQ(failure.problem, "it is read-only");
    EXPECT_EQ(ReadFile(path), old);
    EXPECT_FALSE(SaveFileText(m_Point + "/new.ini", kNew, &failure));
    EXPECT_EQ(failure.problem, "taking the lock on " + m_Point + "/new.ini.lock: Read-only file system");
}
