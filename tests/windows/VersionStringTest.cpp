// The version-resource reader on real files, through Windows' own version.dll.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "HostProcess.h"
#include "TestSupport.h"
#include "base/Log.h"
#include "config/ConfigSystem.h"
#include "plugin/Compatibility.h"
#include "plugin/FileSystem.h"
#include "plugin/Plugin.h"

// Runs the version reader against small DLLs that stand beside the test program, then checks a
// compatibility finding that depends on it. The first test is a table of file, key and expected
// text; the second lays out a plug-in folder in a temporary place, runs the check and reads the
// log it wrote.
TEST(QueryVersionStringTest, FixedInformationAndStringTables)
{
    const std::string dir = HostProcess::SelfFolder();
    struct Case
    {
        const char* file;
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"SmoothCam.dll", "ProductName", "SmoothCam"},
        {"SmoothCam.dll", "ProductVersion", "1.6.0.0"},
        // The string table says "1.2 beta"; the fixed information wins.
        {"FreeVersion.dll", "ProductVersion", "1.2.0.0"},
        // Only a German table, found through the translation list.
        {"GermanOnly.dll", "ProductName", "Deutsch"},
        {"Host.dll", "ProductVersion", "1.6.353.0"},
        // One resource per language: Windows reads the US-English one, or
        // the neutral one before it.
        {"ManyLanguages.dll", "ProductName", "English"},
        {"ManyLanguages.dll", "ProductVersion", "4.9.0.0"},
        {"NeutralLanguage.dll", "ProductName", "Neutral"},
        {"NeutralLanguage.dll", "ProductVersion", "5.0.0.0"},
        {"NoVersion.dll", "ProductName", ""},
        {"NoVersion.dll", "ProductVersion", ""},
        {"DoesNotExist.dll", "ProductName", ""},
    };
    // The file name is appended straight to the folder, so the folder's text must end in a
    // separator. A missing file and a file without a version resource both have to give an empty
    // text.
    for (const Case& c : cases)
        EXPECT_EQ(QueryVersionString(dir + c.file, c.key), c.expected) << c.file << " " << c.key;
}

TEST(QueryVersionStringTest, FindingsNameTheProductAndItsVersion)
{
    TestSupport::TempFolder folder;
    FileSystem fs;
    fs.m_ApplicationPath = folder.Path();
    fs.m_PluginPath = folder.Path() + "Data\\SKSE\\Plugins\\";
    // The plug-in folder has to exist before the DLL is copied into it.
    Plugin::CreateFolders(fs.m_PluginPath);
    ::CopyFileA((HostProcess::SelfFolder() + "SmoothCam.dll").c_str(), (fs.m_PluginPath + "SmoothCam.dll").c_str(),
                FALSE);
    ConfigSystem config;
    config.CheckCompatibility = 1;
    config.MenuMode = 2;
    const std::string log = folder.Path() + "compat.log";
    Log::Open(log);
    Log::SetPrintLevel(-1);
    CompatibilityCheck(fs, config);
    // The log is closed before it is read back, so that its lines are in the file.
    Log::Close();
    const auto lines = TestSupport::ReadLogLines(log);
    // Asserted rather than expected: with fewer lines the index below would run past the end.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "[T]   SmoothCam v1.6.0.0 detected without ENBSeries/ReShade installed, menu disabled.");
    EXPECT_EQ(config.MenuMode, 0);
}
