// The game folder is the game executable's, wherever the game was started
// from: a launcher or a shortcut may start it in another folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HostProcess.h"
#include "TestSupport.h"
#include "plugin/Plugin.h"

namespace
{
    std::string StandIn() { return HostProcess::SelfFolder() + LORVANE_STANDIN_EXE; }
    std::string PluginDll() { return HostProcess::SelfFolder() + LORVANE_PLUGIN_DLL; }

    bool Has(const std::vector<std::string>& lines, const std::string& line)
    {
        for (const auto& l : lines)
            if (l == line)
                return true;
        return false;
    }
}

TEST(GameFolderTest, IsTheExecutablesFolderWhateverTheCurrentDirectory)
{
    TestSupport::TempFolder game, elsewhere;
    const std::string plugins = game.Path() + "Data\\SKSE\\Plugins\\";
    Plugin::CreateFolders(plugins + "LorvaneAE\\");
    const std::string ini = TestSupport::ReadFile(TestSupport::SourceDir() + "/dist/LorvaneAE.ini");
    ASSERT_TRUE(TestSupport::WriteFile(plugins + "LorvaneAE\\LorvaneAE.ini", ini));
    // A settings file in the other folder too: it must not be the one read.
    Plugin::CreateFolders(elsewhere.Path() + "Data\\SKSE\\Plugins\\LorvaneAE\\");

    const auto result = HostProcess::Run(StandIn(), PluginDll(), game.Path(), {1}, elsewhere.Path());
    EXPECT_EQ(result.exitCode, 0u) << result.output;
    const auto lines = TestSupport::ReadLogLines(HostProcess::PluginLogPath());
    EXPECT_TRUE(Has(lines, "[T]   m_ApplicationPath:\t\t" + game.Path())) << "log:\n" << ::testing::PrintToString(lines);
    EXPECT_TRUE(Has(lines, "[T]   m_PluginPath:\t\t\t" + plugins));
    EXPECT_TRUE(Has(lines, "[T] FileSystem Loaded."));
    EXPECT_NE(result.output.find("load=1"), std::string::npos) << result.output;
}
