// The editor's ground in a game of the test's own (EditorFixture.h): the
// window search, geometry and subclass, the overlay window, the present hook
// on the game's render thread, the input capture and the injector report.
// Every session runs in a child process of this program, so that each starts
// with fresh singletons and hooks and ends with the process's teardown; the
// child reports what it saw ("key=value" lines) and writes the log.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "EditorFixture.h"
#include "EditorSession.h"
#include "HostProcess.h"
#include "TestSupport.h"
#include "base/Log.h"
#include "config/ConfigSystem.h"
#include "editor/Menu.h"
#include "editor/MinimalMenu.h"
#include "editor/win/D3D11System.h"
#include "editor/win/DInputSystem.h"
#include "editor/win/WinSupport.h"
#include "editor/win/WindowSystem.h"
#include "plugin/FileSystem.h"
#include "plugin/Plugin.h"

namespace
{
    using EditorSession::Int;
    using EditorSession::Report;
    using EditorSession::Session;
    using EditorSession::Values;

    // This must spell out the suite and test name of the disabled test that follows this
    // namespace. Play passes it on to start the child, so renaming one without the other leaves
    // the sessions with no entry to run.
    constexpr const char* kChild = "EditorChild.DISABLED_Session";

    // ---- the child's side ---------------------------------------------------

    std::string RectText(const RECT& r)
    {
        // The four edges become one string, so that rectangles travel through the report and are
        // compared as text. A 640x480 client area with its corner at 10,20 gives "10,20,650,500".
        return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
               std::to_string(r.bottom);
    }

    // GetClientRect gives a rectangle whose corner is 0,0, so its right and bottom are the width
    // and height. Adding them to the corner that ClientToScreen maps gives the same coordinates
    // GetWindowRect uses, which lets the overlay be compared with the client area edge by edge.
    RECT ClientOnScreen(HWND window)
    {
        RECT r{};
        ::GetClientRect(window, &r);
        POINT corner{0, 0};
        ::ClientToScreen(window, &corner);
        return {corner.x, corner.y, corner.x + r.right, corner.y + r.bottom};
    }

    // What the game reads of its devices after a player's input, with the
    // editor's block on or off.
    void ReadInput(EditorFixture::Game& game, Report& report, const std::string& phase, bool blocked)
    {
        constexpr WORD kA = 0x1E;
        // The switch comes before the pumping and draining, so that the whole phase runs under one
        // setting. The keyboard's buffer is not drained here: the Left Shift events that follow
        // unblocking are counted at the end of the phase and would be lost.
        DInputSystem::Get().SetInputBlocked(blocked);
        game.PumpFor(100);
        DIDEVICEOBJECTDATA events[64];
        // The count goes in as the room in the array and comes back as the number of events read.
        // It therefore has to be set to 64 again before each later call.
        DWORD count = 64;
        game.Mouse()->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), events, &count, 0); // drain
        // The size has to match the data format of the device: 20 bytes are three LONG axes and
        // eight button bytes. Relative axes report the motion since the last read, so this read
        // also clears away movement from before the phase.
        std::uint8_t mouse[20] = {};
        game.Mouse()->GetDeviceState(sizeof mouse, mouse);

        EditorFixture::MoveMouse(30, 20);
        EditorFixture::PressMouseButton(true);
        EditorFixture::PressKey(kA, true);
        game.PumpFor(200);

        std::uint8_t state[20];
        // The buffer starts out non-zero on purpose. A call that reported success without writing
        // would leave 20 non-zero bytes, so a count of 0 shows that the state really was cleared
        // and not merely left untouched.
        std::memset(state, 0xCC, sizeof state);
        const HRESULT hrState = game.Mouse()->GetDeviceState(sizeof state, state);
        int nonZero = 0;
        for (std::uint8_t b : state)
            nonZero += b != 0;
        std::uint8_t keys[256] = {};
        const HRESULT hrKeys = game.Keyboard()->GetDeviceState(sizeof keys, keys);
        count = 64;
        const HRESULT hrData = game.Mouse()->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), events, &count, 0);
        report(phase + ".mouse-state-hr", hrState);
        report(phase + ".mouse-state-nonzero", nonZero);
        report(phase + ".keys-hr", hrKeys);
        // DirectInput sets the high bit of a key's byte while the key is down, and the byte's
        // index is the scan code. The state is read before the release below, so a passing
        // keyboard gives 1.
        report(phase + ".key-a", (keys[kA] & 0x80) ? 1 : 0);
        report(phase + ".mouse-data-hr", hrData);
        report(phase + ".mouse-data-count", count);

        // Button and key are let go before the phase ends. Otherwise the next phase would begin
        // with both held, and its own presses would be no change of state.
        EditorFixture::PressMouseButton(false);
        EditorFixture::PressKey(kA, false);
        game.PumpFor(100);
        // What the keyboard's buffer holds now: a Left Shift press and
        // release, after unblocking.
        count = 64;
        game.Keyboard()->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), events, &count, 0);
        int shiftDown = 0, shiftUp = 0;
        // In keyboard data dwOfs is the scan code, and bit 0x80 of dwData tells a press from a
        // release. The A key's events lie in the same buffer and are passed over. The conditional
        // picks which counter is raised, so one press and one release give 1 and 1.
        for (DWORD i = 0; i < count; ++i)
            if (events[i].dwOfs == DInputSystem::kLeftShiftScanCode)
                (events[i].dwData & 0x80 ? shiftDown : shiftUp) += 1;
        report(phase + ".shift-down", shiftDown);
        report(phase + ".shift-up", shiftUp);
    }

    // The hook step the session's detour layer refuses ("resize-enable"...).
    std::string g_Refuse;

    // Returns true to refuse a step. The target's address gives the first half of the name and the
    // step the second, so a session with "refuse=resize-enable" lets both creations and the
    // present hook's enabling through and stops at the last one. Targets other than these two
    // become "other", which no session here names.
    bool RefuseHook(void* target, Editor::HookStep step)
    {
        // The comparison works only if D3D11System has stored both target addresses before it asks
        // for a step. An address stored later would be taken for "other" and the refusal would not
        // happen.
        const D3D11System& d3d = D3D11System::Get();
        const std::string which = target == d3d.m_PresentTarget         ? "present"
                                  : target == d3d.m_ResizeBuffersTarget ? "resize"
                                                                        : "other";
        return g_Refuse == which + (step == Editor::HookStep::Create ? "-create" : "-enable");
    }

    // The game's window resized to 400x300 while it presents: its resizes,
    // failures and the buffer's width once 20 more frames came after one.
    void ResizeAndReport(EditorFixture::Game& game, Report& report)
    {
        game.ResizeClient(400, 300);
        const unsigned long before = game.Frames();
        // Both conditions are needed: a resize alone does not show that presenting went on, and
        // frames alone could come from the old size. If the five seconds run out, the values below
        // are written as they stand, so the parent sees the failure in the numbers.
        game.PumpUntil([&] { return game.Resizes() > 0 && game.Frames() > before + 20; }, 5000);
        report("resizes", game.Resizes());
        report("failed-resizes", game.FailedResizes());
        report("failed-presents", game.FailedPresents());
        report("buffer-width", game.BufferWidth());
    }

    // Plays one session. This thread acts as the game's window thread and the editor runs on a
    // second one, so waiting here is done by pumping messages, never by a plain wait on the
    // editor: the subclass is made by this thread when it handles the request. Settings come
    // first, then the editor thread, the window and devices, the steps of the session's kind, and
    // last the common teardown.
    void RunSession(const std::string& folder)
    {
        // File names are appended directly, so the folder must end with a separator. The same
        // string serves as the application path below.
        const Values session = EditorSession::ReadValues(folder + "session.txt");
        Report report(folder + "report.txt");
        Log::Open(folder + "editor.log");
        Log::SetPrintLevel(0);

        // The configuration is filled in by hand instead of being read from a settings file. It
        // has to be complete before the editor thread starts, because that thread reads the same
        // singleton.
        ConfigSystem& config = ConfigSystem::Get();
        config.WindowName = EditorFixture::kTitle;
        config.MenuMode = Int(session, "mode");
        config.MenuTimeout = Int(session, "timeout", 60);
        config.HookInput = Int(session, "hookInput");
        config.MenuKey = 0x2D;
        // The ground is tested against the menu that draws nothing and
        // counts what reaches it; the library's menu has tests of its own.
        Menu::SetMenuFactory(Menu::CreateMinimalMenu);
        FileSystem::Get().m_ApplicationPath = folder;
        if (session.count("refuse"))
        {
            // The name is stored before the callback is installed, and both come before the editor
            // thread exists. The string has no lock, so it must not change once hooks are being
            // made.
            g_Refuse = session.at("refuse");
            Editor::SetHookRefusal(RefuseHook);
        }

        EditorFixture::Game game;
        // A std::thread cannot be joined with a time limit, so the end of the editor is polled
        // through this flag while messages are pumped. It is set as the thread's last act, after
        // which join returns promptly.
        std::atomic<bool> editorDone{false};
        // Taken before the editor thread starts, so the reported time includes the thread's own
        // delay before it searches. The later subtraction is unsigned and stays right when the
        // tick count wraps round.
        const DWORD start = ::GetTickCount();
        std::thread editor([&] {
            Plugin::EditorThread(nullptr);
            editorDone = true;
        });
        const std::string kind = session.at("kind");
        // A session without a width gets -1 and no window at all. Zero is a real request: it makes
        // a window of no size, which one of the tests needs, so the check must stay at >= 0.
        const int width = Int(session, "width", -1);
        if (width >= 0)
        {
            ::Sleep(Int(session, "delay"));
            report("window", game.CreateGameWindow(width, Int(session, "height")) ? 1 : 0);
        }
        if (Int(session, "render"))
            report("renderer", game.StartRenderer() ? 1 : 0);
        if (Int(session, "input"))
            report("input", game.CreateInput() ? 1 : 0);

        WindowSystem& windows = WindowSystem::Get();
        if (kind == "plain")
        {
            report("editor-ended", game.PumpUntil([&] { return editorDone.load(); }, 15000) ? 1 : 0);
            report("editor-ms", ::GetTickCount() - start);
            // No window means that none was asked for or that making it failed, and then
            // "subclassed" is left out of the report.
            if (game.Window())
            {
                // The editor may have ended while its request is still in this thread's queue.
                // Without this short pumping the flag could be read before the window was
                // subclassed.
                game.PumpFor(100);
                report("subclassed", windows.m_Subclassed.load() ? 1 : 0);
            }
        }
        else if (kind == "overlay")
        {
            // The menu, and the subclass the game's thread makes when it
            // takes the request from its queue.
            const bool ready = game.PumpUntil(
                [&] { return windows.m_pMenu.load() != nullptr && windows.m_Subclassed.load(); }, 10000);
            report("menu", ready ? 1 : 0);
            HWND overlay = windows.m_OverlayWindow;
            RECT r{};
            ::GetWindowRect(overlay, &r);
            report("overlay", RectText(r));
            report("client", RectText(ClientOnScreen(game.Window())));
            char title[64] = {}, cls[64] = {};
            ::GetWindowTextA(overlay, title, sizeof title);
            ::GetClassNameA(overlay, cls, sizeof cls);
            report("overlay-title", title);
            report("overlay-class", cls);
            // WS_EX_LAYERED is part of the mask although the test does not expect it. Were it left
            // out, an overlay that had become layered would still compare equal to the other three
            // styles.
            report("overlay-exstyle", ::GetWindowLongA(overlay, GWL_EXSTYLE) &
                                          (WS_EX_NOACTIVATE | WS_EX_TRANSPARENT | WS_EX_TOPMOST | WS_EX_LAYERED));
            // The loop's pace against the display's rate as the system gives it.
            DEVMODEA mode{};
            // EnumDisplaySettings needs the structure's size filled in beforehand. When the call
            // fails, 0 is reported and the parent falls back to 60.
            mode.dmSize = sizeof(mode);
            report("display-frequency",
                   ::EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode) ? mode.dmDisplayFrequency : 0);
            report("overlay-rate", windows.m_OverlayRefreshRate.load());
            // The cast gives null when there is no menu or it is of another type. The pace is then
            // not reported, and the test fails on the missing value instead of the child crashing.
            if (auto* menu = dynamic_cast<Menu::MinimalMenu*>(windows.m_pMenu.load().get()))
            {
                const unsigned long frames = menu->Frames();
                const DWORD paceStart = ::GetTickCount();
                game.PumpFor(2000);
                // The frames are divided by the time that really passed, since pumping can overrun
                // its two seconds. For example 120 frames in 2000 ms give 60.0, and the 1000.0
                // keeps the division in floating point.
                report("overlay-fps", (menu->Frames() - frames) * 1000.0 / (::GetTickCount() - paceStart));
            }
            game.ResizeClient(500, 300);
            game.PumpUntil([&] {
                RECT now{};
                ::GetWindowRect(overlay, &now);
                // Both rectangles are read anew on each round, because the overlay follows at its
                // own pace. They are read once more after the wait, so a timeout shows up as two
                // different texts in the report.
                return RectText(now) == RectText(ClientOnScreen(game.Window()));
            }, 5000);
            ::GetWindowRect(overlay, &r);
            report("resized-overlay", RectText(r));
            report("resized-client", RectText(ClientOnScreen(game.Window())));
            // In this mode the editor thread stays in its drawing loop for as long as the game has
            // its window. The window has to go first, or the wait on the next line would only run
            // out.
            game.DestroyGameWindow();
            report("editor-ended", game.PumpUntil([&] { return editorDone.load(); }, 5000) ? 1 : 0);
        }
        else if (kind == "internal")
        {
            // The menu, and the subclass the game's thread makes when it
            // takes the request from its queue.
            const bool ready = game.PumpUntil(
                [&] { return windows.m_pMenu.load() != nullptr && windows.m_Subclassed.load(); }, 10000);
            report("menu", ready ? 1 : 0);
            // Here the window is still alive, unlike in the overlay session: the editor thread has
            // to end on its own once the menu exists, and the render thread carries the drawing
            // from then on.
            report("editor-ended", game.PumpUntil([&] { return editorDone.load(); }, 2000) ? 1 : 0);
            D3D11System& d3d = D3D11System::Get();
            // The two counters are read one after the other while the render thread runs on, here
            // and again after the flood. A present may fall between the readings, which is why the
            // parent allows a difference of one.
            const unsigned long frames = game.Frames(), hooked = d3d.m_HookedPresents;
            // Messages for the subclass (and so the menu) while frames go on.
            const DWORD floodStart = ::GetTickCount();
            while (::GetTickCount() - floodStart < 1000)
            {
                // Posted moves go through the queue, while WM_NULL is sent and so reaches the
                // window procedure at once on this thread. Both ways into the subclass are used in
                // each round, and Pump then empties the queue before the next 50.
                for (int i = 0; i < 50; ++i)
                    ::PostMessageA(game.Window(), WM_MOUSEMOVE, 0, MAKELPARAM(i, i));
                ::SendMessageA(game.Window(), WM_NULL, 0, 0);
                game.Pump();
            }
            report("frames", game.Frames() - frames);
            report("hooked", d3d.m_HookedPresents - hooked);
            // Two separate facts are reported, since the hook must run on the renderer's thread
            // and not on the one that pumps messages. A single comparison would say nothing if
            // both threads were the same.
            report("present-thread-is-render-thread", d3d.m_PresentThread == game.RenderThreadId() ? 1 : 0);
            report("present-thread-is-window-thread", d3d.m_PresentThread == ::GetCurrentThreadId() ? 1 : 0);
            if (auto* menu = dynamic_cast<Menu::MinimalMenu*>(windows.m_pMenu.load().get()))
            {
                report("menu-frames", menu->Frames());
                report("menu-messages", menu->Messages());
                report("menu-window-is-game", menu->Window() == game.Window() ? 1 : 0);
            }
            // A result of 0 alone proves little, because a game that handled the message could
            // return 0 as well. The game's own count on the next line shows whether the message
            // got past the subclass.
            report("keymenu-result", ::SendMessageA(game.Window(), WM_SYSCOMMAND, SC_KEYMENU, 0));
            report("keymenu-reached-game", EditorFixture::Game::KeyMenus());
            ResizeAndReport(game, report);
            // The render thread uses the view and replaces it on a resize. It has to stand still
            // before this thread looks into the view.
            game.StopRenderer();
            if (d3d.m_pRenderTargetView)
            {
                // GetResource adds a reference, which is given back as soon as the description is
                // copied. A swap chain's back buffer is a 2D texture, so the downcast holds, and
                // the width shows whether the view belongs to the resized buffer.
                ID3D11Resource* resource = nullptr;
                d3d.m_pRenderTargetView->GetResource(&resource);
                D3D11_TEXTURE2D_DESC desc{};
                static_cast<ID3D11Texture2D*>(resource)->GetDesc(&desc);
                resource->Release();
                report("view-width", desc.Width);
            }
            game.DestroyGameWindow();
        }
        else if (kind == "refused")
        {
            // A half-made install: the editor thread ends without a menu, and
            // the game presents and resizes as if there were no editor.
            report("editor-ended", game.PumpUntil([&] { return editorDone.load(); }, 15000) ? 1 : 0);
            D3D11System& d3d = D3D11System::Get();
            // The editor thread has already been waited for, so the set of live hooks no longer
            // changes. What the counters gain over the next second shows which presents still pass
            // through a hook.
            const unsigned long frames = game.Frames(), hooked = d3d.m_HookedPresents;
            game.PumpFor(1000);
            report("frames", game.Frames() - frames);
            report("hooked", d3d.m_HookedPresents - hooked);
            report("menu-ready", d3d.m_MenuReady.load() ? 1 : 0);
            report("menu", windows.m_pMenu.load() != nullptr ? 1 : 0);
            ResizeAndReport(game, report);
            // The renderer stops before the window is destroyed, so that no present is made to a
            // window that is gone.
            game.StopRenderer();
            game.DestroyGameWindow();
        }
        else if (kind == "input")
        {
            report("editor-ended", game.PumpUntil([&] { return editorDone.load(); }, 15000) ? 1 : 0);
            if (game.Mouse() && game.Keyboard())
            {
                // The blocked phase must come first: it is the change from blocked to unblocked
                // that yields the Left Shift press and release counted in the second phase. It
                // also empties the keyboard's buffer at its end, so those events stand alone.
                ReadInput(game, report, "blocked", true);
                ReadInput(game, report, "unblocked", false);
            }
            DInputSystem& input = DInputSystem::Get();
            report("state-hook", input.m_GetDeviceStateTrampoline.load() ? 1 : 0);
            report("data-hook", input.m_GetDeviceDataTrampoline.load() ? 1 : 0);
        }
        else if (kind == "modules")
        {
            // This waits for the present hook and not for the editor's end, because by then the
            // Direct3D libraries it needs are loaded. The session starts no renderer, so the game
            // itself does not draw.
            game.PumpUntil([&] { return D3D11System::Get().m_PresentTrampoline.load() != nullptr; }, 10000);
            report("d3d11", EditorFixture::LoadedModulePaths("d3d11.dll"));
            report("dxgi", EditorFixture::LoadedModulePaths("dxgi.dll"));
            game.DestroyGameWindow();
        }
        // Several branches have already destroyed the window, so DestroyGameWindow must accept
        // being called again. For the other kinds this is the step that lets an editor still tied
        // to the window come to its end.
        game.DestroyGameWindow();
        if (!game.PumpUntil([&] { return editorDone.load(); }, 5000))
        {
            report("editor-stuck", 1);
            // The editor thread holds references to locals of this function, so returning while it
            // runs is no option, and destroying a joinable std::thread would call terminate. It is
            // detached and the process ended from here. ExitProcess does not flush the C streams,
            // hence the flush before it.
            editor.detach();
            std::fflush(nullptr);
            ::ExitProcess(3);
        }
        editor.join();
        // Written last, after the join, so its presence tells the parent that the session ran to
        // its end and did not stop halfway.
        report("done", 1);
    }

    // ---- the parent's side --------------------------------------------------

    Session Play(const std::string& settings, const TestSupport::TempFolder& folder, std::string exe = "",
                 const char* dllOverrides = nullptr)
    {
        return EditorSession::Play(kChild, settings, folder, std::move(exe), dllOverrides);
    }

    Session Play(const std::string& settings)
    {
        // The folder object lives only for this call, so the caller works with what the Session
        // holds. A test that has to put files beside the child makes its own folder and uses the
        // longer form.
        TestSupport::TempFolder folder;
        return Play(settings, folder);
    }
}

// The child's entry: runs only when a test above starts this program for a
// session (gtest leaves disabled tests alone otherwise).
TEST(EditorChild, DISABLED_Session)
{
    // The variable is absent when someone runs disabled tests by hand. The assertion returns from
    // the test before a null pointer could be turned into a std::string.
    const char* folder = std::getenv(EditorSession::kFolderVariable);
    ASSERT_NE(folder, nullptr) << "run by the editor tests only";
    RunSession(folder);
}

TEST(EditorWindowTest, SearchWaitsForAWindowThatAppearsLater)
{
    // The editor thread starts the search a second after it starts; the
    // window appears three seconds after that.
    const Session s = Play("kind=plain\nmode=3\ntimeout=60\nwidth=640\nheight=480\ndelay=4000\n");
    EXPECT_EQ(s.At("done"), "1") << s.LogText();
    EXPECT_EQ(s.At("editor-ended"), "1");
    // The clock starts before the editor thread and the window comes after a sleep of 4000 ms, so
    // an earlier end would mean that the search gave up without it. The upper bound lies well
    // below the 60-second timeout.
    EXPECT_GE(std::atoi(s.At("editor-ms").c_str()), 4000);
    EXPECT_LT(std::atoi(s.At("editor-ms").c_str()), 9000);
    EXPECT_EQ(s.At("subclassed"), "1");
    const std::vector<std::string> expected = {
        "[T] WindowSystem Loading...",
        "[T]   m_pApplicationWindow.name:\tSkyrim Special Edition",
    };
    const auto lines = s.From("[T] WindowSystem Loading...");
    // This is an assertion and not an expectation, because the lines after it index up to 10.
    // Handle and position vary from run to run, so those lines are compared by their beginning
    // only.
    ASSERT_GE(lines.size(), 11u) << s.LogText();
    EXPECT_EQ(lines[0], expected[0]);
    EXPECT_EQ(lines[1], expected[1]);
    EXPECT_EQ(lines[2].rfind("[T]   m_pApplicationWindow.handle:\t0x", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3], "[T]   m_pApplicationWindow.width:\t640");
    EXPECT_EQ(lines[4], "[T]   m_pApplicationWindow.height:\t480");
    EXPECT_EQ(lines[5].rfind("[T]   m_pApplicationWindow.posX:\t", 0), 0u);
    EXPECT_EQ(lines[6].rfind("[T]   m_pApplicationWindow.posY:\t", 0), 0u);
    EXPECT_EQ(lines[7], "[T]   Skyrim Special Edition:\t\tSuccessfully subclassed main window");
    EXPECT_EQ(lines[8], "[T] WindowSystem Loaded.");
    EXPECT_EQ(lines[9], "[T] WindowSystem:\t\tno menu for mode 3, the editor thread ends");
    EXPECT_EQ(lines[10], "[T]   WindowSystem Unloaded.");
    EXPECT_FALSE(s.LoggedStart("[T] WindowSystem Failed")) << s.LogText();
}

// Each row ends the editor thread at a different point. A window without size and a menu mode of 0
// or below stop it before it has loaded, so no unload line may follow. Mode 3 loads fully, finds
// no menu to make and is torn down again.
TEST(EditorWindowTest, EndsTheEditorThreadWithOneLine)
{
    struct Case
    {
        const char* settings;
        const char* line;
        bool unloadLine; // loaded, so torn down with its line
    };
    const Case cases[] = {
        {"kind=plain\nmode=3\nwidth=0\nheight=0\n", "[T] WindowSystem Failed:\t\tWidth: 0 | Height: 0 is not valid",
         false},
        {"kind=plain\nmode=0\nwidth=320\nheight=200\n", "[T] WindowSystem not Loaded:\t\tMenu is disabled (0)", false},
        {"kind=plain\nmode=-1\nwidth=320\nheight=200\n", "[T] WindowSystem not Loaded:\t\tMenu is disabled (-1)", false},
        {"kind=plain\nmode=3\nwidth=320\nheight=200\n", "[T] WindowSystem:\t\tno menu for mode 3, the editor thread ends",
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.settings);
        const Session s = Play(c.settings);
        EXPECT_EQ(s.At("editor-ended"), "1");
        EXPECT_TRUE(s.Logged(c.line)) << s.LogText();
        // Compared for equality, so the line must be missing where the row says false just as it
        // must be there where it says true.
        EXPECT_EQ(s.Logged("[T]   WindowSystem Unloaded."), c.unloadLine) << s.LogText();
        EXPECT_FALSE(s.LoggedStart("[T] D3D11System")) << s.LogText();
    }
}

TEST(EditorWindowTest, NotFoundAfterOneSecondWithATimeoutOfOne)
{
    // No width is given, so the child never makes a window and the search has to run out.
    const Session s = Play("kind=plain\nmode=1\ntimeout=1\n");
    const int ms = std::atoi(s.At("editor-ms").c_str());
    // A second's settling at the thread's start, then the one second.
    EXPECT_GE(ms, 1900);
    EXPECT_LT(ms, 4000);
    EXPECT_EQ(s.log.back(), "[T] WindowSystem Failed:\t\tSkyrim Special Edition not found within 0 seconds");
}

TEST(EditorOverlayTest, CoversTheClientAreaAndFollowsIt)
{
    const Session s = Play("kind=overlay\nmode=1\nwidth=640\nheight=480\n");
    EXPECT_EQ(s.At("menu"), "1") << s.LogText();
    EXPECT_EQ(s.At("overlay"), s.At("client"));
    EXPECT_EQ(s.At("overlay-title"), "Lorvane AE");
    EXPECT_EQ(s.At("overlay-class"), "LorvaneAE");
    EXPECT_EQ(s.At("overlay-exstyle"), std::to_string(WS_EX_NOACTIVATE | WS_EX_TRANSPARENT | WS_EX_TOPMOST));
    EXPECT_EQ(s.At("resized-overlay"), s.At("resized-client")) << s.LogText();
    // Guards the comparison before it: if the resize had done nothing, overlay and client area
    // would still match each other.
    EXPECT_NE(s.At("resized-client"), s.At("client"));
    EXPECT_EQ(s.At("editor-ended"), "1") << "the loop ends with the game window";
    // One frame per refresh of the display at most (60 where it cannot be
    // read): the present does not wait for the display under Xvfb.
    const int frequency = std::atoi(s.At("display-frequency").c_str());
    // Windows reports 0 or 1 for a display's default rate, and neither is usable as a pace, so
    // both lead to 60, as does anything above 1000. A display of 144 Hz keeps its 144.
    const int rate = frequency > 1 && frequency <= 1000 ? frequency : 60;
    EXPECT_EQ(std::atoi(s.At("overlay-rate").c_str()), rate);
    const double fps = std::atof(s.At("overlay-fps").c_str());
    std::printf("overlay loop: %.1f frames a second, display %i Hz\n", fps, frequency);
    std::fflush(stdout);
    // At a rate of 60 this allows up to 64 frames a second, and the next line asks for at least
    // 30. The upper limit catches a loop that runs unpaced, the lower one a loop that stalls.
    EXPECT_LE(fps, rate * 1.05 + 1.0);
    EXPECT_GE(fps, rate * 0.5);
    EXPECT_TRUE(s.Logged("[T] D3D11System Loading...")) << s.LogText();
    EXPECT_TRUE(s.Logged("[T]   DeviceAndSwapChain:\t\tCreated"));
    EXPECT_TRUE(s.LoggedStart("[T]   DirectX WindowHandle:\t\t0x"));
    EXPECT_TRUE(s.Logged("[T]   Skyrim Special Edition:\t\tSuccessfully subclassed main window"));
    EXPECT_FALSE(s.LoggedStart("[T] WindowSystem Failure")) << s.LogText();
}

TEST(EditorInternalTest, PresentHookRunsOnTheRenderThreadAndFramesGoOn)
{
    const Session s = Play("kind=internal\nmode=2\nhookInput=1\nwidth=640\nheight=480\nrender=1\n");
    EXPECT_EQ(s.exitCode, 0u);
    EXPECT_EQ(s.At("renderer"), "1");
    EXPECT_EQ(s.At("menu"), "1") << s.LogText();
    EXPECT_EQ(s.At("editor-ended"), "1") << "the editor thread ends once it holds the menu";
    EXPECT_GT(std::atoi(s.At("frames").c_str()), 20);
    // Every frame went through the hook; one present may be under way at
    // either pair of readings.
    EXPECT_NEAR(std::atoi(s.At("hooked").c_str()), std::atoi(s.At("frames").c_str()), 1);
    EXPECT_EQ(s.At("present-thread-is-render-thread"), "1");
    EXPECT_EQ(s.At("present-thread-is-window-thread"), "0");
    EXPECT_GT(std::atoi(s.At("menu-frames").c_str()), 0);
    EXPECT_GT(std::atoi(s.At("menu-messages").c_str()), 0) << "the subclass hands messages to the menu";
    EXPECT_EQ(s.At("menu-window-is-game"), "1");
    EXPECT_EQ(s.At("keymenu-result"), "0");
    EXPECT_EQ(s.At("keymenu-reached-game"), "0") << "Alt opens no window menu";
    // A resize keeps presenting, and the view of the back buffer follows it.
    EXPECT_EQ(s.At("resizes"), "1");
    EXPECT_EQ(s.At("failed-resizes"), "0");
    EXPECT_EQ(s.At("failed-presents"), "0");
    EXPECT_EQ(s.At("buffer-width"), "400");
    EXPECT_EQ(s.At("view-width"), "400");

    // The first present's line may come in between: the hook is live before
    // its line is written.
    std::vector<std::string> lines;
    // The window handle's line is written from the render thread and can land anywhere among the
    // loader's lines. It is taken out here so that the rest can be checked by position, and looked
    // for on its own below.
    for (const auto& l : s.From("[T] D3D11System Loading..."))
        if (l.rfind("[T]   DirectX WindowHandle:", 0) != 0)
            lines.push_back(l);
    ASSERT_GE(lines.size(), 4u) << s.LogText();
    EXPECT_EQ(lines[1], "[T]   MH_CreateHook:\t\t\t[IDXGISwapChain] Present");
    EXPECT_EQ(lines[2], "[T]   MH_CreateHook:\t\t\t[IDXGISwapChain] ResizeBuffers");
    EXPECT_EQ(lines[3], "[T] D3D11System Loaded.");
    EXPECT_TRUE(s.LoggedStart("[T]   DirectX WindowHandle:\t\t0x"));
    EXPECT_FALSE(s.LoggedStart("[T] D3D11System Failure")) << s.LogText();
    // Teardown: the editor's subsystems in the reverse order of creation.
    ASSERT_GE(s.log.size(), 3u);
    const std::vector<std::string> last(s.log.end() - 3, s.log.end());
    EXPECT_EQ(last, (std::vector<std::string>{"[T]   DInputSystem Unloaded.", "[T]   D3D11System Unloaded.",
                                               "[T]   WindowSystem Unloaded."}))
        << s.LogText();
}

// Either hook refused at either step: no menu is made, the mode becomes 0,
// and a present hook that went live alone passes every present straight on.
TEST(EditorInternalTest, AHalfMadePresentHookLeavesTheFramesAlone)
{
    for (const char* refuse : {"present-create", "resize-create", "present-enable", "resize-enable"})
    {
        SCOPED_TRACE(refuse);
        // The refused step is the only thing that differs between the four sessions, so a
        // difference in their results comes from the point at which the install broke off.
        const Session s = Play(std::string("kind=refused\nmode=2\nhookInput=1\nwidth=640\nheight=480\nrender=1\n") +
                               "refuse=" + refuse + "\n");
        EXPECT_EQ(s.exitCode, 0u);
        EXPECT_EQ(s.At("editor-ended"), "1") << s.LogText();
        EXPECT_TRUE(s.Logged("[T] WindowSystem Failure:\t\tInternal menu creation")) << s.LogText();
        EXPECT_TRUE(s.Logged("[T] WindowSystem:\t\tno menu for mode 0, the editor thread ends")) << s.LogText();
        EXPECT_FALSE(s.Logged("[T] D3D11System Loaded.")) << s.LogText();
        EXPECT_FALSE(s.LoggedStart("[T]   DirectX WindowHandle:")) << "no present took the game's device";
        EXPECT_EQ(s.At("menu-ready"), "0");
        EXPECT_EQ(s.At("menu"), "0");
        EXPECT_GT(std::atoi(s.At("frames").c_str()), 20);
        // Only a present hook enabled before the resize hook was refused sees
        // the presents, and hands each on.
        const bool presentLive = std::string(refuse) == "resize-enable";
        // The count must be above zero for "resize-enable" and exactly zero for the other three,
        // where the present hook was never enabled.
        EXPECT_EQ(std::atoi(s.At("hooked").c_str()) > 0, presentLive) << s.At("hooked");
        EXPECT_EQ(s.At("resizes"), "1");
        EXPECT_EQ(s.At("failed-resizes"), "0");
        EXPECT_EQ(s.At("failed-presents"), "0");
        EXPECT_EQ(s.At("buffer-width"), "400");
    }
}

TEST(EditorInputTest, BlockedMouseReadsNothingWhileTheKeyboardPasses)
{
    struct Case
    {
        int hookInput;
        bool hooked;
    };
    for (const Case c : {Case{1, true}, Case{0, false}})
    {
        SCOPED_TRACE(c.hookInput);
        const Session s = Play("kind=input\nmode=3\nwidth=640\nheight=480\ninput=1\nhookInput=" +
                               std::to_string(c.hookInput) + "\n");
        // Without both devices the child skips its two phases and most of the values below would
        // be missing, so the round stops here.
        ASSERT_EQ(s.At("input"), "1") << "the game's devices";
        EXPECT_EQ(s.LoggedStart("[T] DInputSystem Loading..."), c.hooked) << s.LogText();
        EXPECT_EQ(s.Logged("[T]   MH_CreateHook:\t\t\t[IDirectInputDevice8] GetDeviceState"), c.hooked);
        EXPECT_EQ(s.Logged("[T]   MH_CreateHook:\t\t\t[IDirectInputDevice8] GetDeviceData"), c.hooked);
        EXPECT_EQ(s.Logged("[T] DInputSystem Loaded."), c.hooked);
        EXPECT_EQ(s.At("state-hook"), c.hooked ? "1" : "0");
        EXPECT_EQ(s.At("data-hook"), c.hooked ? "1" : "0");
        // Blocked: success, and (with the hooks) nothing from the mouse.
        EXPECT_EQ(s.At("blocked.mouse-state-hr"), "0");
        EXPECT_EQ(s.At("blocked.mouse-data-hr"), "0");
        // This holds both ways. With the hooks the count must be 0, and without them it must not
        // be, which shows that the simulated movement does reach the mouse and that the zero is
        // the hook's work.
        EXPECT_EQ(s.At("blocked.mouse-state-nonzero") == "0", c.hooked) << s.At("blocked.mouse-state-nonzero");
        EXPECT_EQ(s.At("blocked.mouse-data-count") == "0", c.hooked) << s.At("blocked.mouse-data-count");
        EXPECT_EQ(s.At("blocked.keys-hr"), "0");
        EXPECT_EQ(s.At("blocked.key-a"), "1") << "the keyboard's 256-byte state passes";
        // Unblocked: input flows, and Left Shift was pressed and released.
        EXPECT_EQ(s.At("unblocked.mouse-state-hr"), "0");
        EXPECT_NE(s.At("unblocked.mouse-state-nonzero"), "0");
        EXPECT_NE(s.At("unblocked.mouse-data-count"), "0");
        EXPECT_EQ(s.At("unblocked.key-a"), "1");
        // Expected without the hooks too: the Shift events come from unblocking itself and do not
        // depend on the detours.
        EXPECT_EQ(s.At("unblocked.shift-down"), "1");
        EXPECT_EQ(s.At("unblocked.shift-up"), "1");
    }
}

TEST(EditorDirtyLoaderTest, NamesTheInjectorAndUsesTheSystemLibrary)
{
    // The program is copied here because Windows looks for libraries in the folder of the
    // executable first. The libraries laid beside it therefore stand where an injector would sit
    // in a game's folder.
    TestSupport::TempFolder folder;
    const std::string exe = folder.Path() + "SkyrimSE.exe";
    ASSERT_TRUE(::CopyFileA(HostProcess::SelfPath().c_str(), exe.c_str(), FALSE));
    ASSERT_TRUE(::CopyFileA((HostProcess::SelfFolder() + "GraphicsInjector.dll").c_str(),
                            (folder.Path() + "d3d11.dll").c_str(), FALSE));
    ASSERT_TRUE(::CopyFileA((HostProcess::SelfFolder() + "NoVersion.dll").c_str(), (folder.Path() + "dxgi.dll").c_str(),
                            FALSE));
    // A name in the neutral table only, as the application information reads it.
    ASSERT_TRUE(::CopyFileA((HostProcess::SelfFolder() + "NeutralTableInjector.dll").c_str(),
                            (folder.Path() + "dinput8.dll").c_str(), FALSE));
    // The game folder's d3d11.dll would win over the built-in one for a load by name.
    const Session s = Play("kind=modules\nmode=2\nhookInput=1\nwidth=320\nheight=200\n", folder, exe, "d3d11=n,b");
    EXPECT_TRUE(s.Logged("[T]   Dirty Loader Found:\t\tGraphicsInjector v5.9.2.0 (d3d11.dll)")) << s.LogText();
    EXPECT_TRUE(s.Logged("[T]   Dirty Loader Found:\t\tNeutralInjector v4.1.0.0 (dinput8.dll)")) << s.LogText();
    EXPECT_FALSE(s.LoggedStart("[T]   Dirty Loader Found:\t\t") &&
                 s.LogText().find("(dxgi.dll)") != std::string::npos)
        << s.LogText();
    // The loaded paths come as one text with a bar between them, so a text without a bar means a
    // single d3d11.dll. The comparison below then shows that it is the system folder's and not the
    // one beside the program, ignoring case as Windows paths do.
    const std::string d3d11 = s.At("d3d11");
    EXPECT_EQ(d3d11.find('|'), std::string::npos) << "one d3d11.dll: " << d3d11;
    char system[MAX_PATH];
    const UINT n = ::GetSystemDirectoryA(system, MAX_PATH);
    EXPECT_EQ(::lstrcmpiA(d3d11.c_str(), (std::string(system, n) + "\\d3d11.dll").c_str()), 0) << d3d11;
    EXPECT_TRUE(s.Logged("[T]   MH_CreateHook:\t\t\t[IDXGISwapChain] Present")) << s.LogText();
}
