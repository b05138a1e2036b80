// Every key explained from one table: its description and shipped default in
// the table's order, the shipped settings file made from them (and the one
// checked in equal to it), "lorvane explain", "lorvane shipped-ini", and
// upgrade-ini bringing a key's explanation with the key.
#include "LorvaneToolTest.h"
#include "ShippedIni.h"
#include "ToolOutput.h"

#include "TestSupport.h"
#include "config/ConfigSystem.h"
#include "config/Ini.h"
#include "config/NumberReadInPart.h"
#include "config/SettingDescriptions.h"
#include "config/SettingLookup.h"
#include "editor/PanelTable.h"
#include "editor/SettingHelp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
    using namespace ToolOutput;
    using namespace LorvaneToolTest;

    // Lists the module settings first, then the camera settings, as pointers into the two tables.
    // The order matters: descriptions are checked row by row against it, and the listing test
    // builds its expected output from it.
    std::vector<const SettingInfo*> AllSettings()
    {
        std::vector<const SettingInfo*> all;
        for (const SettingInfo& info : kModuleSettings)
            all.push_back(&info);
        for (const SettingInfo& info : kCameraSettings)
            all.push_back(&info);
        return all;
    }

    TEST(SettingDescriptions, EveryKeyHasADescriptionAndADefaultInTableOrder)
    {
        const std::vector<const SettingInfo*> all = AllSettings();
        // The literal count makes an added or dropped key show up here. A new key also needs the
        // count at the end of the ShippedIni explanation test raised.
        ASSERT_EQ(all.size(), 154u);
        // A wrong count is reported but does not stop the test, so the loop can still name the key
        // where the two tables part.
        EXPECT_EQ(kSettingDescriptionCount, all.size()) << "one row per key of the settings table";
        for (std::size_t i = 0; i < all.size(); ++i)
        {
            const SettingInfo& info = *all[i];
            SCOPED_TRACE(info.key);
            // Guards the index on the next line when there are fewer descriptions than settings.
            ASSERT_LT(i, kSettingDescriptionCount) << "no row for it";
            const SettingDescription& row = kSettingDescriptions[i];
            // Stops at the first mismatch. One missing or extra row shifts all the rows after it,
            // so going on would only repeat the same fault.
            ASSERT_STREQ(row.key, info.key) << "row " << i + 1 << " is not the table's key there";
            const std::string text = row.text, shipped = row.shippedDefault;
            EXPECT_GE(text.size(), 10u) << "a description of its own";
            // SettingHelpLines hands the description over as a single line, and the wrapped forms
            // are compared after joining lines with spaces, so a break or tab inside the text
            // would upset both.
            EXPECT_EQ(text.find_first_of("\r\n\t"), std::string::npos) << "one plain paragraph";
            // A range written here by hand could disagree with the slider's.
            // ShippedSettingsCommentsTest also picks ranges out of the file's comments by this
            // very wording, and the last one found wins.
            EXPECT_EQ(text.find("useful range"), std::string::npos) << "the range is added from the panel table";
            if (info.type != SettingType::Text)
            {
                // The default converts whole, as the plug-in reads a value.
                ConfigSystem scratch;
                EXPECT_TRUE(AssignSettingText(scratch, info, shipped)) << shipped;
                PartlyReadNumber part;
                // The second half of the whole-value check: a default must not be a number of
                // which just the first part is read.
                EXPECT_FALSE(NumberReadInPart(info, shipped, part)) << shipped;
            }
            else if (std::strcmp(info.key, "MenuFont") != 0)
                EXPECT_FALSE(shipped.empty());
            // The value parsed back from the shipped file is compared exactly with this string, so
            // stray blanks at either end would matter. MenuFont may be empty, which passes here
            // too.
            EXPECT_EQ(shipped, TrimIni(shipped)) << "spelt as the file spells it";
        }
    }

    TEST(SettingDescriptions, ExplanationsSayDefaultRangeAndNoEffect)
    {
        struct Case
        {
            const char* key;
            // Compared with the final help line alone, so each list holds one entry: the default,
            // with the range joined to it where the key has one.
            std::vector<std::string> last;  // the lines after the description
            bool noEffect;
        };
        // The rows cover the forms of the default line: a switch gets (on) or (off) after its
        // number, a ranged number gets its limits, and a key code or text stands bare. The last
        // two add the no-effect notice, one with a range and one as a switch.
        const Case cases[] = {
            {"fSwitchPOVDetectDistance", {"Default: 0.10; useful range 0.01 to 0.2"}, false},
            {"fBodyHeightOffset", {"Default: 0.0; useful range -500 to 500"}, false},
            {"bEnableBody", {"Default: 1 (on)"}, false},
            {"bEnableHead", {"Default: 0 (off)"}, false},
            {"MenuKey", {"Default: 2D"}, false},
            {"MenuFontSize", {"Default: 18.0; useful range 10 to 400"}, false},
            {"MenuTimeout", {"Default: 60; useful range 2 to 180"}, false},
            {"ApplicationName", {"Default: SkyrimSE.exe"}, false},
            {"fFOVCombat", {"Default: 90.0; useful range 1 to 165"}, true},
            {"bEnableShadows", {"Default: 0 (off)"}, true},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.key);
            const SettingInfo* info = FindSetting(c.key);
            ASSERT_NE(info, nullptr);
            const std::vector<std::string> lines = Menu::SettingHelpLines(*info);
            // The checks below read the last two lines, so there must be at least two.
            ASSERT_GE(lines.size(), 2u);
            EXPECT_EQ(std::vector<std::string>(lines.end() - 1, lines.end()), c.last);
            // Counting from the end finds the description whether or not a no-effect line comes
            // before it.
            EXPECT_EQ(lines.end()[-2], FindSettingDescription(c.key)->text);
            EXPECT_EQ(info->use == SettingUse::Stored, c.noEffect) << "the settings table says so";
        }
        // Every key no behaviour reads says so first, once; no other key does.
        for (const SettingInfo* info : AllSettings())
        {
            SCOPED_TRACE(info->key);
            const std::vector<std::string> lines = Menu::SettingHelpLines(*info);
            // rfind with position 0 can match only at the start, so this is a prefix test. The
            // same idiom is used for headings and usage texts below.
            const bool noEffect = lines[0].rfind("No effect in this version", 0) == 0;
            EXPECT_EQ(noEffect, info->use == SettingUse::Stored) << lines[0];
            // Counts occurrences rather than lines: the search resumes one character past each
            // hit, so two in the same line count as two.
            int said = 0;
            for (const std::string& line : lines)
                for (std::size_t at = line.find("No effect"); at != std::string::npos; at = line.find("No effect", at + 1))
                    ++said;
            // A Stored key has already used its one mention in the opening line, so its
            // description must not say it again.
            EXPECT_LE(said, 1);
        }
    }

    TEST(SettingDescriptions, WordWrapKeepsEveryWordWithinTheWidth)
    {
        using V = std::vector<std::string>;
        // "aa bb" fills the width of 5 exactly, while adding " cc" would make 8. The next case has
        // a width of 8 and keeps all three words together, so the limit is inclusive.
        EXPECT_EQ(Menu::WrapWords("aa bb cc", 5), (V{"aa bb", "cc"}));
        EXPECT_EQ(Menu::WrapWords("aa bb cc", 8), (V{"aa bb cc"}));
        // Runs of blanks shrink to one, and those at the ends are dropped.
        EXPECT_EQ(Menu::WrapWords("  aa   bb ", 80), (V{"aa bb"}));
        EXPECT_EQ(Menu::WrapWords("abcdefgh ij", 4), (V{"abcdefgh", "ij"})) << "a long word on a line of its own";
        // Empty text gives no lines at all, not one empty line.
        EXPECT_EQ(Menu::WrapWords("", 10), V{});
    }

    TEST(ShippedIni, TheCheckedInFileIsTheOneTheTablesMake)
    {
        std::string bytes;
        ASSERT_TRUE(ReadFileBytes(ShippedIni(), bytes));
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing both whole files; the
        // message gives the command to run instead. Bytes are compared, so a change of line
        // endings fails as well.
        EXPECT_TRUE(bytes == LorvaneTool::ShippedIniText())
            << "dist/LorvaneAE.ini differs from what the settings, description and panel tables make; "
               "regenerate it with: build/native/lorvane shipped-ini > dist/LorvaneAE.ini";
    }

    TEST(ShippedIni, EachKeyHasItsOwnExplanationRightAboveIt)
    {
        const std::vector<std::string> lines = SplitIniLines(LorvaneTool::ShippedIniText());
        IniDocument document;
        std::size_t keys = 0;
        for (std::size_t i = 0; i < lines.size(); ++i)
        {
            const IniParsedLine parsed = ParseIniLine(lines[i]);
            if (parsed.kind != IniLineKind::KeyValue)
                continue;
            ++keys;
            SCOPED_TRACE(parsed.first);
            const SettingInfo* info = FindSetting(parsed.first);
            ASSERT_NE(info, nullptr);
            EXPECT_EQ(parsed.second, FindSettingDescription(info->key)->shippedDefault);
            const std::vector<std::string> comment = LorvaneTool::KeyCommentLines(info->key);
            // The subtraction below is unsigned and would wrap round if the key stood nearer the
            // top than its comment is long.
            ASSERT_GE(i, comment.size());
            // Takes the lines just before the key. With a three-line comment and the key at index
            // 10, that is indexes 7, 8 and 9.
            EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(i - comment.size()),
                                               lines.begin() + static_cast<std::ptrdiff_t>(i)),
                      comment);
            // The comment is the explanation, word for word, within 78 columns.
            std::string words, wanted;
            for (const std::string& line : comment)
            {
                EXPECT_LE(line.size(), 78u) << line;
                // Drops the leading "; " and puts a space where the line ended, so the wrapping
                // points vanish and the words can be compared with the help lines joined the same
                // way.
                words += line.substr(2) + " ";
            }
            for (const std::string& line : Menu::SettingHelpLines(*info))
                wanted += line + " ";
            EXPECT_EQ(words, wanted);
        }
        // Catches a key missing from the file, which the loop above would not notice because it
        // visits only the keys it finds.
        EXPECT_EQ(keys, 154u);
    }

    TEST(ShippedIni, WritesANewFileAndNeverOverAnExistingOne)
    {
        TestSupport::TempFolder folder;
        const std::string path = folder.Path() + "new.ini";
        Result r = RunTool({"shipped-ini", path});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, path + ": written with every key at its default\n");
        EXPECT_EQ(TestSupport::ReadFile(path), LorvaneTool::ShippedIniText());

        // Run again over it, with other text in it: refused, left as it is.
        ASSERT_TRUE(TestSupport::WriteFile(path, "[GENERAL]\nbEnableBody=0\n"));
        // A refusal to overwrite ends with status 1 and an empty standard output, while wrong
        // arguments, as with two names further down, end with status 2.
        r = RunTool({"shipped-ini", path});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "lorvane: " + path + ": exists; it was left as it is (give the name of a new file)\n");
        EXPECT_EQ(TestSupport::ReadFile(path), "[GENERAL]\nbEnableBody=0\n");

        // Without a file name the text goes to standard output, which is what the regeneration
        // command in the test above relies on.
        r = RunTool({"shipped-ini"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, LorvaneTool::ShippedIniText());
        EXPECT_EQ(RunTool({"shipped-ini", "a", "b"}).status, 2);
        EXPECT_EQ(RunTool({"shipped-ini", "--help"}).out.rfind("usage: lorvane shipped-ini [NEW_FILE]\n", 0), 0u);
        // And the plug-in reads that file without a line but its OK.
        EXPECT_EQ(RunTool({"check-ini", ShippedIni()}).status, 0);
    }

    TEST(Explain, PrintsTheTooltipsTextForAKey)
    {
        for (const char* key : {"fNearDistancePitchThreshold", "bEventThirdPerson", "MenuKey", "bHideBodySitting"})
        {
            SCOPED_TRACE(key);
            const Result r = RunTool({"explain", key});
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            const SettingInfo* info = FindSetting(key);
            const std::vector<std::string> out = OutputLines(r.out);
            ASSERT_FALSE(out.empty());
            // Just the start is compared, since a key shown in the editor has its panel and label
            // after the name, as fFOVFirstPerson does at the end of this test.
            EXPECT_EQ(out[0].rfind(std::string("[") + info->section + "] " + key, 0), 0u) << out[0];
            // Below the heading, the tooltip's text, wrapped for a terminal.
            std::string printed;
            for (std::size_t i = 1; i < out.size(); ++i)
            {
                EXPECT_LE(out[i].size(), 79u);
                printed += out[i] + " ";
            }
            // Brings both sides to one form: "a\nb" becomes "a b ", and printed lines "a" and "b"
            // also join to "a b ".
            std::string tooltip = Menu::SettingHelpText(*info) + " ";
            for (char& c : tooltip)
                c = c == '\n' ? ' ' : c;
            EXPECT_EQ(printed, tooltip);
        }
        const Result panel = RunTool({"explain", "fFOVFirstPerson"});
        EXPECT_EQ(OutputLines(panel.out)[0], "[FOV] fFOVFirstPerson (editor: [FOV] \"First Person\")");
    }

    TEST(Explain, ListsEveryKeyBySection)
    {
        const Result r = RunTool({"explain"});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<std::string> out = OutputLines(r.out);
        std::vector<std::string> expected;
        const char* section = nullptr;
        for (const SettingInfo* info : AllSettings())
        {
            // A heading is due when the section differs from the previous key's; the null start
            // gives the first key one. A section that came back later in the tables would be
            // expected to get a second heading.
            if (!section || std::strcmp(section, info->section) != 0)
                expected.push_back(std::string("[") + (section = info->section) + "]");
            expected.push_back(info->key);
        }
        expected.push_back("Run \"lorvane explain KEY\" for what a key does.");
        // Each line: a section, or the key then its default.
        std::vector<std::string> seen;
        for (const std::string& line : out)
        {
            // Key lines are indented by two spaces. Section headings and the closing hint are not,
            // and are kept whole.
            if (line.rfind("  ", 0) != 0)
            {
                seen.push_back(line);
                continue;
            }
            // For "  MenuKey  2D" the first blank after the indent is at 9, so 7 characters from
            // index 2 give the key. The value search then starts at 2 + 7 and finds "2D" at index
            // 11.
            const std::string key = line.substr(2, line.find(' ', 2) - 2);
            seen.push_back(key);
            const std::string value = line.substr(line.find_first_not_of(' ', 2 + key.size()));
            EXPECT_EQ(value, FindSettingDescription(key.c_str())->shippedDefault) << line;
        }
        EXPECT_EQ(seen, expected);
    }

    TEST(Explain, AnUnknownKeyIsAnErrorThatNamesTheNearestKeys)
    {
        struct Case
        {
            const char* name;
            const char* err;
        };
        // Covers a missing letter, a wrong case (which adds the note on case), a shared beginning
        // with three candidates, an extra letter, and two names with nothing near, which point to
        // the list instead.
        const Case cases[] = {
            {"fFOVFirstPersn", "no key \"fFOVFirstPersn\"; did you mean fFOVFirstPerson?"},
            {"ffovfirstperson", "no key \"ffovfirstperson\" (keys are matched with case); did you mean fFOVFirstPerson?"},
            {"menukey", "no key \"menukey\" (keys are matched with case); did you mean MenuKey?"},
            {"fCameraPos", "no key \"fCameraPos\"; did you mean fCameraPosX, fCameraPosY or fCameraPosZ?"},
            {"bHideBows", "no key \"bHideBows\"; did you mean bHideBow?"},
            {"xyzzy", "no key \"xyzzy\"; run \"lorvane explain\" for the list of keys"},
            {"", "no key \"\"; run \"lorvane explain\" for the list of keys"},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            const Result r = RunTool({"explain", c.name});
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, std::string("lorvane: explain: ") + c.err + "\n");
        }
        EXPECT_EQ(RunTool({"explain", "a", "b"}).err,
                  "lorvane: explain: expects one key, got 2 (see lorvane explain --help)\n");
        EXPECT_EQ(RunTool({"explain", "--wide"}).status, 2);
        EXPECT_EQ(RunTool({"explain", "--help"}).out.rfind("usage: lorvane explain [KEY]\n", 0), 0u);
    }

    // upgrade-ini brings the comment lines right above a key it adds: with a
    // comment of its own above each key, that is the key's explanation.
    TEST(Explain, UpgradeIniBringsAnAddedKeysExplanation)
    {
        TestSupport::TempFolder folder;
        const std::string path = folder.Path() + "LorvaneAE.ini";
        // Starts from the complete shipped file and takes three keys out, so these are what the
        // upgrade has to add.
        std::vector<std::string> user = ShippedLines();
        const std::vector<std::string> keys = {"fControllerBuffer1st", "bEventThirdPerson", "fScriptedCameraPosZ"};
        for (const std::string& key : keys)
        {
            // The "=" keeps a longer key that begins with the same name from matching. The search
            // is repeated for each key because the erasing below moves the lines after it.
            const std::size_t at = IndexOf(user, key + "=");
            const std::size_t comment = LorvaneTool::KeyCommentLines(key.c_str()).size();
            user.erase(user.begin() + static_cast<std::ptrdiff_t>(at - comment),
                       user.begin() + static_cast<std::ptrdiff_t>(at + 1));
        }
        ASSERT_TRUE(TestSupport::WriteFile(path, JoinLines(user, "\n")));
        const Result r = RunTool({"upgrade-ini", path, ShippedIni()});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<std::string> written = SplitIniLines(TestSupport::ReadFile(path));
        for (const std::string& key : keys)
        {
            SCOPED_TRACE(key);
            const std::vector<std::string> comment = LorvaneTool::KeyCommentLines(key.c_str());
            const std::size_t at = IndexOf(written, key + "=");
            ASSERT_GE(at, comment.size());
            // The full explanation must stand directly above the added key, wherever in the file
            // the key was put.
            EXPECT_EQ(std::vector<std::string>(written.begin() + static_cast<std::ptrdiff_t>(at - comment.size()),
                                               written.begin() + static_cast<std::ptrdiff_t>(at)),
                      comment);
            // The line above the explanation must not be a comment too, or the copy would have
            // started too early and taken in lines belonging to a neighbouring key.
            EXPECT_NE(written[at - comment.size() - 1].rfind("; ", 0), 0u)
                << "no other key's comment came with it";
        }
    }
}
