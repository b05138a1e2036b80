// lorvane's Windows build under Wine: scan-exe on the stand-in game built
// beside this program (its code section is the synthetic game image's planted
// code) and on its copy with PlayerVar broken, the settings file found in the
// game's own folder, and an upgrade through the Windows file save.
#include "ToolOutput.h"

#include "HostProcess.h"
#include "SyntheticImage.h"
#include "TestSupport.h"
#include "config/Ini.h"
#include "game/EntryPoints.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace
{
    using namespace ToolOutput;
    namespace fs = std::filesystem;
    using LorvaneModel::SyntheticImage;

    // Added only for the absolute column: ExpectRows first takes image.Base() off each planted
    // address, so the synthetic image's own base never enters the comparison.
    constexpr std::uint64_t kImageBase = 0x140000000ull;  // the stand-in's link address

    std::string StandIn() { return HostProcess::SelfFolder() + LORVANE_STANDIN_EXE; }
    std::string DamagedStandIn() { return HostProcess::SelfFolder() + LORVANE_STANDIN_DAMAGED_EXE; }


    // Every row against the planted image the stand-in's code was made from.
    void ExpectRows(const std::string& out, const SyntheticImage& image)
    {
        // The rows are keyed by name, so the count fails if an entry is left out. An ASSERT here
        // returns from this helper only; the calling test goes on to its next check.
        const std::map<std::string, ScanRow> rows = ParseScan(out);
        ASSERT_EQ(rows.size(), EntryPoints::kCount) << out;
        std::size_t index = 0;
        for (const GameEntryPoint* entry : EntryPoints::All())
        {
            SCOPED_TRACE(entry->Name());
            // The rows are matched to the image by position: the index must advance once for every
            // entry, before the missing case skips the rest of the loop body.
            const SyntheticImage::Expectation& e = image.Expected(index++);
            const auto it = rows.find(entry->Name());
            ASSERT_NE(it, rows.end());
            const ScanRow& row = it->second;
            if (!e.present)
            {
                EXPECT_EQ(row.status, "missing");
                EXPECT_EQ(row.offset, "-");
                continue;
            }
            // Both become offsets from the image's start, the form the scan prints. An address at
            // offset 0x1234 is then expected as 0x140001234 in the absolute column.
            const std::uint64_t match = e.match - image.Base();
            const std::uint64_t address = e.address - image.Base();
            EXPECT_EQ(row.status, "found");
            EXPECT_EQ(row.offset, Hex(match, 8));
            EXPECT_EQ(row.fromHint, "+0x0");
            const Scanner::Rule rule = entry->Rule();
            // A direct rule with no adjustment yields the match itself, so the resolved column
            // stays blank. Any other rule, or a direct one with an adjustment, has an address of
            // its own to print.
            if (rule.kind != Scanner::RuleKind::Direct || rule.adjustment != 0)
            {
                EXPECT_EQ(row.resolved, Hex(address, 8));
                EXPECT_EQ(row.absolute, Hex(kImageBase + address));
            }
            else
            {
                EXPECT_EQ(row.resolved, "");
            }
        }
    }

    TEST(LorvaneToolWindows, ScanExeResolvesEveryEntryOfTheStandIn)
    {
        const Result r = RunTool({"scan-exe", StandIn(), "--ini", ShippedIni()});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.err, "");
        const std::vector<std::string> lines = OutputLines(r.out);
        ASSERT_GE(lines.size(), 3u);
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test: what follows the last comma is left open.
        EXPECT_EQ(lines[0].rfind(StandIn() + ": PE32+ x64, ImageBase 0x140000000, ", 0), 0u) << lines[0];
        EXPECT_EQ(lines[1], "ProductVersion:     1.6.353.0");
        EXPECT_EQ(lines[2], "MODULE DATA range:  1.6.318.0 to 1.6.353.0 (" + ShippedIni() + "): accepts 1.6.353.0");
        const SyntheticImage image;
        ExpectRows(r.out, image);
        EXPECT_EQ(lines.back(), StandIn() + ": 51 of 51 entry points found; the plug-in would load");
    }

    TEST(LorvaneToolWindows, ScanExeReportsTheDamagedStandIn)
    {
        const Result r = RunTool({"scan-exe", DamagedStandIn(), "--ini", ShippedIni()});
        // A missing entry point is a result of the scan: it shows in the exit status and the
        // report, while the error output stays empty.
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "");
        SyntheticImage::Options options;
        // Set before the image is built from the options; ExpectRows then expects this one entry
        // as missing and the others as found.
        options.damaged = SyntheticImage::IndexOf(EntryPoints::PlayerVar);
        const SyntheticImage image(options);
        ExpectRows(r.out, image);
        EXPECT_EQ(OutputLines(r.out).back(),
                  DamagedStandIn() + ": 50 of 51 entry points found; the plug-in would stop the game at load: "
                                     "PlayerVar is missing (\"Signature with search_start=17c5e6 not found!\")");
    }

    TEST(LorvaneToolWindows, ScanExeFindsTheSettingsFileInTheGameFolder)
    {
        TestSupport::TempFolder game;
        const std::string exe = game.Path() + "SkyrimSE.exe";
        fs::copy_file(StandIn(), exe);
        const std::string plugins = game.Path() + "Data\\SKSE\\Plugins\\LorvaneAE";
        // The whole chain of folders has to exist before the copy below, since copy_file creates
        // none.
        fs::create_directories(plugins);
        const std::string ini = plugins + "\\LorvaneAE.ini";
        fs::copy_file(ShippedIni(), ini);

        // No --ini here, so the path expected in the third line can only come from the tool's own
        // search.
        const Result r = RunTool({"scan-exe", exe});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        const std::vector<std::string> lines = OutputLines(r.out);
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[2], "MODULE DATA range:  1.6.318.0 to 1.6.353.0 (" + ini + "): accepts 1.6.353.0");
    }

    TEST(LorvaneToolWindows, UpgradeIniReplacesTheFile)
    {
        TestSupport::TempFolder folder;
        const std::string user = folder.Path() + "LorvaneAE.ini";
        std::string shipped;
        ASSERT_TRUE(ReadFileBytes(ShippedIni(), shipped));
        const std::size_t key = shipped.find("MenuFontSize=");
        ASSERT_NE(key, std::string::npos);
        // Cuts the key's whole line, its line break included: "A=1\nMenuFontSize=18.0\nB=2\n" has
        // the key at 4 and the break at 21, and becomes "A=1\nB=2\n".
        const std::string text = shipped.substr(0, key) + shipped.substr(shipped.find('\n', key) + 1);
        ASSERT_TRUE(TestSupport::WriteFile(user, text));

        const Result r = RunTool({"upgrade-ini", user, ShippedIni()});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(OutputLines(r.out).back(), user + ": added 1 key; every existing line was kept");
        IniDocument result;
        ASSERT_TRUE(LoadIniDocument(user, result));
        // The user's file had lost this key, so the value can only have come from the shipped
        // file.
        EXPECT_EQ(result.get("MODULE DATA").get("MenuFontSize"), "18.0");
        // Counts the folder's entries: a temporary or backup file left by the save would make it
        // 2.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1)
            << "nothing is left beside the file";
        EXPECT_EQ(RunTool({"check-ini", user}).status, 0);
    }
}
