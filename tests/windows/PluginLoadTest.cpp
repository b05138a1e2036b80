// The built DLL, loaded the way the script extender loads it.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "HostProcess.h"
#include "TestSupport.h"
#include "base/Version.h"
#include "plugin/Plugin.h"
#include "skse/Interfaces.h"

namespace
{
    std::string PluginDll() { return HostProcess::SelfFolder() + LORVANE_PLUGIN_DLL; }
    std::string StandIn() { return HostProcess::SelfFolder() + LORVANE_STANDIN_EXE; }
    std::string DamagedStandIn() { return HostProcess::SelfFolder() + LORVANE_STANDIN_DAMAGED_EXE; }

    // The stand-in's report without its per-site byte dumps.
    std::string Events(const std::string& output)
    {
        // Each kept line gets a newline of its own, even a last one that had none, so tests can
        // compare against text that ends in "\n".
        std::string events;
        std::size_t start = 0;
        while (start < output.size())
        {
            std::size_t end = output.find('\n', start);
            if (end == std::string::npos)
                end = output.size();
            const std::string line = output.substr(start, end - start);
            if (line.rfind("before-load ", 0) != 0 && line.rfind("after-load ", 0) != 0 &&
                line.rfind("after-message-1 ", 0) != 0)
                events += line + "\n";
            start = end + 1;
        }
        return events;
    }

    // The bytes the stand-in saw at a site at one moment ("after-load", ...).
    std::string SiteBytes(const std::string& output, const std::string& when, const std::string& site)
    {
        // The newline in front of both key and text ties the match to the start of a line, the
        // first line included. It also shifts positions by one, hence the -1 below. For
        // "after-load A=41 B8" the key has 14 characters and is found at 0, so the bytes begin at
        // index 13 of the output.
        const std::string key = "\n" + when + " " + site + "=";
        const auto at = ("\n" + output).find(key);
        if (at == std::string::npos)
            return "";
        const auto begin = at + key.size() - 1;
        return output.substr(begin, output.find('\n', begin) - begin);
    }

    // Changes the first occurrence only, and hands the text back unchanged if there is none.
    std::string Replace(std::string text, const std::string& from, const std::string& to)
    {
        const auto at = text.find(from);
        if (at != std::string::npos)
            text.replace(at, from.size(), to);
        return text;
    }

    // A game folder with the shipped settings (edited per test); the stand-in
    // game and the plug-in are copied in when it is played.
    struct Game
    {
        TestSupport::TempFolder folder;
        std::string plugins;
        // The text of the settings, not a path. Editing it has no effect on the game folder until
        // Write() runs.
        std::string ini;

        // The folders are made even without settings, so a test can have the right folder with no
        // file in it. The check below is an EXPECT because a constructor cannot use googletest's
        // ASSERT macros, which return from the function.
        explicit Game(bool withSettings = true)
        {
            plugins = folder.Path() + "Data\\SKSE\\Plugins\\";
            Plugin::CreateFolders(plugins + "LorvaneAE\\");
            ini = TestSupport::ReadFile(TestSupport::SourceDir() + "/dist/LorvaneAE.ini");
            EXPECT_FALSE(ini.empty()) << "shipped settings not found under " << TestSupport::SourceDir();
            if (withSettings)
                Write();
        }
        // Replaces the file with the whole current text. A test that edits ini after construction
        // must call this before it starts the host.
        void Write() { ASSERT_TRUE(TestSupport::WriteFile(plugins + "LorvaneAE\\LorvaneAE.ini", ini)); }
        void AddPluginFile(const std::string& name, const std::string& from)
        {
            ::CopyFileA(from.c_str(), (plugins + name).c_str(), FALSE);
        }
    };

    bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

    // Log lines with their timestamps masked, minus the path-dependent values.
    std::vector<std::string> LogLines() { return TestSupport::ReadLogLines(HostProcess::PluginLogPath()); }

    // The log without the editor thread's window-system lines: message 8
    // starts that thread, which is still searching for the game window when
    // the stand-in ends, so how far it got is a matter of timing (the editor
    // tests check those lines).
    std::vector<std::string> WithoutEditorThread(const std::vector<std::string>& lines)
    {
        std::vector<std::string> kept;
        for (const auto& l : lines)
            if (l.rfind("[T] WindowSystem ", 0) != 0 && l.rfind("[T]   m_pApplicationWindow.", 0) != 0 &&
                l != "[T]   WindowSystem Unloaded.")
                kept.push_back(l);
        return kept;
    }

    std::vector<std::string> Heads(const std::vector<std::string>& lines)
    {
        // Keeps each line up to its first tab: the shape without the values.
        std::vector<std::string> heads;
        // A line without a tab stays whole, because find then gives npos and substr runs to the
        // end.
        for (const auto& l : lines)
            heads.push_back(l.substr(0, l.find('\t')));
        return heads;
    }
}

// The record has to be constant data in the DLL image. If a constructor filled it at start-up, the
// fields read here would still be unset, as no initialiser runs in this kind of load.
TEST(PluginDllTest, VersionRecordIsThereBeforeAnyCodeRuns)
{
    // Mapped without running its entry point or static initialisers.
    HMODULE dll = ::LoadLibraryExA(PluginDll().c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    ASSERT_NE(dll, nullptr) << PluginDll();
    const auto* record = reinterpret_cast<const SKSE::PluginVersionData*>(::GetProcAddress(dll, "SKSEPlugin_Version"));
    ASSERT_NE(record, nullptr);
    EXPECT_NE(::GetProcAddress(dll, "SKSEPlugin_Load"), nullptr);
    EXPECT_EQ(record->dataVersion, 1u);
    EXPECT_EQ(record->pluginVersion, 1u);
    EXPECT_STREQ(record->name, "LorvaneAE");
    EXPECT_GT(std::strlen(record->author), 0u);
    // No support address is published: the field is all zero.
    for (std::size_t i = 0; i < sizeof(record->supportEmail); ++i)
        ASSERT_EQ(record->supportEmail[i], 0) << i;
    EXPECT_EQ(record->versionIndependenceEx, 0u);
    EXPECT_EQ(record->versionIndependence, 2u);
    EXPECT_EQ(record->compatibleVersions[0], 0x01061610u);
    for (int i = 1; i < 16; ++i)
        EXPECT_EQ(record->compatibleVersions[i], 0u);
    EXPECT_EQ(record->seVersionRequired, 0u);
    // Zero padding after the name.
    for (std::size_t i = std::strlen(record->name); i < sizeof(record->name); ++i)
        ASSERT_EQ(record->name[i], 0);
    ::FreeLibrary(dll);
}

// Reads the import table from the mapped image, so a dependency is found by name even on a machine
// where it happens to be installed.
TEST(PluginDllTest, ImportsOnlySystemLibraries)
{
    HMODULE dll = ::LoadLibraryExA(PluginDll().c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    ASSERT_NE(dll, nullptr);
    // The module handle is the address the image is mapped at, and sections lie at their virtual
    // addresses, so every relative address below is simply added to this base.
    auto* base = reinterpret_cast<const std::uint8_t*>(dll);
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    const auto& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    // A zero address means there is no import directory, and the loop below would then read the
    // DOS header as descriptors.
    ASSERT_NE(dir.VirtualAddress, 0u);
    const char* allowed[] = {"KERNEL32.dll", "USER32.dll", "SHELL32.dll", "VERSION.dll", "msvcrt.dll", "ADVAPI32.dll",
                             "GDI32.dll",    "IMM32.dll",  "dwmapi.dll",  "ole32.dll",   "COMCTL32.dll"};
    // The table has no count. It ends with an all-zero descriptor, so a zero Name stops the walk.
    for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name; ++d)
    {
        const char* name = reinterpret_cast<const char*>(base + d->Name);
        bool ok = false;
        // The comparison ignores case, since import names are not spelled with the same capitals
        // by every linker.
        for (const char* a : allowed)
            ok = ok || ::lstrcmpiA(a, name) == 0;
        EXPECT_TRUE(ok) << name;
    }
    ::FreeLibrary(dll);
}

TEST(PluginLoadTest, StartsLogsAndUnloadsInOrder)
{
    Game game;
    // Message 1 installs the hooks and message 8 starts the editor thread. Message 99 comes last,
    // and the "done" expected after it shows that the host went on normally.
    const auto result = HostProcess::Run(StandIn(), PluginDll(), game.folder.Path(), {1, 8, 3, 99});
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_EQ(Events(result.output), "listener=SKSE handle=7\nload=1\nregistrations=1\nmessage=1\nmessage=8\n"
                                     "message=3\nmessage=99\ndone\n");
    // The editor thread's lines have to go before the comparison, because both the order and the
    // number of lines are checked exactly.
    const auto lines = WithoutEditorThread(LogLines());
    // The settings are loaded in the middle of the file system's own loading, so their lines are
    // nested between its two. Unloading runs the other way round: settings first, then the file
    // system. No line stands between the compatibility check and the unloading, so the messages
    // add none of their own beyond the editor thread's.
    const std::vector<std::string> expected = {
        std::string(Plugin::kDisplayName) + " v" + Plugin::kVersionText,
        "[T] FileSystem Loading...",
        "[T]   m_ApplicationPath:",
        "[T]   m_PluginPath:",
        "[T] ConfigSystem Loading...",
        "[T]   m_ConfigPath:",
        "[T]   m_ConfigName:",
        "[T]   m_ConfigFile:",
        "[T]   ReadSettings():",
        "[T] ConfigSystem Loaded.",
        "[T]   m_ApplicationName:",
        "[T]   m_ApplicationVersion:",
        "[T]   m_ApplicationBaseAddress:",
        "[T]   m_ApplicationImageSize:",
        "[T] FileSystem Loaded.",
        "[T] Checking for compatibility issues...",
        "[T] Finished checking for compatibility issues.",
        "[T] Lorvane AE Unloading...",
        "[T]   ConfigSystem Unloaded.",
        "[T]   FileSystem Unloaded.",
        "[T] Lorvane AE Unloaded.",
    };
    EXPECT_EQ(Heads(lines), expected);
    // The EXPECT above lets the test go on after a mismatch. This one stops it before the fixed
    // indexes below could run past the end.
    ASSERT_EQ(lines.size(), expected.size());
    EXPECT_EQ(lines[2], "[T]   m_ApplicationPath:\t\t" + game.folder.Path());
    EXPECT_EQ(lines[3], "[T]   m_PluginPath:\t\t\t" + game.plugins);
    EXPECT_EQ(lines[10], "[T]   m_ApplicationName:\t\tSkyrimSE.exe");
    EXPECT_EQ(lines[11], "[T]   m_ApplicationVersion:\t\t1.6.353.0");
    // The base address is up to the loader, so only a zero value, meaning it was never filled in,
    // is ruled out.
    EXPECT_NE(lines[12], "[T]   m_ApplicationBaseAddress:\t\t0x0000000000000000");
}

TEST(PluginLoadTest, MissingSettingsRefuseAfterRegisteringTheListener)
{
    // The LorvaneAE folder exists but holds no settings file, which limits the failure to the file
    // itself.
    Game game(false);
    const auto result = HostProcess::Run(StandIn(), PluginDll(), game.folder.Path(), {});
    EXPECT_EQ(result.exitCode, 0u);
    // The listener is registered before the settings are read, so a refused load still counts one
    // registration.
    EXPECT_TRUE(Contains(Events(result.output), "listener=SKSE handle=7\nload=0\nregistrations=1\n")) << result.output;
    const auto lines = LogLines();
    ASSERT_GE(lines.size(), 8u);
    // The failure takes the place that the m_ConfigFile line has in a successful start, at index
    // 7, after the same seven lines.
    EXPECT_EQ(lines[7], "[T] ConfigSystem Failed:\t\tm_ConfigFile not found, please make sure LorvaneAE.ini is "
                        "inside the correct folder.");
    EXPECT_EQ(lines[8], "[T] Lorvane AE Unloading...");
    EXPECT_EQ(lines.back(), "[T] Lorvane AE Unloaded.");
}

// The log's folder cannot be created (a plain file holds the name of one of
// its folders): the plug-in loads and plays without a log file.
TEST(PluginLoadTest, LogFolderThatCannotBeCreatedLeavesTheLoadGoingOn)
{
    // Two cuts at the last backslash go from the log file to its folder and then to that folder's
    // parent, which is the name the plain file will take.
    const std::string log = HostProcess::PluginLogPath();
    const std::string skse = log.substr(0, log.find_last_of('\\'));
    const std::string game = skse.substr(0, skse.find_last_of('\\'));  // ...\My Games\Skyrim Special Edition
    const std::string aside = game + ".aside";
    // Puts the folder back whatever happens below.
    struct Restore
    {
        std::string game, aside;
        bool moved = false;
        // Being a local object's destructor, this also runs when an ASSERT leaves the test early.
        // The plain file has to go first, because MoveFileA does not move onto an existing name.
        // If the folder was never moved, DeleteFileA fails on it and leaves it in place.
        ~Restore()
        {
            ::DeleteFileA(game.c_str());
            if (moved)
                ::MoveFileA(aside.c_str(), game.c_str());
        }
    } restore{game, aside};
    ::RemoveDirectoryA(aside.c_str());
    // MoveFileA also fails if the target exists, which is why an empty leftover is removed first.
    // RemoveDirectoryA does not touch a folder with contents, so an earlier copy of real files is
    // kept and the move fails instead.
    restore.moved = ::MoveFileA(game.c_str(), aside.c_str()) != FALSE;
    // A failed move is acceptable only if there was no such folder to begin with. If it is still
    // there, the plain file cannot take its name.
    ASSERT_TRUE(restore.moved || ::GetFileAttributesA(game.c_str()) == INVALID_FILE_ATTRIBUTES) << game;
    ASSERT_TRUE(TestSupport::WriteFile(game, "a file where a folder belongs"));

    Game played;
    const auto result = HostProcess::Run(StandIn(), PluginDll(), played.folder.Path(), {1, 8, 3});
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_TRUE(Contains(Events(result.output), "load=1\nregistrations=1\nmessage=1\nmessage=8\nmessage=3\ndone\n"))
        << result.output;
    // Started: message 1 installed the hooks.
    EXPECT_NE(SiteBytes(result.output, "after-message-1", "UpdateCameraSite"),
              SiteBytes(result.output, "before-load", "UpdateCameraSite"));
    // Invalid attributes mean that the path does not exist: the plug-in neither replaced the plain
    // file with a folder nor put the log elsewhere under that name.
    EXPECT_EQ(::GetFileAttributesA(skse.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(::GetFileAttributesA(log.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(PluginLoadTest, UnsupportedVersionIsRefusedWithTheHostsVersion)
{
    Game game;
    game.ini = Replace(game.ini, "ApplicationMaxVersion=1.6.353.0", "ApplicationMaxVersion=1.6.340.0");
    game.Write();
    const auto result = HostProcess::Run(StandIn(), PluginDll(), game.folder.Path(), {});
    EXPECT_TRUE(Contains(Events(result.output), "load=0\n")) << result.output;
    EXPECT_TRUE(Contains(Events(result.output), "registrations=1\n")) << result.output;
    const auto lines = LogLines();
    // The whole log is searched because the place of the line is not part of what is tested. Once
    // set, the flag stays set.
    bool refused = false;
    for (const auto& l : lines)
        refused = refused || l == "[T] FileSystem Failed:\t\t\tm_ApplicationVersion not supported: v1.6.353.0";
    EXPECT_TRUE(refused);
    for (const auto& l : lines)
        EXPECT_FALSE(Contains(l, "Checking for compatibility")) << "checks do not run after a refusal";
}

TEST(PluginLoadTest, NoMessagingInterfaceIsAFatalLine)
{
    Game game;
    ::SetEnvironmentVariableA("LORVANE_STANDIN_NO_MESSAGING", "1");
    // The variable is in place only around this call. Clearing it afterwards matters because later
    // tests share this process and need a host that offers messaging.
    const auto result = HostProcess::Run(StandIn(), PluginDll(), game.folder.Path(), {});
    ::SetEnvironmentVariableA("LORVANE_STANDIN_NO_MESSAGING", nullptr);
    // Without the interface there is nowhere to register a listener, so both the load result and
    // the registration count are 0.
    EXPECT_TRUE(Contains(Events(result.output), "load=0\nregistrations=0\n")) << result.output;
    const auto lines = LogLines();
    bool fatal = false;
    for (const auto& l : lines)
        fatal = fatal || l == "[FATAL ERROR] Failed to load SKSE messaging interface.";
    EXPECT_TRUE(fatal);
}

TEST(PluginLoadTest, SwapChainClashShowsTheBoxAndEndsWithMinusOne)
{
    Game game;
    game.AddPluginFile("SmoothCam.dll", HostProcess::SelfFolder() + "SmoothCam.dll");
    game.AddPluginFile("TarnelDetectionMeter.dll", HostProcess::SelfFolder() + "NoVersion.dll");
    const auto result = HostProcess::Run(StandIn(), PluginDll(), game.folder.Path(), {});
    // The exit code is unsigned, so -1 reads as 0xFFFFFFFF.
    EXPECT_EQ(result.exitCode, 0xFFFFFFFFu);
    EXPECT_EQ(result.boxCaption, "Skyrim Special Edition");
    EXPECT_EQ(result.boxText, "SwapChain Error Detected:\n\nYou are about to crash due to SwapChain issues.");
    EXPECT_EQ(Events(result.output), "") << "SKSEPlugin_Load never returned";
    const auto lines = LogLines();
    ASSERT_GE(lines.size(), 3u);
    // Both findings are logged in this order and nothing comes after them. The usual unloading
    // lines are absent because the process ends at the box.
    EXPECT_EQ(lines[lines.size() - 2],
              "[T]   SmoothCam v1.6.0.0 detected without ENBSeries/ReShade installed, menu disabled.");
    EXPECT_EQ(lines.back(),
              "[T]   TarnelDetectionMeter.dll vUNKNOWN detected without ReShade installed, menu disabled.");
}

TEST(PluginLoadTest, LoadPatchesFollowTheMenuMode)
{
    // Each mode gets its own folder and its own host run, so a patch from one mode cannot show up
    // in the next.
    for (int mode : {0, 1, 2})
    {
        SCOPED_TRACE(mode);
        Game game;
        // The shipped file says MenuMode=2, which the replacement depends on. In the round for
        // mode 2 the text stays as it was.
        game.ini = Replace(game.ini, "MenuMode=2", "MenuMode=" + std::to_string(mode));
        game.Write();
        const auto result = HostProcess::Run(StandIn(), PluginDll(), game.folder.Path(), {});
        ASSERT_TRUE(Contains(Events(result.output), "load=1\n")) << result.output;
        // LoadPatchSite1 is 123 bytes before its signature; byte 2 becomes 6.
        const std::string before1 = SiteBytes(result.output, "before-load", "LoadPatchSite1");
        const std::string after1 = SiteBytes(result.output, "after-load", "LoadPatchSite1");
        // A byte takes three characters, two digits and a space, except the last, which has no
        // space. The dump of 0x70 (112) bytes is therefore 3 * 112 - 1 = 335 characters long.
        ASSERT_EQ(before1.size(), 3u * 0x70 - 1);
        // Byte n starts at character 3n. Characters 0 to 5 are bytes 0 and 1, characters 6 and 7
        // are the patched byte 2, and everything from 8 on must be as before.
        EXPECT_EQ(after1.substr(0, 6), before1.substr(0, 6));
        EXPECT_EQ(after1.substr(6, 2), "06");
        EXPECT_EQ(after1.substr(8), before1.substr(8));
        // LoadPatchSite2 holds 41 B8 05 00 00 00: the immediate becomes 6 only in mode 2.
        EXPECT_EQ(SiteBytes(result.output, "before-load", "LoadPatchSite2").substr(0, 17), "41 B8 05 00 00 00");
        // Six bytes take 17 characters. The last four are a little-endian number, so changing 05
        // to 06 in the first of them turns 5 into 6.
        EXPECT_EQ(SiteBytes(result.output, "after-load", "LoadPatchSite2").substr(0, 17),
                  mode == 2 ? "41 B8 06 00 00 00" : "41 B8 05 00 00 00");
    }
}

TEST(PluginLoadTest, RefusedStartupTouchesNoGameCode)
{
    Game game;
    game.ini = Replace(game.ini, "ApplicationMinVersion=1.6.318.0", "ApplicationMinVersion=1.6.400.0");
    game.Write();
    const auto result = HostProcess::Run(StandIn(), PluginDll(), game.folder.Path(), {1, 8, 3});
    ASSERT_TRUE(Contains(Events(result.output), "load=0\n")) << result.output;
    // These two sites are patched during a successful load, so equal bytes before and after show
    // that the refusal came before any patching.
    EXPECT_EQ(SiteBytes(result.output, "after-load", "LoadPatchSite1"),
              SiteBytes(result.output, "before-load", "LoadPatchSite1"));
    EXPECT_EQ(SiteBytes(result.output, "after-load", "LoadPatchSite2"),
              SiteBytes(result.output, "before-load", "LoadPatchSite2"));
    // The messages still reach the listener, which installs nothing.
    EXPECT_TRUE(Contains(Events(result.output), "message=1\nmessage=8\nmessage=3\n")) << result.output;
    // These sites are among those that message 1 patches after a good load, as
    // MessageOnePatchesEverySite checks. Here the same message arrives after a refusal and has to
    // leave them alone.
    for (const char* site : {"UpdateCameraSite", "MainUpdateCallSite", "ControllerBufferSite", "GatedFn"})
        EXPECT_EQ(SiteBytes(result.output, "after-message-1", site), SiteBytes(result.output, "before-load", site))
            << site;
}

TEST(PluginLoadTest, MissingSignatureEndsTheGameWithTheFatalBox)
{
    Game game;
    // The settings are the shipped ones and fit the host's version, so the broken signature is the
    // only reason left for the failure.
    const auto result = HostProcess::Run(DamagedStandIn(), PluginDll(), game.folder.Path(), {});
    EXPECT_EQ(result.exitCode, 0xFFFFFFFFu);
    EXPECT_EQ(result.boxCaption, "Quorvel DLL Project");
    EXPECT_TRUE(Contains(result.boxText, "Signature with search_start=17c5e6 not found!")) << result.boxText;
    EXPECT_TRUE(Contains(result.boxText, "Module that caused this error: LorvaneAE.dll.")) << result.boxText;
    // The DLL never finished loading: no export was called, nothing was patched.
    EXPECT_EQ(Events(result.output), "") << result.output;
    // Events() drops the byte dumps, so the raw output is searched for them here.
    EXPECT_FALSE(Contains(result.output, "after-load")) << result.output;
}

TEST(PluginLoadTest, MessageOnePatchesEverySite)
{
    Game game;
    const auto result = HostProcess::Run(StandIn(), PluginDll(), game.folder.Path(), {1});
    ASSERT_TRUE(Contains(Events(result.output), "load=1\n")) << result.output;
    // Bytes as hex text: "FF 25 .. .. .. .. 90 90" with ".." for any byte.
    auto matches = [](const std::string& bytes, const std::string& shape) {
        // The shape is compared as a prefix: "FF 25 .. .. .. .. 90 90" fits "FF 25 10 20 30 40 90
        // 90 CC". Longer dumps are fine, while a shorter or empty one, as for a site that was not
        // reported, fails.
        if (bytes.size() < shape.size())
            return false;
        for (std::size_t i = 0; i < shape.size(); ++i)
            if (shape[i] != '.' && shape[i] != bytes[i])
                return false;
        return true;
    };
    struct Row
    {
        const char* site;
        const char* shape;  // at the site after message 1
    };
    // In x64 code E8 and E9 are a relative call and jump of five bytes, and FF 15 and FF 25 are a
    // call and jump through a pointer, six bytes long. The dots cover the displacement, which
    // depends on where things were loaded. A 90 pads out the replaced instruction, and bytes given
    // after that pin where the patch ends: in "FF 25 .. .. .. .. 90 0F 86" it takes seven bytes.
    const Row rows[] = {
        {"MainUpdateCallSite", "E8"},
        {"UpdateCameraSite", "FF 25 .. .. .. .. 90 90"},
        {"NodeUpdateCallSite", "E8"},
        {"VirtualCall468Site", "FF 15"},
        {"BothRootsCallSite", "E8"},
        {"VirtualCall388Site1", "FF 15"},
        {"ControllerBufferSite", "FF 25 .. .. .. .. 90 0F 86"},
        {"GatedFn", "E9"},
        {"VirtualCall388Site2", "E8 .. .. .. .. 90 84 C0"},
        {"VirtualCall388Site3", "E8 .. .. .. .. 90 84 C0"},
        {"ModelReferenceEffect1Site", "E9"},
        {"ModelReferenceEffect2Site", "E9 .. .. .. .. 84 C0"},
        {"ShaderReferenceEffect1Site", "E9 .. .. .. .. 84 C0"},
        {"ShaderReferenceEffect2Site", "FF 25 .. .. .. .. 8B 86"},
        {"FlagHookFn1", "E9"},
        {"FlagHookFn2", "E9"},
    };
    for (const Row& row : rows)
    {
        const std::string before = SiteBytes(result.output, "before-load", row.site);
        const std::string after = SiteBytes(result.output, "after-message-1", row.site);
        EXPECT_TRUE(matches(after, row.shape)) << row.site << ": " << after.substr(0, 30);
        // The shape alone is not enough, since a site that already held an E8 call would fit it
        // unpatched. The first 18 characters are six bytes, enough to include the displacement,
        // which must differ once the call is redirected.
        EXPECT_NE(after.substr(0, 18), before.substr(0, 18)) << row.site << " unchanged";
    }
    // Two no-operations at each of the three offsets, nothing else changed there.
    const struct
    {
        const char* site;
        // Counted in bytes from the start of the site, not in characters of the dump.
        std::size_t offset;
    } nops[] = {{"NopPatchSite1", 0x16}, {"NopPatchSite2", 0x5F}, {"NopPatchSite3", 0x66}};
    for (const auto& nop : nops)
    {
        const std::string before = SiteBytes(result.output, "before-load", nop.site);
        const std::string after = SiteBytes(result.output, "after-message-1", nop.site);
        // Offset 0x16 is byte 22, so its text starts at character 66, and two bytes with the space
        // between them take five characters.
        EXPECT_EQ(after.substr(3 * nop.offset, 5), "90 90") << nop.site;
        // Covers the bytes in front of the patch, so one written too early is noticed.
        EXPECT_EQ(after.substr(0, 3 * nop.offset), before.substr(0, 3 * nop.offset)) << nop.site;
    }
    // Nothing was refused.
    for (const auto& line : LogLines())
        EXPECT_FALSE(Contains(line, "not installed")) << line;
}
