// Presets on Windows (under Wine here): the Presets folder made beside the
// settings folder with the system's separator, a name in another case naming
// the same file (Windows compares file names without case), and a device name
// never reaching the file system (CON.ini would be the console).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "config/Presets.h"

TEST(PresetsWin, SavedListedReplacedInAnotherCaseAndRemoved)
{
    TestSupport::TempFolder folder;
    const std::string settings = folder.Path() + "LorvaneAE\\";
    ASSERT_TRUE(::CreateDirectoryA(settings.c_str(), nullptr));
    const std::string presets = PresetsFolder(settings);
    EXPECT_EQ(presets, settings + "Presets\\");

    bool exists = true;
    std::string path;
    SaveFailure failure;
    ASSERT_TRUE(SavePreset(presets, "Immersive", "[FOV]\r\nfFOVFirstPerson=100\r\n", false, exists, path, failure))
        << failure.problem;
    EXPECT_FALSE(exists);
    const std::string replaced = "[FOV]\r\nfFOVFirstPerson=120\r\n";
    EXPECT_FALSE(SavePreset(presets, "immersive", replaced, false, exists, path, failure));
    EXPECT_TRUE(exists) << "the same file in another case";
    ASSERT_TRUE(SavePreset(presets, "immersive", replaced, true, exists, path, failure)) << failure.problem;

    std::vector<PresetFile> listed;
    ASSERT_TRUE(ListPresets(presets, listed));
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].name, "Immersive") << "the file keeps its name";
    const PresetReading reading = ReadPresetFile(listed[0].path, nullptr);
    ASSERT_EQ(reading.values.size(), 1u);
    EXPECT_EQ(reading.values[0].second, "120");

    for (const char* device : {"CON", "nul", "Com1", "LPT9"})
    {
        EXPECT_FALSE(SavePreset(presets, device, replaced, true, exists, path, failure)) << device;
        EXPECT_NE(failure.problem.find("device"), std::string::npos) << failure.problem;
    }
    ASSERT_TRUE(ListPresets(presets, listed));
    EXPECT_EQ(listed.size(), 1u);

    ASSERT_TRUE(Platform::RemoveFile(listed[0].path));
    ASSERT_TRUE(ListPresets(presets, listed));
    EXPECT_TRUE(listed.empty());
}
