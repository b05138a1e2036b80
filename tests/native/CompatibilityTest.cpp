/*
 * Runs CompatibilityCheck over temporary game folders and compares both the log it writes and the
 * settings it changes. A test builds a GameFolder, puts in files that stand for other mods, then
 * calls Run, which opens the log, runs the check, closes the log and returns its lines. The check
 * changes the config held by the folder object, so files and starting settings must be in place
 * before Run, and the settings are compared after it. One combination ends the process, so it is
 * tested apart in a death test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "base/Log.h"
#include "config/ConfigSystem.h"
#include "plugin/Compatibility.h"
#include "plugin/FileSystem.h"
#include "plugin/Plugin.h"

using TestSupport::TempFolder;

namespace
{
    // A game folder with the given files (relative to the game or plug-in folder).
    struct GameFolder
    {
        // Declared before the other members, so the temporary folder outlives them when the object
        // is destroyed.
        TempFolder folder;
        FileSystem fs;
        ConfigSystem config;
        std::string logPath;

        GameFolder()
        {
            fs.m_ApplicationPath = folder.Path();
            fs.m_PluginPath = folder.Path() + "Data\\SKSE\\Plugins\\";
            Plugin::CreateFolders(fs.m_PluginPath);
            // The starting values differ from what the findings set: HookInput goes from 1 to 0,
            // MenuMode from 2 to 1 or 0, and the bow flags from true to false. A reaction
            // therefore shows up when the settings are compared.
            config.CheckCompatibility = 1;
            config.HookInput = 1;
            config.MenuMode = 2;
            config.WindowName = "Skyrim Special Edition";
            config.bEnableThirdPersonArmsBow = true;
            config.bEnableThirdPersonArmsBowAim = true;
            logPath = folder.Path() + "test.log";
        }

        void AddGameFile(const std::string& name) { Add(fs.m_ApplicationPath + name); }
        void AddPluginFile(const std::string& name) { Add(fs.m_PluginPath + name); }
        void Add(const std::string& path)
        {
            Plugin::CreateFolders(path);
            // This text holds no version data, which is why the expected lines say vUNKNOWN. A
            // failed ASSERT leaves only this function; the calling test runs on, marked as failed.
            ASSERT_TRUE(TestSupport::WriteFile(path, "not a PE file"));
        }

        // The log is closed before it is read back, so the file is complete. The other result of
        // the check stays in config for the caller to compare.
        std::vector<std::string> Run()
        {
            Log::Open(logPath);
            Log::SetPrintLevel(-1);
            CompatibilityCheck(fs, config);
            Log::Close();
            return TestSupport::ReadLogLines(logPath);
        }
    };

    const std::string kStart = "[T] Checking for compatibility issues...";
    const std::string kEnd = "[T] Finished checking for compatibility issues.";
}

TEST(CompatibilityTest, EachFindingAndItsReaction)
{
    // A row can choose its starting menu mode through menuModeBefore. The fields from hookInput to
    // bow are the values expected afterwards, and lines is what must be logged between kStart and
    // kEnd.
    struct Case
    {
        const char* name;
        std::vector<std::string> gameFiles, pluginFiles;
        int menuModeBefore;
        int hookInput, menuMode;
        const char* windowName;
        bool bow;
        std::vector<std::string> lines;
    };
    // The free-fly camera needs two rows: 2 becomes 1 but 0 stays 0, so the mode is lowered rather
    // than set to 1. In the last row the effects add up: the camera alone would leave mode 1, but
    // Skyrim Platform without ReShade disables the menu and the result is 0. Its plug-in files are
    // listed in the reverse of the expected log order, so the lines cannot simply follow the order
    // in which the files were created.
    const Case cases[] = {
        {"nothing found", {}, {}, 2, 1, 2, "Skyrim Special Edition", true, {}},
        {"free-fly camera lowers mode 2 to 1", {}, {"FreeFlyCamAE.dll"}, 2, 0, 1, "Skyrim Special Edition", true,
         {"[T]   FreeFlyCamAE.dll vUNKNOWN detected, Lorvane AE re-configured."}},
        {"free-fly camera keeps mode 0", {}, {"FreeFlyCamAE.dll"}, 0, 0, 0, "Skyrim Special Edition", true,
         {"[T]   FreeFlyCamAE.dll vUNKNOWN detected, Lorvane AE re-configured."}},
        {"Skyrim Together renames the window", {"Data\\SkyrimTogetherReborn\\SkyrimTogether.exe"}, {}, 2, 0, 1,
         "Skyrim Together", true, {"[T]   SkyrimTogether.exe vUNKNOWN detected, Lorvane AE re-configured."}},
        {"SmoothCam alone disables the menu", {}, {"SmoothCam.dll"}, 2, 0, 0, "Skyrim Special Edition", true,
         {"[T]   SmoothCam.dll vUNKNOWN detected without ENBSeries/ReShade installed, menu disabled."}},
        {"SmoothCam with d3d11.dll changes nothing", {"d3d11.dll"}, {"SmoothCam.dll"}, 2, 1, 2,
         "Skyrim Special Edition", true, {}},
        {"detection meter looks at dxgi.dll only", {"d3d11.dll"}, {"TarnelDetectionMeter.dll"}, 2, 0, 0,
         "Skyrim Special Edition", true,
         {"[T]   TarnelDetectionMeter.dll vUNKNOWN detected without ReShade installed, menu disabled."}},
        {"detection meter with ReShade", {"dxgi.dll"}, {"TarnelDetectionMeter.dll"}, 2, 1, 2,
         "Skyrim Special Edition", true, {}},
        {"Skyrim Platform", {}, {"SkyrimPlatform.dll"}, 2, 0, 0, "Skyrim Special Edition", true,
         {"[T]   SkyrimPlatform.dll vUNKNOWN detected without ReShade installed, menu disabled."}},
        {"True Directional Movement is only noted", {}, {"TrueDirectionalMovement.dll"}, 2, 1, 2,
         "Skyrim Special Edition", true, {"[T]   TrueDirectionalMovement.dll vUNKNOWN detected."}},
        {"archery overhaul turns the bow arms off", {"Data\\QuivraArcheryGameplayOverhaul.esp"}, {}, 2, 1, 2,
         "Skyrim Special Edition", false,
         {"[T]   Archery Gameplay Overhaul detected setting EnableArmsBow and EnableArmsBowAim to 0."}},
        {"rows in table order", {"Data\\QuivraArcheryGameplayOverhaul.esp"},
         {"TrueDirectionalMovement.dll", "SkyrimPlatform.dll", "FreeFlyCamAE.dll"}, 2, 0, 0,
         "Skyrim Special Edition", false,
         {"[T]   FreeFlyCamAE.dll vUNKNOWN detected, Lorvane AE re-configured.",
          "[T]   SkyrimPlatform.dll vUNKNOWN detected without ReShade installed, menu disabled.",
          "[T]   TrueDirectionalMovement.dll vUNKNOWN detected.",
          "[T]   Archery Gameplay Overhaul detected setting EnableArmsBow and EnableArmsBowAim to 0."}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameFolder game;
        game.config.MenuMode = c.menuModeBefore;
        for (const auto& f : c.gameFiles)
            game.AddGameFile(f);
        for (const auto& f : c.pluginFiles)
            game.AddPluginFile(f);
        std::vector<std::string> expected{kStart};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        expected.push_back(kEnd);

        // Comparing whole vectors also catches extra lines, repeated lines and a changed order. A
        // row without lines expects just kStart followed by kEnd.
        EXPECT_EQ(game.Run(), expected);
        EXPECT_EQ(game.config.HookInput, c.hookInput);
        EXPECT_EQ(game.config.MenuMode, c.menuMode);
        EXPECT_EQ(game.config.WindowName, c.windowName);
        EXPECT_EQ(game.config.bEnableThirdPersonArmsBow, c.bow);
        EXPECT_EQ(game.config.bEnableThirdPersonArmsBowAim, c.bow);
    }
}

// Uses the same two plug-ins as the death test below. An empty log means that not even kStart was
// written, and MenuMode keeps the 2 it started with.
TEST(CompatibilityTest, SwitchedOffRunsNothing)
{
    GameFolder game;
    game.config.CheckCompatibility = 0;
    game.AddPluginFile("SmoothCam.dll");
    game.AddPluginFile("TarnelDetectionMeter.dll");
    EXPECT_TRUE(game.Run().empty());
    EXPECT_EQ(game.config.MenuMode, 2);
}

// EXPECT_EXIT runs its statement in a child process and checks the exit code and standard error.
// Changes the child makes to config are lost to this test, but its log file stays on disk and can
// be read afterwards. The expected caption is the window name that Skyrim Together sets, not the
// one GameFolder starts with.
TEST(CompatibilityDeathTest, SmoothCamWithDetectionMeterShowsTheBoxAndEnds)
{
    GameFolder game;
    game.AddPluginFile("SmoothCam.dll");
    game.AddPluginFile("TarnelDetectionMeter.dll");
    game.AddGameFile("Data\\SkyrimTogetherReborn\\SkyrimTogether.exe");
    // The native error box prints "[caption] text" to standard error.
    EXPECT_EXIT(game.Run(), ::testing::ExitedWithCode(255),
                "\\[Skyrim Together\\] SwapChain Error Detected:\n\nYou are about to crash due to SwapChain issues.");
    // Rows 2 to 4 had logged their lines; nothing after the box.
    const auto lines = TestSupport::ReadLogLines(game.logPath);
    // kEnd is absent because the process ends before the check can log it.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         kStart,
                         "[T]   SkyrimTogether.exe vUNKNOWN detected, Lorvane AE re-configured.",
                         "[T]   SmoothCam.dll vUNKNOWN detected without ENBSeries/ReShade installed, menu disabled.",
                         "[T]   TarnelDetectionMeter.dll vUNKNOWN detected without ReShade installed, menu disabled.",
                     }));
}
