// lorvane backup, and the lines the other commands print about a backup kept
// beside the settings file and about a file with more than one name.
#include "LorvaneToolTest.h"

#include "config/FileSave.h"

#include <filesystem>
#include <string>

namespace
{
    namespace fs = std::filesystem;
    using LorvaneToolTest::Contains;
    using ToolOutput::Result;
    using ToolOutput::RunTool;
    using ToolOutput::ShippedIni;

    const std::string kOld = "[FOV]\r\nfFOVFirstPerson=90\r\nfFOVThirdPerson=70\r\n";
    const std::string kNew = "[FOV]\r\nfFOVFirstPerson=95\r\nfFOVThirdPerson=70\r\n";
    const std::string kEdited = "[FOV]\r\nfFOVFirstPerson=100\r\nfFOVThirdPerson=70\r\n";

    // A hard-linked file whose in-place save was cut off, then edited by hand.
    struct KeptBackup
    {
        // Members are initialised in the order they are declared, and path is built from folder
        // and backup from path, so this order must stay.
        TestSupport::TempFolder folder;
        std::string path = folder.Path() + "LorvaneAE.ini";
        std::string backup = path + ".bak";

        KeptBackup()
        {
            EXPECT_TRUE(TestSupport::WriteFile(path, kOld));
            fs::create_hard_link(path, folder.Path() + "stored.ini");
            {
                // Makes writes to the settings file fail for as long as `faults` lives. The block
                // ends it before the hand edit and before the commands under test run.
                TestSupport::FileFaults faults({{Platform::FileOp::Write, "LorvaneAE.ini"}});
                EXPECT_FALSE(SaveFileText(path, kNew));
            }
            EXPECT_TRUE(fs::exists(backup));
            // The edit leaves a text that is neither the old one nor the one being saved. That is
            // why the tool cannot settle the backup by itself and leaves the choice to the user.
            EXPECT_TRUE(TestSupport::WriteFile(path, kEdited));
        }
    };
}

TEST(LorvaneToolBackup, ShowsTheLinesThatDiffer)
{
    KeptBackup kept;
    const Result r = RunTool({"backup", kept.path});
    // Status 1 means there is a backup to settle; further down, 0 stands for nothing beside the
    // file and 2 for a refused request.
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(Contains(r.out, kept.path + ": has 2 names (hard links)")) << r.out;
    EXPECT_TRUE(Contains(r.out, "  backup  line 2  fFOVFirstPerson=90\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "  file    line 2  fFOVFirstPerson=100\n")) << r.out;
    EXPECT_FALSE(Contains(r.out, "fFOVThirdPerson")) << r.out;
    EXPECT_TRUE(Contains(r.out, "lorvane backup --restore " + kept.path)) << r.out;
    // Without an option the command just reports, so the edited text must still be there.
    EXPECT_EQ(TestSupport::ReadFile(kept.path), kEdited);

    // other.ini was never created: a missing file without a backup counts as nothing to do, not as
    // an error.
    const Result none = RunTool({"backup", kept.folder.Path() + "other.ini"});
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.out, kept.folder.Path() + "other.ini: no backup of a save beside it\n");
}

TEST(LorvaneToolBackup, RestoreKeepsTheCurrentTextAndDiscardKeepsTheFile)
{
    {
        KeptBackup kept;
        const Result r = RunTool({"backup", "--restore", kept.path});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(TestSupport::ReadFile(kept.path), kOld);
        // The second name must show the restored text too, which proves that restoring wrote into
        // the same file and did not put a new one in its place.
        EXPECT_EQ(TestSupport::ReadFile(kept.folder.Path() + "stored.ini"), kOld);
        EXPECT_FALSE(fs::exists(kept.backup));
        const std::string marker = "; its text until now is kept in ";
        const std::size_t at = r.out.find(marker);
        ASSERT_NE(at, std::string::npos) << r.out;
        // Takes what follows the marker up to the final line end, the last - 1. With an output of
        // 100 characters and the marker at 50, that is 100 - 50 - 32 - 1 = 17 characters of path.
        const std::string keptAs = r.out.substr(at + marker.size(), r.out.size() - at - marker.size() - 1);
        EXPECT_EQ(TestSupport::ReadFile(keptAs), kEdited);
        // The same save that failed in the constructor now succeeds, with the fault gone and no
        // unsettled backup in the way.
        EXPECT_TRUE(SaveFileText(kept.path, kNew)) << "saves go on once it is settled";
    }
    {
        KeptBackup kept;
        const Result r = RunTool({"backup", "--discard", kept.path});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, kept.path + ": removed " + kept.backup + "; the file is kept as it is\n");
        EXPECT_EQ(TestSupport::ReadFile(kept.path), kEdited);
        EXPECT_FALSE(fs::exists(kept.backup));
    }
    {
        // A .bak of someone's own is neither restored nor removed.
        TestSupport::TempFolder folder;
        const std::string path = folder.Path() + "LorvaneAE.ini";
        ASSERT_TRUE(TestSupport::WriteFile(path, kOld));
        ASSERT_TRUE(TestSupport::WriteFile(path + ".bak", kEdited));
        // Both options can run on the same pair of files, because a refusal changes neither of
        // them.
        for (const char* option : {"--restore", "--discard"})
        {
            const Result r = RunTool({"backup", option, path});
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.err, "lorvane: " + path + ".bak: is not the backup of a save, left alone\n");
        }
        EXPECT_EQ(TestSupport::ReadFile(path + ".bak"), kEdited);
        EXPECT_EQ(TestSupport::ReadFile(path), kOld);
    }
}

TEST(LorvaneToolBackup, CheckIniAndUpgradeIniReportAKeptBackup)
{
    KeptBackup kept;
    // The file holds two keys of the many in the shipped one and would be faulty without a backup
    // as well, so the two texts below, not the status, show that the backup is reported.
    const Result check = RunTool({"check-ini", kept.path});
    EXPECT_EQ(check.status, 1);
    EXPECT_TRUE(Contains(check.out, kept.path + ": has 2 names (hard links)")) << check.out;
    EXPECT_TRUE(Contains(check.out, kept.path + ": " + kept.backup + " is the backup of a save that was cut off"))
        << check.out;

    // Unlike check-ini this command would write, so it must stop before touching anything: the
    // file and its backup are both checked afterwards.
    const Result upgrade = RunTool({"upgrade-ini", kept.path, ShippedIni()});
    EXPECT_EQ(upgrade.status, 1);
    EXPECT_EQ(upgrade.err, "lorvane: " + kept.path + ": " + kept.backup +
                               " is the backup of a save that was cut off, kept because the file was changed since; "
                               "both are left as they are: see \"lorvane backup " +
                               kept.path + "\"; nothing was written\n");
    EXPECT_EQ(TestSupport::ReadFile(kept.path), kEdited);
    EXPECT_TRUE(fs::exists(kept.backup));
}
