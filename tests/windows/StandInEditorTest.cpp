// The in-game editor in the stand-in game, used as a player uses it: keys and
// mouse injected while the game plays, another application brought to the
// front, Ctrl+S and Escape; one session a mode (1: the overlay window, 2: the
// menu drawn in the game's own frames), read back from the trace (the
// editor's open flag as the game sees it, the pointer, the DirectInput
// reads, the field of view), the settings file and the plug-in's log.
//
// The session holds each key for a quarter of a second and each mouse
// button for 8 frames, at 60 frames a second: the editor polls its keys once a
// frame, and under Wine a key's asynchronous state can lag 50 ms behind in a
// thread that polls it; in mode 1 the overlay's loop runs at its own pace.
// Under a virtual display with no window manager, Wine's X11 driver waits
// two seconds for a hidden window to be withdrawn: the overlay's thread
// stands still that long after every close, so the session gives it the
// time before the next step.
#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "HostProcess.h"
#include "StandInPlay.h"
#include "TestSupport.h"
#include "config/ConfigSystem.h"
#include "config/FileSave.h"

namespace
{
    using namespace StandInTest;

    constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";   // fonts-dejavu-core
    constexpr int kHold = 15;    // frames a key is held
    constexpr int kClick = 8;    // frames between the pointer's arrival, the press and the release

    // A scenario written step by step, its segments named where a test
    // looks at them.
    struct Script
    {
        std::string text;
        int segments = 0;
        std::map<std::string, int> named;

        void Line(const std::string& line) { text += line + "\n"; }
        // The game's window at 1024x720 and 60 frames a second, played until
        // the editor is ready: it finds the game window two seconds after
        // message 8, and its menu is made at the first frame after that.
        void UntilTheEditorIsReady()
        {
            Line("window-size 1024 720");
            Line("frame-rate 60");
            Stand(5);
            Line("wait 3");
            Stand(20);
        }
        void Stand(int frames, const std::string& name = "")
        {
            Line("stand " + std::to_string(frames));
            if (!name.empty())
                named[name] = segments;
            ++segments;
        }
        // The keys pressed together, held, released.
        void Keys(const std::vector<std::string>& keys, const std::string& name)
        {
            for (const auto& k : keys)
                Line("key down " + k);
            Stand(kHold, name);
            for (auto k = keys.rbegin(); k != keys.rend(); ++k)
                Line("key up " + *k);
            Stand(kHold);
        }
        void Click(int x, int y)
        {
            Line("mouse to " + std::to_string(x) + " " + std::to_string(y));
            Stand(kClick);
            Line("mouse down left");
            Stand(kClick);
            Line("mouse up left");
            Stand(kClick);
        }
    };

    // The font in the system's fonts folder for the length of a test.
    struct SystemFont
    {
        std::string path;
        explicit SystemFont(const std::string& name)
        {
            char windows[MAX_PATH] = {};
            const UINT n = ::GetWindowsDirectoryA(windows, MAX_PATH);
            path = std::string(windows, n) + "\\Fonts\\" + name;
            ::CreateDirectoryA((std::string(windows, n) + "\\Fonts").c_str(), nullptr);
            copied = ::CopyFileA(kFont, path.c_str(), FALSE) != FALSE;
        }
        ~SystemFont() { ::DeleteFileA(path.c_str()); }
        bool copied = false;
    };

    struct Session
    {
        Played played;
        Script script;
        std::string before, after;   // the settings file as the game started and as it ended
        const Row* First(const std::string& name) const { return &played.rows.at(Of(name).first); }
        const Segment& Of(const std::string& name) const { return played.segments.at(script.named.at(name)); }
        // The rows of a named segment and of the `more` segments after it.
        std::vector<const Row*> Rows(const std::string& name, int more = 0) const
        {
            std::vector<const Row*> rows;
            const int at = script.named.at(name);
            for (int s = at; s <= at + more && s < static_cast<int>(played.segments.size()); ++s)
                for (std::size_t i = played.segments[s].first; i <= played.segments[s].last && i < played.rows.size();
                     ++i)
                    rows.push_back(&played.rows[i]);
            return rows;
        }
    };

    // A segment's rows but its last: the last frame is presented (and the
    // menu drawn into it, in mode 2) while the next step's input arrives.
    std::vector<const Row*> Settled(std::vector<const Row*> rows)
    {
        if (!rows.empty())
            rows.pop_back();
        return rows;
    }

    int Count(const std::vector<const Row*>& rows, const char* column, const std::string& value)
    {
        int n = 0;
        for (const Row* r : rows)
            n += r->Text(column) == value ? 1 : 0;
        return n;
    }
    int Sum(const std::vector<const Row*>& rows, const char* column)
    {
        int total = 0;
        for (const Row* r : rows)
            total += static_cast<int>(r->Num(column));
        return total;
    }

    // The whole session in one mode. Mode 2 also finds the font in the
    // settings folder's Fonts; both find it in the system's fonts folder.
    Session Play(int mode)
    {
        Session s;
        Script& k = s.script;
        // The overlay's thread stands two seconds still after a close (see above).
        const int settle = mode == 1 ? 160 : 30;
        k.Line("settings settings.ini");
        if (mode == 2)
            k.Line(std::string("font ") + kFont);
        k.UntilTheEditorIsReady();
        k.Keys({"INSERT"}, "menu key alone");
        k.Line("focus-other");
        k.Stand(kHold);
        k.Keys({"LSHIFT", "INSERT"}, "another window in front");
        k.Line("focus-game");
        k.Stand(kHold, "game in front");
        k.Keys({"LSHIFT", "INSERT"}, "opened");
        k.Line("mouse move 40 0");
        k.Stand(kHold, "mouse while open");
        // View > FOV, then the First Person slider dragged to the right
        // (the layout of scenarios/editor.txt: the panel at its first place,
        // DejaVu Sans at MenuFontSize 18).
        k.Click(73, 13);
        k.Click(70, 179);
        k.Line("mouse to 291 169");
        k.Stand(kClick, "before the drag");
        k.Line("mouse down left");
        k.Stand(kClick, "drag");
        k.Line("mouse to 297 169");
        k.Stand(kClick);
        k.Line("mouse to 303 169");
        k.Stand(kClick);
        k.Line("mouse up left");
        k.Stand(kHold, "after the drag");
        k.Keys({"LCTRL", "S"}, "save");
        // The First Person row's label under the pointer (its tooltip), a
        // right-click there, and its menu's Reset to Default.
        k.Line("mouse to 100 169");
        k.Stand(kClick, "over the label");
        k.Line("mouse down right");
        k.Stand(kClick);
        k.Line("mouse up right");
        k.Stand(kHold, "row menu");
        k.Click(140, 187);
        k.Stand(kHold, "after the reset");
        k.Line("key down ESCAPE");
        k.Stand(kHold, "escape");
        k.Line("key up ESCAPE");
        k.Stand(settle, "closed by escape");
        k.Line("mouse move 40 0");
        k.Stand(kHold, "mouse after");
        k.Keys({"LSHIFT", "INSERT"}, "opened again");
        k.Line("focus-other");
        k.Stand(settle, "switched away");
        k.Line("focus-game");
        k.Stand(kHold, "back");

        const std::string settings = "Data\\SKSE\\Plugins\\LorvaneAE\\LorvaneAE.ini";
        std::string game;
        SystemFont font("DejaVuSans.ttf");
        EXPECT_TRUE(font.copied) << "no " << kFont << " (fonts-dejavu-core)";
        s.played = StandInTest::Play(
            k.text, {}, "",
            [&](HANDLE process, DWORD) {
                // The folder goes with Play: the saved file is read here.
                ::WaitForSingleObject(process, 120000);
                s.after = ReadText(game + settings);
            },
            [&](const std::string& folder) {
                game = folder;
                std::string text = ReadText(folder + "settings.ini");
                for (const auto& [key, value] : {std::pair<std::string, std::string>{"MenuMode", std::to_string(mode)},
                                                 {"MenuFont", "DejaVuSans.ttf"}})
                {
                    const std::size_t at = text.find("\n" + key + "=");
                    ASSERT_NE(at, std::string::npos) << key;
                    const std::size_t end = text.find_first_of("\r\n", at + 1);
                    text.replace(at + 1, end - at - 1, key + "=" + value);
                }
                s.before = text;
                TestSupport::WriteFile(folder + "settings.ini", text);
            });
        return s;
    }

    void ExpectSession(const Session& s, int mode)
    {
        const Played& p = s.played;
        ASSERT_EQ(p.exitCode, 0u) << p.err;
        ASSERT_EQ(p.segments.size(), static_cast<std::size_t>(s.script.segments)) << p.err;
        const std::string open = "1", closed = "0";
        const std::string whileOpen = mode == 1 ? "plugin" : "game";   // the window in front

        // Opened by Left Shift + MenuKey only, and only with the game in front.
        EXPECT_EQ(Count(s.Rows("menu key alone", 1), "editor_open", open), 0);
        const auto other = s.Rows("another window in front", 1);
        EXPECT_EQ(Count(other, "editor_open", open), 0);
        EXPECT_EQ(Count(other, "front", "other"), static_cast<int>(other.size()));
        const auto opened = s.Rows("opened");
        EXPECT_EQ(Count(Settled(s.Rows("game in front")), "editor_open", open), 0);
        EXPECT_GT(Count(opened, "editor_open", open), 0) << "not opened by Left Shift + Insert";
        const auto openRows = s.Rows("opened", 1);
        EXPECT_EQ(openRows.back()->Text("front"), whileOpen);

        // Open: the pointer moves on the system, the game's DirectInput mouse
        // reads nothing (mode 2 blocks it; in mode 1 the game is not in front).
        const auto moved = s.Rows("mouse while open");
        EXPECT_GE(moved.back()->Num("cursor_x") - openRows.back()->Num("cursor_x"), 40.0f) << "the pointer did not move";
        EXPECT_EQ(Count(moved, "editor_open", open), static_cast<int>(moved.size()));
        EXPECT_EQ(Sum(moved, "mouse_dx"), 0);
        EXPECT_EQ(Sum(moved, "mouse_events"), 0);

        // The slider dragged in the editor moves the camera's field of view.
        const float before = s.First("before the drag")->Num("world_fov");
        EXPECT_FLOAT_EQ(before, 90.0f) << "the shipped fFOVFirstPerson";
        // The press sets the value under the pointer, each move another.
        float last = before;
        int steps = 0;
        for (const Row* r : s.Rows("drag", 2))
        {
            steps += r->Num("world_fov") != last ? 1 : 0;
            last = r->Num("world_fov");
        }
        EXPECT_GE(steps, 3) << "the field of view follows the pointer as it is dragged";
        const float dragged = s.Rows("after the drag").back()->Num("world_fov");
        EXPECT_GT(dragged, 105.0f);
        EXPECT_LT(dragged, 120.0f);

        // Ctrl+S: the file changes in the camera keys only, each line where it
        // was, the comments and the other sections as they were; the dragged
        // value is the one written.
        EXPECT_TRUE(p.Logged("[T]   Saved Settings")) << "no save";
        const auto was = Lines(s.before), is = Lines(s.after);
        ASSERT_EQ(was.size(), is.size()) << s.after;
        std::map<std::string, bool> cameraKeys;
        for (const SettingInfo& info : kCameraSettings)
            cameraKeys[info.key] = true;
        int changed = 0;
        bool fovWritten = false;
        for (std::size_t i = 0; i < was.size(); ++i)
        {
            if (was[i] == is[i])
                continue;
            ++changed;
            const std::string key = was[i].substr(0, was[i].find('='));
            EXPECT_TRUE(cameraKeys.count(key)) << "line " << i + 1 << " changed: " << was[i] << " -> " << is[i];
            EXPECT_EQ(is[i].compare(0, key.size() + 1, key + "="), 0) << is[i];
            const float a = std::strtof(was[i].c_str() + key.size() + 1, nullptr);
            const float b = std::strtof(is[i].c_str() + key.size() + 1, nullptr);
            if (key == "fFOVFirstPerson")
            {
                fovWritten = true;
                EXPECT_NEAR(b, dragged, 0.01f);
            }
            else
                EXPECT_FLOAT_EQ(a, b) << "a value the session did not change: " << was[i] << " -> " << is[i];
        }
        EXPECT_TRUE(fovWritten) << "fFOVFirstPerson was not written";
        EXPECT_GT(changed, 0);

        // Reset to Default from the row's menu: the camera's field of view
        // back at the shipped 90 at once; the file keeps the saved value
        // (checked above: nothing saved it since).
        EXPECT_FLOAT_EQ(s.Rows("row menu").back()->Num("world_fov"), dragged) << "the menu only opened";
        EXPECT_FLOAT_EQ(s.Rows("after the reset").back()->Num("world_fov"), 90.0f) << "not reset";
        int saves = 0;
        for (const auto& line : p.log)
            saves += line == "[T]   Saved Settings" ? 1 : 0;
        EXPECT_EQ(saves, 1);

        // Escape closes, the game back in front; the mouse flows to the game again.
        const auto esc = s.Rows("escape", 1);
        EXPECT_EQ(esc.back()->Text("editor_open"), closed);
        EXPECT_EQ(esc.back()->Text("front"), "game");
        const auto after = s.Rows("mouse after");
        EXPECT_GE(Sum(after, "mouse_dx"), 40) << "the game's mouse after the editor closed";
        EXPECT_EQ(Count(Settled(after), "editor_open", open), 0);

        // Opened again, then another application comes to the front: closed,
        // and that application stays in front.
        EXPECT_GT(Count(s.Rows("opened again", 1), "editor_open", open), 0);
        const auto away = s.Rows("switched away");
        EXPECT_EQ(away.back()->Text("editor_open"), closed);
        EXPECT_EQ(Count(away, "front", "other"), static_cast<int>(away.size()))
            << "the game window came back to the front by itself";
        EXPECT_EQ(s.Rows("back").back()->Text("editor_open"), closed);

        // The font: the settings folder's Fonts before the system's.
        char windows[MAX_PATH] = {};
        const UINT n = ::GetWindowsDirectoryA(windows, MAX_PATH);
        const std::string chosen =
            mode == 2 ? "[T]   customFont:\t\t\t" : "[T]   customFont:\t\t\t" + std::string(windows, n) + "\\Fonts\\";
        bool found = false;
        for (const auto& line : p.log)
            if (line.rfind("[T]   customFont:\t\t\t", 0) == 0)
            {
                found = true;
                if (mode == 2)
                    EXPECT_NE(line.find("\\Data\\SKSE\\Plugins\\LorvaneAE\\Fonts\\DejaVuSans.ttf"), std::string::npos)
                        << line;
                else
                    EXPECT_EQ(line, chosen + "DejaVuSans.ttf");
            }
        EXPECT_TRUE(found) << "no customFont line";
        EXPECT_TRUE(p.Logged("[T]   fontSize:\t\t\t\t18.0"));

        // The teardown at exit, in this order, last in the log.
        const std::vector<std::string> teardown = {
            "[T] Lorvane AE Unloading...",    "[T]   DInputSystem Unloaded.", "[T]   D3D11System Unloaded.",
            "[T]   WindowSystem Unloaded.",   "[T]   UIMenu Unloaded.",      "[T]   ConfigSystem Unloaded.",
            "[T]   FileSystem Unloaded.",     "[T] Lorvane AE Unloaded.",
        };
        ASSERT_GE(p.log.size(), teardown.size());
        EXPECT_EQ(std::vector<std::string>(p.log.end() - static_cast<long>(teardown.size()), p.log.end()), teardown);
    }
}

TEST(StandInEditorTest, OverlayWindowSession)
{
    const Session s = Play(1);
    ExpectSession(s, 1);
}

TEST(StandInEditorTest, PresentHookSession)
{
    const Session s = Play(2);
    ExpectSession(s, 2);
}

// MenuFontSize past the ceiling or not a number, with the library's own font
// and with a font file (MenuFontSize is read once at start: one game each).
// The game presents every frame to the end, the editor opens and closes, and
// the mouse reaches the game again after Escape.
TEST(StandInEditorTest, FontSizesPastTheCeilingOrNotANumberKeepTheGameGoing)
{
    struct Case
    {
        const char* size;
        bool fontFile;
        const char* sizeLine;  // MenuStyle's line for the size
    };
    const Case cases[] = {
        {"700", false, "[T]   MenuFontSize:\t\t\t700.0 is above 400.0, 400.0 used"},
        {"5000", false, "[T]   MenuFontSize:\t\t\t5000.0 is above 400.0, 400.0 used"},
        {"nan", false, "[T]   MenuFontSize:\t\t\tnan is not a size, 18.0 used"},
        {"700", true, "[T]   MenuFontSize:\t\t\t700.0 is above 400.0, 400.0 used"},
        {"5000", true, "[T]   MenuFontSize:\t\t\t5000.0 is above 400.0, 400.0 used"},
        {"nan", true, "[T]   MenuFontSize:\t\t\tnan is not a size, 18.0 used"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.size) + (c.fontFile ? " with a font file" : " with the built-in font"));
        Script k;
        k.Line("settings settings.ini");
        if (c.fontFile)
            k.Line(std::string("font ") + kFont);
        k.Line("set MenuMode 2");
        k.Line("set HookInput 1");
        k.Line(std::string("set MenuFont ") + (c.fontFile ? "DejaVuSans.ttf" : "NoSuchFont.ttf"));
        k.Line(std::string("set MenuFontSize ") + c.size);
        k.UntilTheEditorIsReady();
        k.Keys({"LSHIFT", "INSERT"}, "opened");
        k.Line("key down ESCAPE");
        k.Stand(kHold, "escape");
        k.Line("key up ESCAPE");
        k.Stand(30);
        k.Line("mouse move 40 0");
        k.Stand(kHold, "mouse after");
        Session s;
        s.script = k;
        s.played = StandInTest::Play(k.text);
        const Played& p = s.played;
        ASSERT_EQ(p.exitCode, 0u) << p.err;
        ASSERT_EQ(p.segments.size(), static_cast<std::size_t>(k.segments)) << p.err;
        EXPECT_EQ(p.ReportValue("present-count"), std::to_string(p.rows.size())) << "every frame presented";
        EXPECT_EQ(p.ReportValue("present-errors"), "0");
        EXPECT_TRUE(p.Logged(c.sizeLine));
        EXPECT_TRUE(p.Logged("[T] UIMenu Loaded."));
        EXPECT_EQ(p.Logged("[T]   fontSize:\t\t\t\t" + std::string(std::strcmp(c.size, "nan") ? "400.0" : "18.0")),
                  c.fontFile);
        EXPECT_GT(Count(s.Rows("opened", 1), "editor_open", "1"), 0) << "not opened by Left Shift + Insert";
        EXPECT_EQ(s.Rows("escape", 1).back()->Text("editor_open"), "0");
        EXPECT_GE(Sum(s.Rows("mouse after"), "mouse_dx"), 40) << "the game's mouse after the editor closed";
    }
}

// The game's window thread resizes the buffers itself while the editor opens,
// saves and closes (mode 2): on every frame of each key's hold, that thread
// asks the render thread to let go of the buffer, waits for it while it pumps
// its messages, and calls ResizeBuffers while the frame's present (and the
// editor's frame in it) is under way. Another program holds the settings'
// save lock all along, so the save waits its five seconds for it and fails:
// on a thread of its own, so that no present and no resize waits for it.
// Every frame is presented, every resize done, the mouse the game's again.
TEST(StandInEditorTest, ResizesFromTheWindowThreadWhileTheEditorOpensSavesAndCloses)
{
    Script k;
    k.Line("settings settings.ini");
    k.Line("set MenuMode 2");
    k.Line("set HookInput 1");
    k.UntilTheEditorIsReady();
    int resizes = 0;
    const auto resizing = [&](const std::string& name) {
        for (int i = 0; i < kHold; ++i)
        {
            k.Line(i % 2 ? "resize-from-window 1024 720" : "resize-from-window 1000 700");
            ++resizes;
            k.Stand(1, i == 0 ? name : "");
        }
    };
    k.Line("key down LSHIFT");
    k.Line("key down INSERT");
    resizing("opening");
    k.Line("key up INSERT");
    k.Line("key up LSHIFT");
    k.Stand(kHold, "opened");
    k.Line("key down LCTRL");
    k.Line("key down S");
    resizing("saving");
    k.Line("key up S");
    k.Line("key up LCTRL");
    k.Stand(kHold);
    k.Line("key down ESCAPE");
    resizing("closing");
    k.Line("key up ESCAPE");
    k.Stand(30, "closed");
    k.Line("mouse move 40 0");
    k.Stand(kHold, "mouse after");
    k.Stand(330); // the save's wait for the lock ends
    Session s;
    s.script = k;
    Platform::FileLock other;
    s.played = StandInTest::Play(k.text, {}, "", {}, [&](const std::string& game) {
        // The save's lock is on the settings file itself once it exists: the
        // file is made first (the stand-in then writes the scenario's
        // settings into it in place), so that the lock is the one the save
        // asks for.
        const std::string settings = game + "Data\\SKSE\\Plugins\\LorvaneAE\\LorvaneAE.ini";
        ASSERT_TRUE(TestSupport::WriteFile(settings, TestSupport::ReadFile(game + "settings.ini")));
        ASSERT_EQ(LockForSave(other, settings, 0), Platform::FileLock::Result::Locked);
    });
    other.Unlock();
    const Played& p = s.played;
    ASSERT_EQ(p.exitCode, 0u) << p.err;
    ASSERT_EQ(p.segments.size(), static_cast<std::size_t>(k.segments)) << p.err;
    EXPECT_EQ(p.ReportValue("present-count"), std::to_string(p.rows.size())) << "every frame presented";
    EXPECT_EQ(p.ReportValue("present-errors"), "0");
    EXPECT_EQ(p.ReportValue("window-thread-resizes"), std::to_string(resizes));
    EXPECT_EQ(p.ReportValue("resize-errors"), "0");
    EXPECT_EQ(p.ReportValue("resize-detoured"), p.ReportValue("resizes")) << "every resize through the hook";
    for (const std::string& line : p.log)
        EXPECT_EQ(line.rfind("[T] D3D11System Failure", 0), std::string::npos) << line;
    EXPECT_GT(Count(s.Rows("opening", kHold), "editor_open", "1"), 0) << "not opened by Left Shift + Insert";
    int failedSaves = 0;
    for (const std::string& line : p.log)
        failedSaves += line.rfind("[T] ConfigSystem Failed:\t\tSaveSettings() could not write ", 0) == 0;
    EXPECT_EQ(failedSaves, 1) << "the save did not wait for the lock";
    // No present (the editor's frame in it) and no resize waited for the save.
    EXPECT_LT(std::atof(p.ReportValue("present-longest-ms").c_str()), 1000) << p.ReportValue("present-longest-ms");
    EXPECT_LT(std::atof(p.ReportValue("resize-longest-ms").c_str()), 1000) << p.ReportValue("resize-longest-ms");
    EXPECT_EQ(s.Rows("closed").back()->Text("editor_open"), "0");
    EXPECT_GE(Sum(s.Rows("mouse after"), "mouse_dx"), 40) << "the game's mouse after the editor closed";
}

// The game makes its swap chain again (mode 2), with the editor closed and
// then with it open: the menu follows the new one (a line each time), is
// drawn into its frames, opens and closes, and the mouse is the game's again
// after Escape.
TEST(StandInEditorTest, ANewSwapChainIsFollowedWithTheEditorClosedAndOpen)
{
    Script k;
    k.Line("settings settings.ini");
    k.Line("set MenuMode 2");
    k.Line("set HookInput 1");
    k.UntilTheEditorIsReady();
    for (const std::string round : {"closed", "open"})
    {
        if (round == "closed")
        {
            k.Line("remake-swap-chain");
            k.Stand(20, "remade " + round);
            k.Keys({"LSHIFT", "INSERT"}, "opened " + round);
        }
        else
        {
            k.Keys({"LSHIFT", "INSERT"}, "opened " + round);
            k.Line("remake-swap-chain");
            k.Stand(20, "remade " + round);
        }
        k.Line("key down ESCAPE");
        k.Stand(kHold, "escape " + round);
        k.Line("key up ESCAPE");
        k.Stand(30);
        k.Line("mouse move 40 0");
        k.Stand(kHold, "mouse after " + round);
    }
    Session s;
    s.script = k;
    s.played = StandInTest::Play(k.text);
    const Played& p = s.played;
    ASSERT_EQ(p.exitCode, 0u) << p.err;
    ASSERT_EQ(p.segments.size(), static_cast<std::size_t>(k.segments)) << p.err;
    EXPECT_EQ(p.ReportValue("swap-chains"), "3");
    EXPECT_EQ(p.ReportValue("present-count"), std::to_string(p.rows.size())) << "every frame presented";
    EXPECT_EQ(p.ReportValue("present-errors"), "0");
    EXPECT_EQ(p.ReportValue("resize-errors"), "0");
    int followed = 0;
    for (const std::string& line : p.log)
        followed += line.rfind("[T]   DirectX SwapChain:\t\t0x", 0) == 0;
    EXPECT_EQ(followed, 2);
    for (const std::string round : {"closed", "open"})
    {
        SCOPED_TRACE(round);
        EXPECT_GT(Count(s.Rows("opened " + round, 1), "editor_open", "1"), 0) << "not opened by Left Shift + Insert";
        if (round == "open")
            EXPECT_EQ(Count(Settled(s.Rows("remade open")), "editor_open", "1"),
                      static_cast<int>(Settled(s.Rows("remade open")).size()))
                << "drawn into the new swap chain's frames";
        EXPECT_EQ(s.Rows("escape " + round, 1).back()->Text("editor_open"), "0");
        EXPECT_GE(Sum(s.Rows("mouse after " + round), "mouse_dx"), 40) << "the game's mouse after the editor closed";
    }
}
