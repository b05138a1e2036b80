// lorvane upgrade-ini on a user's edited file and the shipped file: the keys
// it adds and the lines it keeps, the dry run, the lines it refuses to lose,
// a failing write, the plug-in's way of saving, two runs at once and a
// hundred thousand added keys.
#include "LorvaneToolTest.h"
#include "ToolOutput.h"

#include "TestSupport.h"
#include "config/Ini.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace
{
    using namespace ToolOutput;
    using namespace LorvaneToolTest;
    namespace fs = std::filesystem;

    // A user's file from an older release that the user has edited: two keys
    // and the last section missing, own comments, spacing and values, and a
    // key the shipped file no longer has.
    std::vector<std::string> UserLines()
    {
        std::vector<std::string> lines = ShippedLines();
        lines.resize(IndexOf(lines, "[CAMERA]"));
        auto erase = [&](const std::string& prefix) {
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(IndexOf(lines, prefix)));
        };
        auto insertAfter = [&](const std::string& prefix, const std::string& line) {
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(IndexOf(lines, prefix)) + 1, line);
        };
        erase("MenuFontSize=");
        erase("fBodyHeightOffset=");
        lines[IndexOf(lines, "bEnableBody=")] = "  bEnableBody  =  0";
        lines[IndexOf(lines, "fFOVFirstPerson=")] = "fFOVFirstPerson=95 ; wider";
        insertAfter("[GENERAL]", "; my own note: body off");
        insertAfter("bEnableShadows=", "bMyOldKey=1");
        return lines;
    }

    // True when `lines` appear in `result` in order, each byte for byte; the
    // lines of `result` that are not among them go to `extra`.
    bool KeptInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& result,
                     std::vector<std::string>& extra)
    {
        std::size_t next = 0;
        extra.clear();
        for (const std::string& line : result)
        {
            if (next < lines.size() && line == lines[next])
                ++next;
            else
                extra.push_back(line);
        }
        return next == lines.size();
    }

    // The ";" comment lines right above the line `at` (none across a blank line).
    std::vector<std::string> CommentsAbove(const std::vector<std::string>& lines, std::size_t at)
    {
        std::size_t first = at;
        while (first > 0 && !lines[first - 1].empty() && lines[first - 1][0] == ';')
            --first;
        return {lines.begin() + static_cast<std::ptrdiff_t>(first), lines.begin() + static_cast<std::ptrdiff_t>(at)};
    }

    // What upgrading UserLines() adds, as prefixes of the added lines: the two
    // missing keys, the missing section's header and its keys.
    std::vector<std::string> AddedByUpgrade()
    {
        IniDocument shipped;
        EXPECT_TRUE(LoadIniDocument(ShippedIni(), shipped));
        std::vector<std::string> added = {"MenuFontSize=", "fBodyHeightOffset=", "[CAMERA]"};
        for (const auto& [key, value] : shipped.get("CAMERA"))
            added.push_back(key + "=");
        return added;
    }

    // How many lines that is with the shipped comments above each.
    std::size_t AddedLineCount()
    {
        const std::vector<std::string> shippedLines = ShippedLines();
        std::size_t count = 0;
        for (const std::string& prefix : AddedByUpgrade())
            count += 1 + CommentsAbove(shippedLines, IndexOf(shippedLines, prefix)).size();
        return count;
    }

    TEST(LorvaneToolUpgradeIni, AddsShippedKeysAndKeepsEveryLine)
    {
        IniDocument shipped;
        ASSERT_TRUE(LoadIniDocument(ShippedIni(), shipped));
        TestSupport::TempFolder folder;
        for (const char* ending : {"\r\n", "\n"})
        {
            SCOPED_TRACE(ending[0] == '\r' ? "CR LF" : "LF");
            const std::string path = folder.Path() + "LorvaneAE.ini";
            const std::vector<std::string> user = UserLines();
            ASSERT_TRUE(TestSupport::WriteFile(path, JoinLines(user, ending)));

            const Result r = RunTool({"upgrade-ini", path, ShippedIni()});
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            std::vector<std::string> expectedOut = {
                "added  [MODULE DATA]  MenuFontSize=" + shipped.get("MODULE DATA").get("MenuFontSize"),
                "added  [GENERAL]      fBodyHeightOffset=" + shipped.get("GENERAL").get("fBodyHeightOffset"),
                "added  [CAMERA]       (new section)",
            };
            for (const auto& [key, value] : shipped.get("CAMERA"))
                expectedOut.push_back("added  [CAMERA]       " + key + "=" + value);
            expectedOut.push_back(path + ": added 26 keys (1 new section); every existing line was kept");
            EXPECT_EQ(OutputLines(r.out), expectedOut);

            // Every line of the user's file is still there, in order; what was
            // added is the missing keys and the missing section, nothing else.
            const std::string bytes = TestSupport::ReadFile(path);
            EXPECT_EQ(bytes.find("\r\r"), std::string::npos);
            for (std::size_t i = bytes.find('\n'); i != std::string::npos; i = bytes.find('\n', i + 1))
                ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "line ends are CR LF";
            std::vector<std::string> extra;
            const std::vector<std::string> written = SplitIniLines(bytes);
            EXPECT_TRUE(KeptInOrder(user, written, extra));
            EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1)
                << "nothing is left beside the file";
            // Each added line (the 26 keys and the header) comes with the
            // shipped comment lines above it, and nothing else was added.
            const std::vector<std::string> shippedLines = ShippedLines();
            std::size_t addedLines = 0;
            for (const std::string& prefix : AddedByUpgrade())
            {
                SCOPED_TRACE(prefix);
                const std::vector<std::string> comments = CommentsAbove(shippedLines, IndexOf(shippedLines, prefix));
                const std::size_t at = IndexOf(written, prefix);
                ASSERT_GE(at, comments.size());
                EXPECT_EQ(CommentsAbove(written, at), comments);
                addedLines += 1 + comments.size();
            }
            EXPECT_GT(addedLines, 27u) << "the shipped file comments its keys";
            EXPECT_EQ(addedLines, AddedLineCount());
            EXPECT_EQ(extra.size(), addedLines);

            IniDocument result;
            ASSERT_TRUE(LoadIniDocument(path, result));
            for (const auto& [name, section] : shipped)
                for (const auto& [key, value] : section)
                {
                    SCOPED_TRACE(name + " " + key);
                    ASSERT_TRUE(result.has(name) && result.get(name).has(key));
                    if (key == "bEnableBody")
                        EXPECT_EQ(result.get(name).get(key), "0");
                    else if (key == "fFOVFirstPerson")
                        EXPECT_EQ(result.get(name).get(key), "95 ; wider");
                    else
                        EXPECT_EQ(result.get(name).get(key), value);
                }
            EXPECT_EQ(result.get("GENERAL").get("bMyOldKey"), "1");

            // Once upgraded there is nothing more to add, and the file is not touched.
            const Result again = RunTool({"upgrade-ini", path, ShippedIni()});
            EXPECT_EQ(again.status, 0);
            EXPECT_EQ(again.out, path + ": nothing to add; the file was left as it was\n");
            EXPECT_EQ(TestSupport::ReadFile(path), bytes);
        }
    }

    TEST(LorvaneToolUpgradeIni, DryRunPrintsWhatWouldBeWritten)
    {
        TestSupport::TempFolder folder;
        const std::string text = JoinLines(UserLines(), "\n");
        const std::string dry = folder.Path() + "dry.ini";
        const std::string real = folder.Path() + "real.ini";
        ASSERT_TRUE(TestSupport::WriteFile(dry, text));
        ASSERT_TRUE(TestSupport::WriteFile(real, text));

        const Result r = RunTool({"upgrade-ini", "--dry-run", dry, ShippedIni()});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(TestSupport::ReadFile(dry), text);
        ASSERT_EQ(RunTool({"upgrade-ini", real, ShippedIni()}).status, 0);
        EXPECT_EQ(r.out, TestSupport::ReadFile(real));
        EXPECT_NE(r.out, text);
    }

    TEST(LorvaneToolUpgradeIni, RefusesWhenTheMergeWouldLoseALine)
    {
        struct Case
        {
            const char* name;
            std::function<std::string(std::vector<std::string>&)> edit;  // returns the line that is named
            std::string reason;
        };
        auto insertAfter = [](std::vector<std::string>& lines, const std::string& prefix, const std::string& line) {
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(IndexOf(lines, prefix)) + 1, line);
            return line;
        };
        const Case cases[] = {
            {"hash comment", [&](auto& l) { return insertAfter(l, "[FIXES]", "# note"); },
             "not a key, a section header or a ; comment, which the merge drops: \"# note\""},
            {"key above the first section",
             [](auto& l) {
                 l.insert(l.begin(), "stray=1");
                 return std::string("stray=1");
             },
             "a key above the first section header, which the merge drops: \"stray=1\""},
            {"repeated key with another value",
             [](auto& l) {
                 l.insert(l.begin() + static_cast<std::ptrdiff_t>(IndexOf(l, "bAdjustPlayerScale=")), "bAdjustPlayerScale=7");
                 return std::string("bAdjustPlayerScale=7");
             },
             "with another value; the merge would rewrite it to \"1\""},
            {"carriage return inside a line", [&](auto& l) { return insertAfter(l, "[FIXES]", "; note\rmore"); },
             "holds a carriage return or a zero byte inside the line, which the merge drops"},
            {"zero byte", [&](auto& l) { return insertAfter(l, "[FIXES]", std::string("; a\0b", 5)); },
             "holds a carriage return or a zero byte inside the line, which the merge drops"},
        };
        TestSupport::TempFolder folder;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            std::vector<std::string> lines = UserLines();
            const std::string named = c.edit(lines);
            std::size_t number = 0;
            for (std::size_t i = 0; i < lines.size(); ++i)
                if (lines[i] == named)
                    number = i + 1;
            const std::string path = folder.Path() + "user.ini";
            const std::string text = JoinLines(lines, "\r\n");
            ASSERT_TRUE(TestSupport::WriteFile(path, text));
            for (bool dryRun : {false, true})
            {
                SCOPED_TRACE(dryRun ? "dry run" : "write");
                const Result r = dryRun ? RunTool({"upgrade-ini", "--dry-run", path, ShippedIni()})
                                        : RunTool({"upgrade-ini", path, ShippedIni()});
                EXPECT_EQ(r.status, 1);
                EXPECT_EQ(r.out, "");
                const std::vector<std::string> err = OutputLines(r.err);
                ASSERT_EQ(err.size(), 3u) << r.err;
                EXPECT_EQ(err[0], "lorvane: " + path + ": the merge would drop or change 1 line, so nothing was written:");
                EXPECT_EQ(err[1].rfind("  line " + std::to_string(number) + ": ", 0), 0u) << err[1];
                EXPECT_TRUE(Contains(err[1], c.reason)) << err[1];
                EXPECT_EQ(err[2], "lorvane: " + path +
                                      ": make these lines ; comments, correct or remove them, then run upgrade-ini again");
                EXPECT_EQ(TestSupport::ReadFile(path), text);
                EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1);
            }
        }
    }

    TEST(LorvaneToolUpgradeIni, LinesTheMergeKeepsAreNotRefused)
    {
        TestSupport::TempFolder folder;
        const std::string path = folder.Path() + "user.ini";
        // A key repeated with the same value is copied unchanged, both times.
        std::vector<std::string> lines = UserLines();
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(IndexOf(lines, "bAdjustPlayerScale=")), "bAdjustPlayerScale=1");
        ASSERT_TRUE(TestSupport::WriteFile(path, JoinLines(lines, "\r\n")));
        const Result r = RunTool({"upgrade-ini", path, ShippedIni()});
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<std::string> extra;
        EXPECT_TRUE(KeptInOrder(lines, SplitIniLines(TestSupport::ReadFile(path)), extra));
        EXPECT_EQ(extra.size(), AddedLineCount());

        // A header that stands twice, of a section that gains a key: the key
        // goes in once, after the first copy.
        lines = UserLines();
        lines.push_back("[GENERAL]");
        lines.push_back("bLater=1");
        ASSERT_TRUE(TestSupport::WriteFile(path, JoinLines(lines, "\r\n")));
        const Result repeated = RunTool({"upgrade-ini", path, ShippedIni()});
        EXPECT_EQ(repeated.status, 0) << repeated.err;
        const std::vector<std::string> written = SplitIniLines(TestSupport::ReadFile(path));
        EXPECT_TRUE(KeptInOrder(lines, written, extra));
        EXPECT_EQ(extra.size(), AddedLineCount());
        EXPECT_EQ(std::count_if(written.begin(), written.end(),
                                [](const std::string& l) { return l.rfind("fBodyHeightOffset=", 0) == 0; }),
                  1);
        EXPECT_LT(IndexOf(written, "fBodyHeightOffset="), IndexOf(written, "bLater=1"));

        // A line the merge would drop does not matter when nothing is to be added.
        std::vector<std::string> complete = ShippedLines();
        complete.insert(complete.begin() + 1, "# note");
        const std::string text = JoinLines(complete, "\n");
        ASSERT_TRUE(TestSupport::WriteFile(path, text));
        const Result nothing = RunTool({"upgrade-ini", path, ShippedIni()});
        EXPECT_EQ(nothing.status, 0);
        EXPECT_EQ(nothing.out, path + ": nothing to add; the file was left as it was\n");
        EXPECT_EQ(TestSupport::ReadFile(path), text);
    }

    TEST(LorvaneToolUpgradeIni, FailedWriteLeavesTheFile)
    {
        TestSupport::TempFolder folder;
        const std::string path = folder.Path() + "user.ini";
        const std::string text = JoinLines(UserLines(), "\r\n");
        ASSERT_TRUE(TestSupport::WriteFile(path, text));
        Result r;
        {
            TestSupport::FileFaults faults({{Platform::FileOp::Write, ".tmp"}});
            r = RunTool({"upgrade-ini", path, ShippedIni()});
        }
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "lorvane: " + path +
                             ": could not be written (writing the new text beside it: No space left on device); the "
                             "file was left as it was\n");
        EXPECT_EQ(TestSupport::ReadFile(path), text);
        EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1);
    }

    // The save is the plug-in's: a hard-linked file stays linked and keeps
    // its permissions, a symbolic link stays a link to the upgraded file, and
    // a save that was cut off is put right before the file is read.
    TEST(LorvaneToolUpgradeIni, SavesThePluginsWay)
    {
        TestSupport::TempFolder folder;
        const std::string text = JoinLines(UserLines(), "\r\n");
        const std::string stored = folder.Path() + "stored.ini";
        const std::string linked = folder.Path() + "linked.ini";
        ASSERT_TRUE(TestSupport::WriteFile(stored, text));
        fs::create_hard_link(stored, linked);
        fs::permissions(linked, fs::perms::owner_read | fs::perms::owner_write);
        const std::string symbolic = folder.Path() + "symbolic.ini";
        fs::create_symlink("linked.ini", symbolic);

        // Cut off: every write in place fails, and so does putting back.
        Result r;
        {
            TestSupport::FileFaults faults({{Platform::FileOp::Write, "linked.ini"}});
            r = RunTool({"upgrade-ini", symbolic, ShippedIni()});
        }
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("; its old text is kept in " + linked + ".bak, which the next run"), std::string::npos)
            << r.err;
        ASSERT_NE(TestSupport::ReadFile(stored), text);

        r = RunTool({"upgrade-ini", symbolic, ShippedIni()});
        EXPECT_EQ(r.status, 0) << r.err;
        const std::vector<std::string> out = OutputLines(r.out);
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out.front(), symbolic + ": restored from " + linked + ".bak, which a save that was cut off left");
        EXPECT_EQ(out.back(), symbolic + ": added 26 keys (1 new section); every existing line was kept");
        std::vector<std::string> extra;
        EXPECT_TRUE(KeptInOrder(UserLines(), SplitIniLines(TestSupport::ReadFile(stored)), extra));
        EXPECT_TRUE(fs::is_symlink(symbolic));
        EXPECT_EQ(fs::hard_link_count(stored), 2u);
        EXPECT_EQ(fs::status(stored).permissions(), fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_FALSE(fs::exists(linked + ".bak"));
        EXPECT_FALSE(fs::exists(linked + ".lock"));
    }

    TEST(LorvaneToolUpgradeIni, RefusesAShippedKeyThatCannotBeWritten)
    {
        TestSupport::TempFolder folder;
        const std::string user = folder.Path() + "user.ini";
        const std::string shipped = folder.Path() + "shipped.ini";
        ASSERT_TRUE(TestSupport::WriteFile(user, "[A]\r\nk=1\r\n"));
        ASSERT_TRUE(TestSupport::WriteFile(shipped, "[A]\r\nk=1\r\nq\\ =3\r\n"));
        const Result r = RunTool({"upgrade-ini", user, shipped});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "lorvane: " + user +
                             ": the key \"q\\\" in [A] cannot be written so that it reads back the same (the file "
                             "format's only escape is \\=), so nothing was written\n");
        EXPECT_EQ(TestSupport::ReadFile(user), "[A]\r\nk=1\r\n");
    }

    // Two runs on one file at once: one adds the keys, the other then finds
    // nothing to add, and each says what it did.
    TEST(LorvaneToolUpgradeIni, TwoRunsTakeTurns)
    {
        TestSupport::TempFolder folder;
        const std::string path = folder.Path() + "LorvaneAE.ini";
        const std::string once = folder.Path() + "once.ini";
        const std::string text = JoinLines(UserLines(), "\r\n");
        ASSERT_TRUE(TestSupport::WriteFile(once, text));
        ASSERT_EQ(RunTool({"upgrade-ini", once, ShippedIni()}).status, 0);
        for (int round = 0; round < 20; ++round)
        {
            SCOPED_TRACE(round);
            ASSERT_TRUE(TestSupport::WriteFile(path, text));
            Result a, b;
            std::thread other([&] { b = RunTool({"upgrade-ini", path, ShippedIni()}); });
            a = RunTool({"upgrade-ini", path, ShippedIni()});
            other.join();
            EXPECT_EQ(a.status, 0) << a.err;
            EXPECT_EQ(b.status, 0) << b.err;
            const std::string nothing = path + ": nothing to add; the file was left as it was\n";
            EXPECT_EQ((a.out == nothing) + (b.out == nothing), 1) << a.out << b.out;
            EXPECT_EQ(TestSupport::ReadFile(path), TestSupport::ReadFile(once));
        }
    }

    // Two runs at once with a folder where the lock file once was, and
    // through two hard-linked names of one file: each run still waits for
    // the other, so no added key is lost.
    TEST(LorvaneToolUpgradeIni, TwoRunsTakeTurnsThroughEveryName)
    {
        const std::string text = JoinLines(UserLines(), "\r\n");
        for (const bool linked : {false, true})
        {
            SCOPED_TRACE(linked ? "two hard-linked names" : "a folder at the lock's name");
            TestSupport::TempFolder folder;
            const std::string path = folder.Path() + "LorvaneAE.ini";
            const std::string other = linked ? folder.Path() + "stored.ini" : path;
            const std::string once = folder.Path() + "once.ini";
            ASSERT_TRUE(TestSupport::WriteFile(once, text));
            ASSERT_EQ(RunTool({"upgrade-ini", once, ShippedIni()}).status, 0);
            ASSERT_TRUE(TestSupport::WriteFile(path, text));
            if (linked)
                fs::create_hard_link(path, other);
            else
                fs::create_directory(path + ".lock");
            for (int round = 0; round < 10; ++round)
            {
                SCOPED_TRACE(round);
                ASSERT_TRUE(TestSupport::WriteFile(path, text));
                Result a, b;
                std::thread second([&] { b = RunTool({"upgrade-ini", other, ShippedIni()}); });
                a = RunTool({"upgrade-ini", path, ShippedIni()});
                second.join();
                EXPECT_EQ(a.status, 0) << a.err;
                EXPECT_EQ(b.status, 0) << b.err;
                const bool aAdded = Contains(a.out, ": added "), bAdded = Contains(b.out, ": added ");
                EXPECT_EQ(aAdded + bAdded, 1) << a.out << b.out;
                EXPECT_EQ(TestSupport::ReadFile(path), TestSupport::ReadFile(once));
            }
        }
    }

    // A hundred thousand added keys, each with its shipped comment: every one
    // arrives and every line is kept. (The time it takes is recorded, not
    // held to a limit: the sanitizer builds run it ten times slower. The
    // check that every line is kept is linear; 40,000 keys once took seconds.)
    TEST(LorvaneToolUpgradeIni, ManyAddedKeysAllArrive_Slow)
    {
        TestSupport::TempFolder folder;
        const std::string user = folder.Path() + "user.ini";
        const std::string shipped = folder.Path() + "shipped.ini";
        std::string many = "[A]\r\nk=1\r\n";
        for (int i = 0; i < 100000; ++i)
            many += "; about k" + std::to_string(i) + "\r\nk" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
        ASSERT_TRUE(TestSupport::WriteFile(user, "[A]\r\nk=1\r\n"));
        ASSERT_TRUE(TestSupport::WriteFile(shipped, many));
        const auto start = std::chrono::steady_clock::now();
        const Result r = RunTool({"upgrade-ini", user, shipped});
        const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(OutputLines(r.out).back(), user + ": added 100000 keys; every existing line was kept");
        RecordProperty("seconds", std::to_string(seconds));
    }
}
