// The editor's ground in the stand-in game.
//
// Played with the packaged plug-in (StandInPlay.h): the window search, the
// overlay over the client area (mode 1), the present and resize hooks on the
// render thread while the window takes a flood of messages (mode 2), the
// input capture's hooks on the game's devices, and the lines that end the
// editor thread, read from the plug-in's log and the stand-in's trace and
// report.
//
// What the packaged plug-in gives no handle on (blocking the game's input,
// which only the menu will ask for, and failures forced inside the present
// hook and the overlay's creation) is played by sessions of this program
// that run the editor layer itself against the stand-in's own window, swap
// chain and devices (tools/standin/GameWindow.*), in child processes
// (EditorSession.h).
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <stb/stb_image.h>

#include "EditorSession.h"
#include "GameWindow.h"
#include "Scenario.h"
#include "StandInPlay.h"
#include "base/Log.h"
#include "config/ConfigSystem.h"
#include "editor/UISystem.h"
#include "editor/win/D3D11System.h"
#include "editor/win/DInputSystem.h"
#include "editor/win/WindowSystem.h"
#include "hook/Detour.h"
#include "plugin/FileSystem.h"
#include "plugin/Plugin.h"

namespace
{
    using EditorSession::Int;
    using EditorSession::Report;
    using EditorSession::Session;
    using EditorSession::Values;

    constexpr const char* kTitle = "Skyrim Special Edition";
    constexpr const char* kChild = "EditorGameChild.DISABLED_Session";
    constexpr const char* kFps = "--fps 60";
    constexpr const char* kLinger = "--linger 1000";

    struct Rgb
    {
        int r, g, b;
    };
    // The stand-in's clear colours of the situations the tests use.
    constexpr Rgb kStand{40, 70, 110};
    constexpr Rgb kSit{160, 120, 90};
    // What the test menu paints over the game's frame.
    constexpr Rgb kPaint{255, 0, 255};

    // A PNG's size and how many of its pixels are not `colour`.
    struct Picture
    {
        int width = 0, height = 0;
        int off = -1;   // -1: no picture
    };

    Picture Look(const std::string& png, Rgb colour)
    {
        Picture p;
        int n = 0;
        unsigned char* pixels = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(png.data()),
                                                      static_cast<int>(png.size()), &p.width, &p.height, &n, 4);
        if (!pixels)
            return p;
        const int want[3] = {colour.r, colour.g, colour.b};
        p.off = 0;
        for (int i = 0; i < p.width * p.height; ++i)
            for (int k = 0; k < 3; ++k)
                if (std::abs(pixels[i * 4 + k] - want[k]) > 1)
                {
                    ++p.off;
                    break;
                }
        stbi_image_free(pixels);
        return p;
    }

    std::string Size(const Picture& p) { return std::to_string(p.width) + "x" + std::to_string(p.height); }
    std::string Text(Rgb c) { return std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b); }

    // ---- sessions of the editor layer against the stand-in's window and devices ----

    void ToColour(Rgb c, float out[4])
    {
        out[0] = static_cast<float>(c.r) / 255.0f;
        out[1] = static_cast<float>(c.g) / 255.0f;
        out[2] = static_cast<float>(c.b) / 255.0f;
        out[3] = 1.0f;
    }

    // What the game's devices gave over some frames.
    struct InputSum
    {
        int dx = 0, dy = 0, wheel = 0;
        unsigned buttons = 0;   // every button seen held
        int mouseEvents = 0, keyEvents = 0;
        std::string keyLog;     // the keyboard's buffered events, in order
        std::string keysDown;   // the 256-byte state's keys on the last frame
        bool allDetoured = true;

        void Add(const StandIn::InputRead& r)
        {
            dx += r.mouseDx;
            dy += r.mouseDy;
            wheel += r.mouseWheel;
            buttons |= r.mouseButtons;
            mouseEvents += r.mouseEvents;
            keyEvents += r.keyEvents;
            if (!r.keyLog.empty())
                keyLog += (keyLog.empty() ? "" : "|") + r.keyLog;
            keysDown = r.keysDown;
            allDetoured = allDetoured && !r.detour.empty();
        }
        void To(Report& report, const std::string& phase) const
        {
            report(phase + ".dx", dx);
            report(phase + ".dy", dy);
            report(phase + ".wheel", wheel);
            report(phase + ".buttons", buttons);
            report(phase + ".mouse-events", mouseEvents);
            report(phase + ".key-events", keyEvents);
            report(phase + ".key-log", keyLog);
            report(phase + ".keys-down", keysDown);
            report(phase + ".detoured", allDetoured ? 1 : 0);
        }
    };

    // The most frames a session waits for input to arrive: five seconds.
    constexpr int kMostFrames = 300;

    // The game's frames, about 60 a second: the stand-in's frame start (its
    // window's messages, then its devices), then the present on its render
    // thread.
    class Frames
    {
    public:
        Frames(StandIn::GameWindow& window, std::string folder) : m_Window(window), m_Folder(std::move(folder)) {}

        // `count` frames; the last one is saved as `shot` (in the session's
        // folder) after its present when given.
        InputSum Play(int count, const std::string& shot = "")
        {
            InputSum sum;
            for (int i = 0; i < count; ++i)
                sum.Add(One(i + 1 == count ? shot : ""));
            return sum;
        }
        // `count` frames, then more until `done(sum)` holds (at most `most`
        // in all), then, with `shot`, one more saved after its present. What
        // the system's input queue delivers comes when it comes: on a busy
        // machine some frames later than on an idle one.
        template <typename F>
        InputSum PlayUntil(int count, F done, int most, const std::string& shot = "")
        {
            InputSum sum;
            for (int i = 0; i < most && (i < count || !done(sum)); ++i)
                sum.Add(One(""));
            if (!shot.empty())
                sum.Add(One(shot));
            return sum;
        }
        // Frames until `done()` or `ms` milliseconds; true when done.
        template <typename F>
        bool Until(F done, int ms)
        {
            const ULONGLONG start = ::GetTickCount64();
            while (!done())
            {
                if (::GetTickCount64() - start > static_cast<ULONGLONG>(ms))
                    return false;
                One("");
            }
            return true;
        }
        int Count() const { return m_Count; }

    private:
        StandIn::InputRead One(const std::string& shot)
        {
            StandIn::InputRead read;
            m_Window.BeginFrame(read);
            StandIn::PresentJob job;
            job.frame = m_Count++;
            ToColour(kStand, job.colour);
            if (!shot.empty())
                job.screenshot = m_Folder + shot;
            m_Window.Present(job);
            m_Window.Wait(0.016);
            return read;
        }

        StandIn::GameWindow& m_Window;
        std::string m_Folder;
        int m_Count = 0;
    };

    StandIn::Event Input(StandIn::Event::Kind kind, int x = 0, int y = 0, const char* key = nullptr)
    {
        StandIn::Event e;
        e.kind = kind;
        e.x = x;
        e.y = y;
        if (key)
            StandIn::FindKey(key, e.key);
        return e;
    }

    // A menu that paints the game's frames and fails the way a menu can:
    // an exception out of its message handler (on the first left-button
    // press), or out of a frame operation (after `paintedFrames` frames).
    class FailingMenu final : public Systems::UISystem
    {
    public:
        enum class Fails
        {
            InAMessage,
            InAFrame,
        };
        FailingMenu(Fails fails, int paintedFrames) : m_Fails(fails), m_PaintedFrames(paintedFrames) {}
        bool Load() override { return true; }
        std::intptr_t HandleMessage(void*, unsigned message, std::uintptr_t, std::intptr_t) override
        {
            ++m_Messages;
            if (m_Fails == Fails::InAMessage && message == WM_LBUTTONDOWN)
                throw std::runtime_error("the test menu's message failed");
            return 0;
        }
        void NewFrame() override { ++m_Frames; }
        void Update() override
        {
            if (m_Fails == Fails::InAFrame && m_Frames > m_PaintedFrames)
                throw std::runtime_error("the test menu's frame failed");
        }
        void Render() override
        {
            D3D11System& d3d = D3D11System::Get();
            float colour[4];
            ToColour(kPaint, colour);
            if (d3d.m_pContext && d3d.m_pRenderTargetView)
                d3d.m_pContext->ClearRenderTargetView(d3d.m_pRenderTargetView, colour);
        }
        int Frames() const { return m_Frames; }
        int Messages() const { return m_Messages; }

    private:
        const Fails m_Fails;
        const int m_PaintedFrames;
        std::atomic<int> m_Frames{0}, m_Messages{0};
    };

    // Overlay devices refused, as by a graphics adapter that cannot make a
    // second device: D3D11CreateDeviceAndSwapChain of the system's library
    // fails for a swap chain on a window of the overlay's class; the game's
    // own device is made as usual.
    using CreateFn = HRESULT(WINAPI*)(IDXGIAdapter*, D3D_DRIVER_TYPE, HMODULE, UINT, const D3D_FEATURE_LEVEL*, UINT,
                                      UINT, const DXGI_SWAP_CHAIN_DESC*, IDXGISwapChain**, ID3D11Device**,
                                      D3D_FEATURE_LEVEL*, ID3D11DeviceContext**);
    CreateFn g_RealCreate = nullptr;
    std::atomic<int> g_Refused{0};

    HRESULT WINAPI RefusingCreate(IDXGIAdapter* adapter, D3D_DRIVER_TYPE type, HMODULE software, UINT flags,
                                  const D3D_FEATURE_LEVEL* levels, UINT count, UINT sdk,
                                  const DXGI_SWAP_CHAIN_DESC* desc, IDXGISwapChain** swapChain, ID3D11Device** device,
                                  D3D_FEATURE_LEVEL* obtained, ID3D11DeviceContext** context)
    {
        char cls[64] = {};
        if (desc && desc->OutputWindow && ::GetClassNameA(desc->OutputWindow, cls, sizeof cls) &&
            std::string(cls) == "LorvaneAE")
        {
            ++g_Refused;
            return DXGI_ERROR_UNSUPPORTED;
        }
        return g_RealCreate(adapter, type, software, flags, levels, count, sdk, desc, swapChain, device, obtained,
                            context);
    }

    bool RefuseOverlayDevices()
    {
        char path[MAX_PATH];
        const UINT n = ::GetSystemDirectoryA(path, MAX_PATH);
        HMODULE d3d11 = n ? ::LoadLibraryA((std::string(path, n) + "\\d3d11.dll").c_str()) : nullptr;
        void* target = d3d11 ? reinterpret_cast<void*>(::GetProcAddress(d3d11, "D3D11CreateDeviceAndSwapChain")) : nullptr;
        void* original = nullptr;
        if (!target || Hook::Initialize() != Hook::Status::Ok ||
            Hook::Create(target, reinterpret_cast<void*>(&RefusingCreate), &original) != Hook::Status::Ok)
            return false;
        g_RealCreate = reinterpret_cast<CreateFn>(original);
        return Hook::Enable(target) == Hook::Status::Ok;
    }

    void RunSession(const std::string& folder)
    {
        const Values session = EditorSession::ReadValues(folder + "session.txt");
        Report report(folder + "report.txt");
        Log::Open(folder + "editor.log");
        Log::SetPrintLevel(0);

        ConfigSystem& config = ConfigSystem::Get();
        config.WindowName = kTitle;
        config.MenuMode = Int(session, "mode");
        config.MenuTimeout = 60;
        config.HookInput = Int(session, "hookInput");
        FileSystem::Get().m_ApplicationPath = folder;
        const std::string kind = session.at("kind");
        if (kind == "overlay-fails")
            report("refusing", RefuseOverlayDevices() ? 1 : 0);

        StandIn::GameWindow window;
        std::string error;
        if (!window.Open(640, 360, error))
        {
            report("window", error);
            return;
        }
        report("window", 1);
        std::atomic<bool> editorDone{false};
        std::thread editor([&] {
            Plugin::EditorThread(nullptr);
            editorDone = true;
        });
        Frames frames(window, folder);
        report("editor-ended", frames.Until([&] { return editorDone.load(); }, 15000) ? 1 : 0);

        if (kind == "capture")
        {
            // Blocked: what a player does reaches the devices, the game's
            // reads of them succeed, and the mouse and the buffers give nothing.
            DInputSystem& input = DInputSystem::Get();
            input.SetInputBlocked(true);
            frames.Play(5);
            using Kind = StandIn::Event::Kind;
            window.Inject(Input(Kind::MouseMove, 30, 20));
            window.Inject(Input(Kind::MouseDown, 0));
            window.Inject(Input(Kind::KeyDown, 0, 0, "A"));
            frames.Play(12).To(report, "blocked");
            window.Inject(Input(Kind::MouseUp, 0));
            window.Inject(Input(Kind::KeyUp, 0, 0, "A"));
            frames.Play(5);
            // Unblocked: Left Shift goes down and up, and input flows again.
            input.SetInputBlocked(false);
            window.Inject(Input(Kind::MouseMove, 30, 20));
            window.Inject(Input(Kind::KeyDown, 0, 0, "A"));
            frames.PlayUntil(12, [](const InputSum& sum) {
                return sum.keyLog.find("A+") != std::string::npos && sum.dx >= 30;
            }, kMostFrames).To(report, "unblocked");
            window.Inject(Input(Kind::KeyUp, 0, 0, "A"));

            // Menus that fail, drawn by the present hook into the game's
            // frames after they were resized (the view follows the resized
            // buffer), each while it blocks the game's input as an open menu
            // does. First one whose message handler throws, then (the failure
            // mark cleared) one whose frame throws.
            window.Inject(Input(Kind::Resize, 800, 450));
            frames.Play(3, "minimal.png");
            frames.Play(1);   // the screenshot's frame is presented by now
            WindowSystem& windows = WindowSystem::Get();
            // After a failure: the frames (Left Shift released in them),
            // then a mouse move read again, and what the failed menu got
            // meanwhile.
            auto afterFailure = [&](const std::shared_ptr<FailingMenu>& menu, const std::string& phase) {
                frames.PlayUntil(11, [](const InputSum& sum) {
                    return sum.keyLog.find("LSHIFT-") != std::string::npos;
                }, kMostFrames, phase + "-after.png").To(report, phase + "-failed");
                const int menuFrames = menu->Frames(), menuMessages = menu->Messages();
                window.Inject(Input(Kind::MouseMove, 30, 20));
                frames.PlayUntil(8, [](const InputSum& sum) { return sum.dx >= 30; }, kMostFrames)
                    .To(report, phase + "-back");
                report(phase + "-frames-after", menu->Frames() - menuFrames);
                report(phase + "-messages-after", menu->Messages() - menuMessages);
            };

            const auto talker = std::make_shared<FailingMenu>(FailingMenu::Fails::InAMessage, 0);
            D3D11System::Get().m_pMenu.store(talker);
            windows.m_pMenu.store(talker);
            input.SetInputBlocked(true);
            frames.Play(10, "talker-painted.png");
            const int mice = window.MouseMessages();
            HWND game = static_cast<HWND>(window.Handle());
            ::PostMessageA(game, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
            ::PostMessageA(game, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
            ::PostMessageA(game, WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
            afterFailure(talker, "talker");
            report("game-mouse-messages", window.MouseMessages() - mice);

            windows.m_MenuFailed = false;
            const auto painter = std::make_shared<FailingMenu>(FailingMenu::Fails::InAFrame, 20);
            D3D11System::Get().m_pMenu.store(painter);
            input.SetInputBlocked(true);
            frames.Play(10, "painter-painted.png");
            afterFailure(painter, "painter");
            report("painter-frames", painter->Frames());
        }
        else if (kind == "overlay-fails")
        {
            report("refused", g_Refused.load());
            report("overlay-windows", ::FindWindowA("LorvaneAE", nullptr) ? 1 : 0);
        }
        // The game goes on.
        const int before = frames.Count();
        frames.Play(10);
        window.Close();
        report("frames", frames.Count());
        report("frames-after", frames.Count() - before);
        if (std::FILE* f = std::fopen((folder + "window.txt").c_str(), "wb"))
        {
            window.Report(f);
            std::fclose(f);
        }
        editor.join();
        report("done", 1);
    }

    Session PlaySession(const std::string& settings, TestSupport::TempFolder& folder)
    {
        Session s = EditorSession::Play(kChild, settings, folder);
        // The stand-in window's own report, beside the session's.
        for (const auto& [key, value] : EditorSession::ReadValues(folder.Path() + "window.txt"))
            s.report["window." + key] = value;
        return s;
    }

    // ---- the stand-in game with the packaged plug-in --------------------------

    using StandInTest::Played;
    using StandInTest::Row;

    // The settings line and the scenario's own lines, at 60 frames a second;
    // with `linger` the game waits up to a second after its window is gone
    // for a thread of the plug-in to end.
    Played PlayScenario(const std::string& lines, const std::function<void(HANDLE, DWORD)>& during = {},
                        bool linger = false)
    {
        std::vector<std::string> arguments = {kFps};
        if (linger)
            arguments.emplace_back(kLinger);
        return StandInTest::Play("settings settings.ini\n" + lines, arguments, "", during);
    }

    bool LoggedLine(const Played& p, const std::string& line)
    {
        return std::find(p.log.begin(), p.log.end(), line) != p.log.end();
    }

    bool LoggedStart(const Played& p, const std::string& head)
    {
        for (const auto& l : p.log)
            if (l.rfind(head, 0) == 0)
                return true;
        return false;
    }

    // The editor's last line: the one before the plug-in's unloading line.
    std::string LastEditorLine(const Played& p)
    {
        const auto unloading = std::find(p.log.begin(), p.log.end(), "[T] Lorvane AE Unloading...");
        return unloading == p.log.begin() || unloading == p.log.end() ? "(none)" : *(unloading - 1);
    }

    // How many of the plug-in's threads a report's thread list names
    // ("LorvaneAE.dll:1 SkyrimSE.exe:2 ..."): at the last frame
    // ("threads-playing") only the settings watcher runs once the editor
    // thread has ended. Whether that thread was still running at the first
    // frame depends on how soon the game got there (a busy machine starts
    // the game later, and a short editor thread may already be gone), so the
    // tests count the threads left at the end, never the ones that went.
    int PluginThreads(const std::string& list)
    {
        const std::string head = std::string(LORVANE_PLUGIN_DLL) + ":";
        const auto at = list.find(head);
        return at == std::string::npos ? 0 : std::atoi(list.c_str() + at + head.size());
    }

    std::string LogText(const Played& p)
    {
        std::string text;
        for (const auto& l : p.log)
            text += l + "\n";
        return text;
    }

    long Number(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }

    // The top-level windows of a process with this class (or any) and title.
    HWND FindOwned(const char* cls, const char* title, DWORD process)
    {
        for (HWND w = ::FindWindowExA(nullptr, nullptr, cls, title); w; w = ::FindWindowExA(nullptr, w, cls, title))
        {
            DWORD owner = 0;
            ::GetWindowThreadProcessId(w, &owner);
            if (owner == process)
                return w;
        }
        return nullptr;
    }

    std::string ScreenRect(const RECT& r)
    {
        return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + "x" +
               std::to_string(r.bottom - r.top);
    }

    // The overlay (mode 1) against the game window's client area on the
    // screen, watched until the game ends: each client size for which the
    // overlay was seen covering the client area exactly.
    struct OverlaySeen
    {
        std::set<std::string> coveredSizes;
        std::string lastOverlay, lastClient;
        LONG exStyle = 0;
        bool everVisible = false;
    };

    OverlaySeen WatchOverlay(HANDLE process, DWORD id)
    {
        OverlaySeen seen;
        while (::WaitForSingleObject(process, 5) == WAIT_TIMEOUT)
        {
            HWND game = FindOwned(nullptr, kTitle, id);
            HWND overlay = FindOwned("LorvaneAE", "Lorvane AE", id);
            RECT client{}, frame{};
            POINT corner{0, 0};
            if (!game || !overlay || !::GetClientRect(game, &client) || !::ClientToScreen(game, &corner) ||
                !::GetWindowRect(overlay, &frame))
                continue;
            const RECT onScreen{corner.x, corner.y, corner.x + client.right, corner.y + client.bottom};
            seen.lastOverlay = ScreenRect(frame);
            seen.lastClient = ScreenRect(onScreen);
            seen.exStyle = ::GetWindowLongA(overlay, GWL_EXSTYLE);
            seen.everVisible = seen.everVisible || ::IsWindowVisible(overlay);
            if (::EqualRect(&frame, &onScreen))
                seen.coveredSizes.insert(std::to_string(client.right) + "x" + std::to_string(client.bottom));
        }
        return seen;
    }

    // What the window's thread made of a flood of messages from outside.
    struct Flood
    {
        int sent = 0, answered = 0, unanswered = 0;
        ULONGLONG slowestMs = 0;
    };

    // Once the plug-in's log has `line`, `rounds` rounds of: moves and
    // resizes of the game's window, key, mouse and Alt messages posted to
    // it, input injected as a player's, and a message sent that it must
    // answer; about 50 rounds a second on an idle machine, 11 messages each,
    // as when a player drags the window about with the mouse moving and keys
    // going. Counted in rounds, not time, so that a busy machine floods the
    // window as much, only more slowly.
    //
    // (Faster than that, under Wine the game's message pump falls behind:
    // the editor's get-message hook makes each message the game retrieves
    // cost some 0.4 ms there, and a game that empties its queue before each
    // frame stops making frames while the queue fills faster.)
    Flood FloodWindow(HANDLE process, DWORD id, const std::string& line, int rounds)
    {
        Flood flood;
        HWND game = nullptr;
        while (!game && ::WaitForSingleObject(process, 5) == WAIT_TIMEOUT)
            game = FindOwned(nullptr, kTitle, id);
        while (TestSupport::ReadFile(HostProcess::PluginLogPath()).find(line) == std::string::npos)
            if (::WaitForSingleObject(process, 20) != WAIT_TIMEOUT)
                return flood;
        for (int i = 0; i < rounds && ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT; ++i)
        {
            // Asynchronous, so that a stuck window cannot hold the test.
            constexpr UINT kAsync = SWP_NOZORDER | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS;
            ::SetWindowPos(game, nullptr, 40 + (i % 7) * 6, 40 + (i % 5) * 4, 0, 0, kAsync | SWP_NOSIZE);
            if (i % 4 == 0)
                ::SetWindowPos(game, nullptr, 0, 0, (i % 8) ? 700 : 760, (i % 8) ? 420 : 460, kAsync | SWP_NOMOVE);
            ::PostMessageA(game, WM_KEYDOWN, 'A', 1);
            ::PostMessageA(game, WM_KEYUP, 'A', 0xC0000001);
            ::PostMessageA(game, WM_MOUSEMOVE, 0, MAKELPARAM(i % 300, i % 200));
            ::PostMessageA(game, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 100));
            ::PostMessageA(game, WM_LBUTTONUP, 0, MAKELPARAM(100, 100));
            ::PostMessageA(game, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(100, 100));
            ::PostMessageA(game, WM_SYSKEYDOWN, VK_MENU, 0x20000001);
            ::PostMessageA(game, WM_SYSKEYUP, VK_MENU, 0xC0000001);
            INPUT in[2] = {};
            in[0].type = INPUT_MOUSE;
            in[0].mi.dx = (i % 2) ? 3 : -3;
            in[0].mi.dwFlags = MOUSEEVENTF_MOVE;
            in[1].type = INPUT_KEYBOARD;
            in[1].ki.wVk = 'A';
            in[1].ki.dwFlags = (i % 2) ? KEYEVENTF_KEYUP : 0;
            ::SendInput(2, in, sizeof(INPUT));
            flood.sent += 11;
            DWORD_PTR result = 0;
            const ULONGLONG start = ::GetTickCount64();
            if (::SendMessageTimeoutA(game, WM_NULL, 0, 0, SMTO_NORMAL, 1000, &result))
            {
                ++flood.answered;
                flood.slowestMs = std::max(flood.slowestMs, ::GetTickCount64() - start);
            }
            else if (::IsWindow(game))
                ++flood.unanswered;
            ::Sleep(18);
        }
        INPUT up{};
        up.type = INPUT_KEYBOARD;
        up.ki.wVk = 'A';
        up.ki.dwFlags = KEYEVENTF_KEYUP;
        ::SendInput(1, &up, sizeof(INPUT));
        return flood;
    }

    // The longest time between two frames' starts, in milliseconds.
    double LongestGap(const Played& p)
    {
        double longest = 0;
        for (std::size_t i = 1; i < p.rows.size(); ++i)
            longest = std::max(longest, std::strtod(p.rows[i].Text("time_ms").c_str(), nullptr) -
                                            std::strtod(p.rows[i - 1].Text("time_ms").c_str(), nullptr));
        return longest;
    }
}

// The child's entry: runs only when a test below starts this program for a
// session (gtest leaves disabled tests alone otherwise).
TEST(EditorGameChild, DISABLED_Session)
{
    const char* folder = std::getenv(EditorSession::kFolderVariable);
    ASSERT_NE(folder, nullptr) << "run by the editor tests only";
    RunSession(folder);
}

// Modes 0 and 3, a minimised game and a timeout of 1 each end the editor
// thread with one line of their own, and the game plays on untouched.
TEST(EditorStandInTest, TheEditorThreadEndsWithItsLine)
{
    struct Case
    {
        const char* lines;
        const char* line;   // the editor's last line
        bool keys;          // a key pressed after it
    };
    const Case cases[] = {
        {"set MenuMode 0\nstand 100\n", "[T] WindowSystem not Loaded:\t\tMenu is disabled (0)", false},
        {"set MenuMode 3\nset HookInput 0\nstand 160\nkey down A\nstand 10\nkey up A\nstand 5\n",
         "[T] WindowSystem:\t\tno menu for mode 3, the editor thread ends", true},
        {"set MenuMode 2\nwindow-size 0 0\nstand 160\n",
         "[T] WindowSystem Failed:\t\tWidth: 0 | Height: 0 is not valid", false},
        {"set MenuMode 2\nset MenuTimeout 1\nstand 160\n",
         "[T] WindowSystem Failed:\t\tSkyrim Special Edition not found within 0 seconds", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.lines);
        const Played p = PlayScenario(c.lines);
        ASSERT_EQ(p.exitCode, 0u) << p.err;
        EXPECT_EQ(LastEditorLine(p), c.line) << LogText(p);
        EXPECT_EQ(PluginThreads(p.ReportValue("threads-playing")), 1)
            << "the editor thread ended, the settings watcher runs on: " << p.ReportValue("threads-playing");
        EXPECT_FALSE(LoggedStart(p, "[T] D3D11System")) << LogText(p);
        EXPECT_FALSE(LoggedStart(p, "[T] DInputSystem")) << "HookInput 0, or no window to capture input for";
        for (const char* call : {"present", "resize", "input-state", "input-data"})
            EXPECT_EQ(p.ReportValue(std::string(call) + "-detoured"), "0") << call;
        EXPECT_EQ(p.ReportValue("present-count"), std::to_string(p.rows.size()));
        EXPECT_EQ(p.ReportValue("present-errors"), "0");
        if (c.keys)
        {
            // The game's input untouched: the key went down and up.
            ASSERT_EQ(p.segments.size(), 3u);
            EXPECT_EQ(p.Last("stand", 1).Text("keys_down"), "A");
            EXPECT_EQ(p.Last("stand", 1).Text("input_detour"), "");
            std::string log;
            for (const Row& r : p.rows)
                log += r.Text("key_log");
            EXPECT_EQ(log, "A+A-");
        }
    }
}

// Mode 1: the search waits for a window that appears three seconds after
// message 8; the overlay covers its client area and follows a resize; the
// input hooks are in the game's reads while what the player does still
// reaches the game; the game's own presents are left alone; the overlay's
// loop (the editor thread) ends with the game window.
TEST(EditorStandInTest, OverlayModeCoversTheClientAreaOfALateWindow)
{
    OverlaySeen seen;
    const Played p = PlayScenario("set MenuMode 1\nset HookInput 1\nwindow-size 640 360\nwindow-delay 3\n"
                                  "stand 150\nkey down A\nmouse move 20 10\nwalk 20\nkey up A\nstand 10\n"
                                  "resize 800 450\nsit 30\n",
                                  [&](HANDLE process, DWORD id) { seen = WatchOverlay(process, id); }, true);
    ASSERT_EQ(p.exitCode, 0u) << p.err;
    const std::string log = LogText(p);
    EXPECT_GE(Number(p.ReportValue("window-shown-ms")), 2980);
    EXPECT_TRUE(LoggedLine(p, "[T]   m_pApplicationWindow.handle:\t" + p.ReportValue("window-handle"))) << log;
    EXPECT_TRUE(LoggedLine(p, "[T]   m_pApplicationWindow.width:\t640")) << log;
    EXPECT_TRUE(LoggedLine(p, "[T]   m_pApplicationWindow.height:\t360")) << log;
    EXPECT_FALSE(LoggedStart(p, "[T] WindowSystem Fail")) << log;
    EXPECT_TRUE(LoggedLine(p, "[T]   DeviceAndSwapChain:\t\tCreated")) << log;
    EXPECT_TRUE(LoggedLine(p, "[T]   Skyrim Special Edition:\t\tSuccessfully subclassed main window")) << log;
    EXPECT_TRUE(LoggedLine(p, "[T] WindowSystem Loaded.")) << log;
    EXPECT_TRUE(LoggedLine(p, "[T] DInputSystem Loaded.")) << log;

    // The overlay over the client area, as made and after the resize.
    EXPECT_EQ(seen.coveredSizes, (std::set<std::string>{"640x360", "800x450"}))
        << "last seen: overlay " << seen.lastOverlay << ", client " << seen.lastClient;
    EXPECT_EQ(seen.exStyle & (WS_EX_NOACTIVATE | WS_EX_TRANSPARENT | WS_EX_TOPMOST),
              WS_EX_NOACTIVATE | WS_EX_TRANSPARENT | WS_EX_TOPMOST);
    EXPECT_FALSE(seen.everVisible) << "the menu, closed, never shows its window";

    // The player's input went through the plug-in's hooks and reached the game.
    const Row& walked = p.Last("walk");
    EXPECT_EQ(walked.Text("input_detour"), LORVANE_PLUGIN_DLL);
    EXPECT_EQ(walked.Text("keys_down"), "A");
    int dx = 0;
    std::string keys;
    for (const Row* r : p.Frames("walk"))
        dx += static_cast<int>(r->Num("mouse_dx"));
    for (const Row& r : p.rows)
        keys += r.Text("key_log");
    EXPECT_GE(dx, 20);
    EXPECT_EQ(keys, "A+A-");

    // The game's frames: every one presented, none through the plug-in.
    EXPECT_EQ(p.ReportValue("present-count"), std::to_string(p.rows.size()));
    EXPECT_EQ(p.ReportValue("present-errors"), "0");
    EXPECT_EQ(p.ReportValue("present-detoured"), "0");
    EXPECT_EQ(p.ReportValue("resize-errors"), "0");
    // The overlay's loop ran on the editor thread until the game window went.
    EXPECT_EQ(p.ReportValue("plugin-threads-ended-playing"), "0") << p.ReportValue("threads-playing");
    EXPECT_EQ(p.ReportValue("plugin-threads-ended-closing"), "1") << p.ReportValue("threads-closed");
}

// Mode 2: the present and resize hooks are on the function the render
// thread calls; with them, while the window takes a flood of moves, resizes,
// key, mouse and Alt messages and input (60 rounds), the game keeps
// presenting its own frames, resizing its buffers and answering its messages,
// and the run ends.
TEST(EditorStandInTest, InternalModeHooksTheRenderThreadsPresentThroughAFlood)
{
    Flood flood;
    const Played p = PlayScenario(
        "set MenuMode 2\nset HookInput 1\nwindow-size 640 360\nstand 150\nwalk 150\nresize 320 240\nsit 20\n"
        "screenshot end.png\n",
        [&](HANDLE process, DWORD id) { flood = FloodWindow(process, id, "[IDXGISwapChain] ResizeBuffers", 60); });
    ASSERT_EQ(p.exitCode, 0u) << p.err;
    const std::string log = LogText(p);
    EXPECT_TRUE(LoggedLine(p, "[T]   MH_CreateHook:\t\t\t[IDXGISwapChain] Present")) << log;
    EXPECT_TRUE(LoggedLine(p, "[T]   MH_CreateHook:\t\t\t[IDXGISwapChain] ResizeBuffers")) << log;
    EXPECT_TRUE(LoggedLine(p, "[T] D3D11System Loaded.")) << log;
    EXPECT_TRUE(LoggedLine(p, "[T]   Skyrim Special Edition:\t\tSuccessfully subclassed main window")) << log;
    // The hook took the game's own swap chain, on its first present.
    EXPECT_TRUE(LoggedLine(p, "[T]   DirectX WindowHandle:\t\t" + p.ReportValue("window-handle"))) << log;
    EXPECT_FALSE(LoggedStart(p, "[T] WindowSystem Fail")) << log;
    EXPECT_FALSE(LoggedStart(p, "[T] D3D11System Failure")) << log;

    // Presents and resizes through the plug-in, all on the render thread.
    EXPECT_GT(Number(p.ReportValue("present-detoured")), static_cast<long>(p.rows.size() / 3));
    EXPECT_EQ(p.ReportValue("present-detour"), LORVANE_PLUGIN_DLL);
    const std::string render = p.ReportValue("render-thread");
    EXPECT_EQ(p.ReportValue("present-thread"), render);
    EXPECT_NE(render, p.ReportValue("window-thread"));
    EXPECT_GE(Number(p.ReportValue("resizes")), 10);
    EXPECT_EQ(p.ReportValue("resize-detoured"), p.ReportValue("resizes"));
    EXPECT_EQ(p.ReportValue("resize-detour"), LORVANE_PLUGIN_DLL);

    // The game went on: every frame presented without an error, the frames
    // kept coming, the window answered, the game's own pictures.
    EXPECT_EQ(p.ReportValue("present-count"), std::to_string(p.rows.size()));
    EXPECT_EQ(p.ReportValue("present-errors"), "0");
    EXPECT_EQ(p.ReportValue("resize-errors"), "0");
    EXPECT_EQ(p.ReportValue("device-error"), "");
    EXPECT_LT(LongestGap(p), 1000.0) << "ms between two frames";
    EXPECT_LT(Number(p.ReportValue("present-longest-ms")), 1000);
    EXPECT_EQ(flood.sent, 660) << "the game ended before the flood did";
    EXPECT_EQ(flood.answered, 60);
    EXPECT_EQ(flood.unanswered, 0);
    EXPECT_LT(flood.slowestMs, 1000u);
    const auto shot = p.pngs.find("end.png");
    ASSERT_NE(shot, p.pngs.end());
    const Picture end = Look(shot->second, kSit);
    EXPECT_EQ(Size(end), "320x240");
    EXPECT_EQ(end.off, 0) << "pixels not the game's own";
    EXPECT_EQ(p.ReportValue("screen-colour-end.png"), Text(kSit)) << "the frame on the screen";
    // The editor thread ended once it held the menu (the settings watcher runs on).
    EXPECT_EQ(PluginThreads(p.ReportValue("threads-playing")), 1) << p.ReportValue("threads-playing");
}

// Input capture driven through the real DInputSystem against the stand-in's
// devices: blocked, the 20-byte mouse state reads zeros and the buffered
// reads come back empty, both with success, while the 256-byte keyboard state
// passes; unblocked, Left Shift goes down and up and input flows again.
// Then, after a resize, menus that paint the game's frames while they block
// its input, and fail: one in its message handler (in the game window's
// procedure), one in a frame (inside the present hook). Their paint reaches
// the presented frames while they work; each failure is logged once, the
// game's frames are presented unchanged from then on, the failed menu is
// called no more, and the game has its input back.
TEST(EditorStandInTest, CaptureBlocksTheGamesDevicesAndFailingMenusGiveTheGameBack)
{
    TestSupport::TempFolder folder;
    const Session s = PlaySession("kind=capture\nmode=2\nhookInput=1\n", folder);
    ASSERT_EQ(s.At("done"), "1") << s.LogText();
    EXPECT_EQ(s.At("editor-ended"), "1") << s.LogText();
    EXPECT_TRUE(s.Logged("[T]   MH_CreateHook:\t\t\t[IDirectInputDevice8] GetDeviceState")) << s.LogText();
    EXPECT_TRUE(s.Logged("[T]   MH_CreateHook:\t\t\t[IDirectInputDevice8] GetDeviceData"));

    struct Expected
    {
        const char* key;
        const char* value;
    };
    const Expected blocked[] = {
        {"blocked.dx", "0"},           {"blocked.dy", "0"},         {"blocked.wheel", "0"},
        {"blocked.buttons", "0"},      {"blocked.mouse-events", "0"}, {"blocked.key-events", "0"},
        {"blocked.key-log", ""},       {"blocked.keys-down", "A"},  {"blocked.detoured", "1"},
        {"window.input-errors", "0"},
    };
    for (const Expected& e : blocked)
        EXPECT_EQ(s.At(e.key), e.value) << e.key;
    EXPECT_GE(std::atoi(s.At("unblocked.dx").c_str()), 30);
    EXPECT_GE(std::atoi(s.At("unblocked.mouse-events").c_str()), 1);
    EXPECT_EQ(s.At("unblocked.key-log"), "LSHIFT+|LSHIFT-|A+");
    EXPECT_EQ(s.At("unblocked.keys-down"), "A");

    // The failing menus: their paint reached the presented frames while
    // they worked; each failure is one line; from then on the frames are the
    // game's own, the failed menu gets nothing more, the failing message and
    // the next went on to the game, and the game has its input back.
    EXPECT_EQ(s.Count("[T] WindowSystem Failure:\t\tthe test menu's message failed, "
                      "the game's window gets its messages"),
              1)
        << s.LogText();
    EXPECT_EQ(s.Count("[T] D3D11System Failure:\t\tthe test menu's frame failed, the game's frames go on unchanged"), 1)
        << s.LogText();
    EXPECT_GE(std::atoi(s.At("game-mouse-messages").c_str()), 3) << "move, press, release";
    EXPECT_EQ(s.At("painter-frames"), "21") << "the menu is not called again after it failed";
    for (const char* menu : {"talker", "painter"})
    {
        SCOPED_TRACE(menu);
        const std::string m = menu;
        EXPECT_EQ(s.At(m + "-frames-after"), "0");
        EXPECT_EQ(s.At(m + "-messages-after"), "0");
        EXPECT_EQ(s.At(m + "-failed.key-log"), "LSHIFT+|LSHIFT-");
        EXPECT_GE(std::atoi(s.At(m + "-back.dx").c_str()), 30);
    }
    const struct
    {
        const char* file;
        Rgb colour;
    } shots[] = {{"minimal.png", kStand},       {"talker-painted.png", kPaint},  {"talker-after.png", kStand},
                 {"painter-painted.png", kPaint}, {"painter-after.png", kStand}};
    for (const auto& shot : shots)
    {
        SCOPED_TRACE(shot.file);
        const Picture seenShot = Look(TestSupport::ReadFile(folder.Path() + shot.file), shot.colour);
        EXPECT_EQ(Size(seenShot), "800x450");
        EXPECT_EQ(seenShot.off, 0);
        EXPECT_EQ(s.At(std::string("window.screen-colour-") + shot.file), Text(shot.colour)) << "on the screen";
    }
    EXPECT_EQ(s.At("window.present-count"), s.At("frames"));
    EXPECT_EQ(s.At("window.present-errors"), "0");
    EXPECT_EQ(s.At("window.present-detour"), "lorvane_windows_tests.exe");
    EXPECT_EQ(s.At("window.resizes"), "1");
    EXPECT_EQ(s.At("window.resize-errors"), "0");
    EXPECT_EQ(s.At("window.resize-detour"), "lorvane_windows_tests.exe");
}

// The overlay's device refused (mode 1): its line, the mode becomes 0, the
// load still ends subclassed and loaded, the editor thread ends with the
// mode-0 line, and the game goes on.
TEST(EditorStandInTest, RefusedOverlayDeviceEndsInItsLineAndTheGameGoesOn)
{
    TestSupport::TempFolder folder;
    const Session s = PlaySession("kind=overlay-fails\nmode=1\nhookInput=0\n", folder);
    ASSERT_EQ(s.At("done"), "1") << s.LogText();
    EXPECT_EQ(s.At("refusing"), "1");
    EXPECT_EQ(s.At("refused"), "1");
    EXPECT_EQ(s.At("editor-ended"), "1");
    EXPECT_EQ(s.At("overlay-windows"), "0");
    const std::vector<std::string> lines = s.From("[T] D3D11System Loading...");
    const std::vector<std::string> expected = {
        "[T] D3D11System Loading...",
        "[T]   D3D11System Unloaded.",
        "[T] WindowSystem Failure:\t\tOverlay menu creation",
        "[T]   Skyrim Special Edition:\t\tSuccessfully subclassed main window",
        "[T] WindowSystem Loaded.",
        "[T] WindowSystem:\t\tno menu for mode 0, the editor thread ends",
    };
    ASSERT_GE(lines.size(), expected.size()) << s.LogText();
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(expected.size())), expected)
        << s.LogText();
    EXPECT_EQ(s.At("frames-after"), "10");
    EXPECT_EQ(s.At("window.present-count"), s.At("frames"));
    EXPECT_EQ(s.At("window.present-errors"), "0");
}
