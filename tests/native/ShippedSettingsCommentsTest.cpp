// The shipped settings file's comments against the two tables they describe:
// a key that no behaviour reads (Stored in the settings table) says so in the
// comment right above it, and the useful range a comment gives a value is the
// range of that value's slider in the editor's panel table (the range the
// companion tool warns with). A range comment covers the keys that follow it
// in its section, up to the next range comment.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "config/ConfigSystem.h"
#include "config/SettingLookup.h"
#include "config/Ini.h"
#include "editor/PanelTable.h"

TEST(ShippedSettingsCommentsTest, NoEffectKeysAndUsefulRangesMatchTheTables)
{
    const std::string text = TestSupport::ReadFile(TestSupport::SourceDir() + "/dist/LorvaneAE.ini");
    const std::vector<std::string> lines = SplitIniLines(text);
    ASSERT_FALSE(lines.empty());
    const std::regex rangePattern("useful range (-?[0-9.]+) to (-?[0-9.]+)");

    std::vector<std::string> above;  // the comment lines right above the current line
    bool haveRange = false;
    float rangeMin = 0.0f, rangeMax = 0.0f;
    int stored = 0, ranged = 0;
    for (const std::string& line : lines)
    {
        const IniParsedLine parsed = ParseIniLine(line);
        if (parsed.kind == IniLineKind::Comment)
        {
            above.push_back(line);
            std::smatch match;
            if (std::regex_search(line, match, rangePattern))
            {
                haveRange = true;
                rangeMin = std::stof(match[1].str());
                rangeMax = std::stof(match[2].str());
            }
            continue;
        }
        if (parsed.kind == IniLineKind::SectionHeader)
            haveRange = false;
        if (parsed.kind == IniLineKind::KeyValue)
        {
            SCOPED_TRACE(parsed.first);
            const SettingInfo* info = FindSetting(parsed.first);
            ASSERT_NE(info, nullptr);
            if (info->use == SettingUse::Stored)
            {
                ++stored;
                ASSERT_FALSE(above.empty());
                EXPECT_EQ(above.front().rfind("; No effect", 0), 0u) << above.front();
            }
            float min = 0.0f, max = 0.0f;
            if (Menu::EditorRange(info->key, min, max))
            {
                ++ranged;
                ASSERT_TRUE(haveRange) << "no useful range above it in its section";
                EXPECT_EQ(rangeMin, min);
                EXPECT_EQ(rangeMax, max);
            }
        }
        above.clear();
    }
    // Every Stored key and every slider was met (none skipped by a missing line).
    int storedKeys = 0;
    for (const SettingInfo& info : kCameraSettings)
        storedKeys += info.use == SettingUse::Stored;
    EXPECT_EQ(stored, storedKeys);
    int sliders = 0;
    for (const SettingInfo& info : kCameraSettings)
    {
        float min = 0.0f, max = 0.0f;
        sliders += Menu::EditorRange(info.key, min, max);
    }
    EXPECT_EQ(ranged, sliders);
}
