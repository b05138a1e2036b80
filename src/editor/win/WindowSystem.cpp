/*
 * Finds the game window and connects the menu to it from an editor thread, while the game window's
 * own thread supplies messages. Load must succeed before Run: it fills in the window data and the
 * renderer pointer, then installs a message hook that subclasses the window on its owning thread.
 * Run either loops over an overlay window or waits for the menu the renderer publishes. The
 * threads meet in the atomics: the window procedures reach m_pMenu through MenuConsumes, and
 * m_IsRunning turning false ends either loop.
 */
#include "editor/win/WindowSystem.h"

#include <chrono>
#include <exception>
#include <thread>

#include "base/Log.h"
#include "config/ConfigSystem.h"
#include "editor/Menu.h"
#include "editor/SafeLog.h"
#include "editor/WindowArithmetic.h"
#include "editor/win/D3D11System.h"
#include "editor/win/DInputSystem.h"
#include "editor/win/MenuFailure.h"
#include "editor/win/WinSupport.h"

namespace
{
    // One per process; stays installed for the life of the process.
    std::atomic<HHOOK> g_MessageHook{nullptr};

    constexpr const char* kOverlayClass = "LorvaneAE";
    constexpr const char* kOverlayTitle = "Lorvane AE";

    Editor::Rect ToRect(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

    // The refresh rate of the display the window is on, as the system gives
    // it (0 when it cannot be read).
    int DisplayFrequency(HWND window)
    {
        MONITORINFOEXA monitor{};
        // The size of the extended structure makes GetMonitorInfoA fill in szDevice too, which
        // names the display for the settings query below.
        monitor.cbSize = sizeof(monitor);
        if (!::GetMonitorInfoA(::MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor))
            return 0;
        DEVMODEA mode{};
        mode.dmSize = sizeof(mode);
        if (!::EnumDisplaySettingsA(monitor.szDevice, ENUM_CURRENT_SETTINGS, &mode))
            return 0;
        return static_cast<int>(mode.dmDisplayFrequency);
    }
}

WindowSystem& WindowSystem::Get()
{
    static WindowSystem system;
    return system;
}

WindowSystem::~WindowSystem()
{
    // A destructor is noexcept by default, so an exception leaving Unload here would end the
    // process.
    try
    {
        Unload();
    }
    catch (...)
    {
        Editor::SafeLogLine(" WindowSystem Failure:\t\tUnload at teardown");
    }
    // At process exit the menu stays as it is: a thread ended while it read
    // the reference could have left the reference's own lock taken.
    if (!Editor::ProcessEnding())
        m_pMenu.store(nullptr);
}

bool WindowSystem::Load()
{
    // The exchange claims the load before any work is done. A second caller gets true at once,
    // even while the first is still searching for the window.
    if (m_IsLoaded.exchange(true))
        return true;
    m_pApplicationWindow = &m_ApplicationWindow;
    ApplicationWindow& app = *m_pApplicationWindow;
    const ConfigSystem& config = ConfigSystem::Get();

    LogLine(" WindowSystem Loading...");

    m_MenuMode = config.MenuMode;
    if (m_MenuMode <= 0)
    {
        m_IsLoaded = false;
        LogLine(" WindowSystem not Loaded:\t\tMenu is disabled (%i)", static_cast<int>(m_MenuMode));
        return false;
    }

    app.name = config.WindowName;
    LogLine("   m_pApplicationWindow.name:\t%s", app.name.c_str());

    // One search a second, the first a second after the start.
    const int limit = Editor::SearchLimit(config.MenuTimeout);
    const auto start = std::chrono::steady_clock::now();
    int searches = 0;
    while (!app.handle)
    {
        // Deadlines count from the fixed start, so the time FindWindowA takes does not add up.
        // With a limit of 3 the searches fall at seconds 1, 2 and 3; the fourth pass sleeps until
        // second 4 and leaves without searching.
        std::this_thread::sleep_until(start + std::chrono::seconds(searches + 1));
        ++searches;
        if (searches > limit)
            break;
        app.handle = ::FindWindowA(nullptr, app.name.c_str());
    }
    if (!app.handle)
    {
        m_IsLoaded = false;
        LogLine(" WindowSystem Failed:\t\t%s not found within %i seconds", app.name.c_str(), limit);
        return false;
    }
    LogLine("   m_pApplicationWindow.handle:\t0x%016llX",
            static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(app.handle)));

    RECT client{};
    if (::GetClientRect(app.handle, &client))
    {
        app.width = client.right - client.left;
        app.height = client.bottom - client.top;
    }
    // Both offsets are computed from the frame and the client size, so the client rectangle has to
    // be read first.
    RECT frame{};
    if (::GetWindowRect(app.handle, &frame))
    {
        app.posX = Editor::ClientBorder(ToRect(frame), app.width);
        app.posY = Editor::ClientInset(ToRect(frame), app.width, app.height);
    }
    LogLine("   m_pApplicationWindow.width:\t%i", app.width);
    LogLine("   m_pApplicationWindow.height:\t%i", app.height);
    LogLine("   m_pApplicationWindow.posX:\t%i", app.posX);
    LogLine("   m_pApplicationWindow.posY:\t%i", app.posY);
    // A failed GetClientRect leaves the zeros of a first load, and a minimised window has an empty
    // client area; both end here.
    if (app.width == 0 || app.height == 0)
    {
        m_IsLoaded = false;
        LogLine(" WindowSystem Failed:\t\tWidth: %i | Height: %i is not valid", app.width, app.height);
        return false;
    }

    // Set before the mode is looked at, because CreateOverlay uses the pointer without a test.
    m_pD3D11System = &D3D11System::Get();

    if (m_MenuMode == 1)
    {
        if (!CreateOverlay())
        {
            ::UnregisterClassA(kOverlayClass, ::GetModuleHandleA(nullptr));
            LogLine(" WindowSystem Failure:\t\tOverlay menu creation");
            // A renderer failure does not fail Load: the hook is still installed and true
            // returned. Run then finds mode 0, sets up the input capture if configured, and ends.
            m_MenuMode = 0;
        }
    }
    else if (m_MenuMode == 2)
    {
        if (!m_pD3D11System->Load(nullptr, app.width, app.height, true))
        {
            LogLine(" WindowSystem Failure:\t\tInternal menu creation");
            m_MenuMode = 0;
        }
    }

    // A window can be subclassed only from the thread that owns it, so the hook goes onto that
    // thread and the posted request makes it run there. The hook must come first, or the request
    // could leave the queue unseen. A hook kept from an earlier load is used again.
    const DWORD thread = ::GetWindowThreadProcessId(app.handle, nullptr);
    HHOOK hook = g_MessageHook.load();
    if (!hook)
    {
        hook = ::SetWindowsHookExA(WH_GETMESSAGE, GetMessageHook, ::GetModuleHandleA(nullptr), thread);
        if (!hook)
        {
            LogLine(" WindowSystem Failed:\t\tSubClassing window");
            return false;
        }
        g_MessageHook = hook;
    }
    ::PostThreadMessageA(thread, kSubclassRequest, 0, reinterpret_cast<LPARAM>(app.handle));

    LogLine("   %s:\t\tSuccessfully subclassed main window", app.name.c_str());
    LogLine(" WindowSystem Loaded.");
    // True means that the hook is in place; m_Subclassed follows later, when the game window's
    // thread takes the request.
    return true;
}

bool WindowSystem::CreateOverlay()
{
    const ApplicationWindow& app = *m_pApplicationWindow;
    HINSTANCE instance = ::GetModuleHandleA(nullptr);

    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = OverlayProc;
    wc.hInstance = instance;
    wc.lpszClassName = kOverlayClass;
    ::RegisterClassExA(&wc);

    RECT frame{};
    ::GetWindowRect(app.handle, &frame);
    // The frame's corner plus the client offset puts the overlay over the client area: a frame at
    // x = 100 with posX 8 gives 108. Messages sent during creation find no user data yet, so
    // OverlayProc leaves them to the default procedure.
    HWND overlay = ::CreateWindowExA(WS_EX_NOACTIVATE | WS_EX_TRANSPARENT | WS_EX_TOPMOST, kOverlayClass, kOverlayTitle,
                                     WS_POPUP, frame.left + app.posX, frame.top + app.posY, app.width, app.height,
                                     nullptr, nullptr, instance, this);
    if (!overlay)
        return false;
    m_OverlayWindow = overlay;

    ::SetLayeredWindowAttributes(overlay, RGB(0, 0, 0), 0, LWA_COLORKEY | LWA_ALPHA);
    // A margin of -1 extends the frame over the whole window instead of along one edge.
    const MARGINS margins{-1, 0, 0, 0};
    Editor::ExtendFrameIntoClientArea(overlay, &margins);
    ::SetWindowLongPtrA(overlay, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    ::ShowWindow(overlay, SW_HIDE);
    ::UpdateWindow(overlay);

    if (m_pD3D11System->Load(overlay, app.width, app.height, false))
    {
        // Set only once the renderer is loaded; until then OverlayProc keeps messages from the
        // menu and the renderer.
        m_OverlayActive = true;
        return true;
    }
    // The renderer lets go before its window is destroyed, and the handle is cleared first so that
    // a later reader finds null instead of a dead window.
    m_pD3D11System->Unload();
    m_OverlayWindow = nullptr;
    ::DestroyWindow(overlay);
    return false;
}

void WindowSystem::Run()
{
    const ConfigSystem& config = ConfigSystem::Get();
    if (config.HookInput != 0)
    {
        DInputSystem& input = DInputSystem::Get();
        // The back pointer is set before Load, so whatever Load starts can already use it. A
        // failed input capture is logged and the menu still comes up.
        input.m_pWindowSystem = this;
        if (input.Load())
            LogLine(" DInputSystem Loaded.");
        else
            LogLine(" DInputSystem Failed.");
    }

    const std::int32_t mode = m_MenuMode;
    if (mode != 1 && mode != 2)
    {
        // No renderer was prepared, so no menu can come.
        LogLine(" WindowSystem:\t\tno menu for mode %i, the editor thread ends", static_cast<int>(mode));
        return;
    }

    ClipCursorToClient(m_pApplicationWindow->handle);

    if (mode == 1)
        RunOverlay();
    else
        WaitForInternalMenu();
}

void WindowSystem::RunOverlay()
{
    std::shared_ptr<Systems::UISystem> menu = Menu::CreateMenu(m_OverlayWindow.load());
    // Published before the menu's own Load, so an overlay message dispatched meanwhile already
    // reaches HandleMessage. The local reference keeps the menu alive for the whole loop.
    m_pMenu.store(menu);
    if (!menu || !menu->Load())
    {
        Unload();
        LogLine(" UIMenu Failed.");
        return;
    }

    // The loop's floor on a frame, one refresh of the game's display: when
    // the present does not wait for the display (a hidden or occluded
    // window, no vertical sync), the loop still leaves the processor alone.
    const int frequency = DisplayFrequency(m_pApplicationWindow->handle);
    m_OverlayRefreshRate = Editor::OverlayRefreshRate(frequency);
    const auto frame = std::chrono::microseconds(Editor::OverlayFrameMicroseconds(frequency));
    auto next = std::chrono::steady_clock::now();
    // Both flags can be changed from another thread and are read once a frame, so a stop takes
    // effect after the current frame is finished.
    while (m_IsRunning && !m_MenuFailed)
    {
        // The overlay window's messages are handled every frame, open or
        // not: the game window's thread moves and sizes the overlay, and
        // those requests wait in this queue.
        MSG msg;
        // The null window takes every message of the calling thread, and a window's messages go to
        // the thread that created it. Load and Run therefore have to be called on the same thread.
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
        menu->NewFrame();
        menu->Update();
        menu->Render();

        // Fixed steps keep the pace even when frame times vary, and a late frame restarts the
        // count instead of causing a rush. With 10 ms steps and a deadline of 30, finishing at 24
        // sleeps until 30; finishing at 57 sets the deadline to 57, and the next one is 67.
        next += frame;
        const auto now = std::chrono::steady_clock::now();
        if (next > now)
            std::this_thread::sleep_until(next);
        else
            next = now;
    }
}

void WindowSystem::WaitForInternalMenu()
{
    while (m_IsRunning)
    {
        // The flag alone is not enough: a null menu keeps the wait going. Until the store below,
        // MenuConsumes finds no menu and the game gets its messages.
        if (m_pD3D11System->m_MenuReady)
        {
            std::shared_ptr<Systems::UISystem> menu = m_pD3D11System->m_pMenu.load();
            if (menu)
            {
                m_pMenu.store(std::move(menu));
                return;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void WindowSystem::Unload()
{
    // Only signals: the loops end by themselves, while the message hook, the windows and the
    // renderer are left as they are. The exchange keeps a repeated call from logging again.
    m_IsRunning = false;
    if (m_IsLoaded.exchange(false))
        LogLine("   WindowSystem Unloaded.");
}

bool WindowSystem::FailMenu() noexcept
{
    return Editor::FailMenu();
}

void WindowSystem::MessageFailed(const char* what) noexcept
{
    if (FailMenu())
        Editor::SafeLogLine(" WindowSystem Failure:\t\t%s, the game's window gets its messages", what);
}

bool WindowSystem::MenuConsumes(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    // Relaxed is enough because no other data is read on the strength of this flag; a message that
    // races with the failure may still reach the menu.
    if (m_MenuFailed.load(std::memory_order_relaxed))
        return false;
    // This reference keeps the menu alive through the call even if m_pMenu is replaced meanwhile.
    const std::shared_ptr<Systems::UISystem> menu = m_pMenu.load();
    if (!menu)
        return false;
    // An exception must not leave a window procedure: it cannot pass the
    // system's frames, and the game would end.
    try
    {
        return menu->HandleMessage(window, message, wParam, lParam) != 0;
    }
    catch (const std::exception& e)
    {
        MessageFailed(e.what());
    }
    catch (...)
    {
        MessageFailed("HandleMessage");
    }
    return false;
}

void WindowSystem::ClipCursorToClient(HWND window)
{
    RECT client{}, frame{};
    // The client rectangle starts at 0,0 and gives only the size; the screen position comes from
    // the frame. If either is unavailable, the current clip stays.
    if (!::GetClientRect(window, &client) || !::GetWindowRect(window, &frame))
        return;
    const Editor::Rect clip = Editor::CursorClip(ToRect(frame), client.right - client.left, client.bottom - client.top);
    const RECT r{clip.left, clip.top, clip.right, clip.bottom};
    ::ClipCursor(&r);
}

LRESULT CALLBACK WindowSystem::GetMessageHook(int code, WPARAM wParam, LPARAM lParam)
{
    // A negative code must be passed on without being looked at.
    if (code >= 0 && lParam)
    {
        const MSG* msg = reinterpret_cast<const MSG*>(lParam);
        if (msg->message == kSubclassRequest)
        {
            WindowSystem& self = Get();
            // A peek that leaves the message in the queue can bring the same request here twice.
            // Repeating the call with the same procedure and id updates the existing subclass and
            // does not stack a second one.
            const BOOL subclassed = Editor::SetSubclass(self.m_ApplicationWindow.handle, SubclassProc, kSubclassId, 0);
            ::DisableProcessWindowsGhosting();
            if (subclassed)
                self.m_Subclassed = true;
            else
                LogLine("   Subclassing Failed...");
        }
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK WindowSystem::SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                            DWORD_PTR)
{
    WindowSystem& self = Get();
    // The last message a window gets: the subclass has to come off before the window is gone, and
    // the message still goes down the chain. Clearing m_IsRunning ends the editor thread's loop
    // with the game window.
    if (message == WM_NCDESTROY)
    {
        Editor::RemoveSubclass(window, SubclassProc, kSubclassId);
        self.m_Subclassed = false;
        self.m_IsRunning = false;
        return Editor::DefSubclass(window, message, wParam, lParam);
    }
    if (message == WM_ACTIVATE || message == WM_SETFOCUS)
        ClipCursorToClient(window);

    const std::int32_t mode = self.m_MenuMode;
    // Minimising is left out because the client area is then empty and the overlay would shrink to
    // nothing.
    if (mode == 1 && (message == WM_MOVE || (message == WM_SIZE && wParam != SIZE_MINIMIZED)))
    {
        HWND overlay = self.m_OverlayWindow;
        RECT client{}, frame{};
        if (overlay && ::GetWindowRect(window, &frame) && ::GetClientRect(window, &client))
        {
            const Editor::Rect r = Editor::ClientOnScreen(ToRect(frame), client.right - client.left,
                                                          client.bottom - client.top);
            // Asynchronous: the overlay belongs to the editor thread, and this
            // thread must not wait for it.
            ::SetWindowPos(overlay, HWND_TOPMOST, r.left, r.top, r.right - r.left, r.bottom - r.top,
                           SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
        }
    }
    else if (mode == 2)
    {
        // Only mode 2 offers the game window's messages to the menu; in mode 1 the menu gets those
        // of the overlay. A consumed message does not reach the game's procedure.
        if (self.MenuConsumes(window, message, wParam, lParam))
            return 1;
        // The system uses the low four bits itself, so they are masked: 0xF105 becomes 0xF100,
        // SC_KEYMENU. Swallowing it keeps Alt or F10 from opening the window menu, whose modal
        // loop would hold up the game's thread.
        if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_KEYMENU)
            return 0;
    }
    return Editor::DefSubclass(window, message, wParam, lParam);
}

LRESULT CALLBACK WindowSystem::OverlayProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<WindowSystem*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
    if (!self || !self->m_OverlayActive)
        return ::DefWindowProcA(window, message, wParam, lParam);

    // The menu has the first choice on every message from here on; what it consumes, a resize
    // included, does not reach the switch.
    if (self->MenuConsumes(window, message, wParam, lParam))
        return 1;
    switch (message)
    {
    case WM_DESTROY:
        ::PostQuitMessage(0);
        return 0;
    case WM_SIZE:
        if (wParam == SIZE_MINIMIZED)
            break;
        // The size comes from the subclass's asynchronous move and is handled on the editor
        // thread. The width is in the low word and the height in the high one: 0x04380780 is 1920
        // by 1080.
        if (self->m_pD3D11System && self->m_pD3D11System->m_IsLoaded)
            self->m_pD3D11System->ResizeOverlay(LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_SYSCOMMAND:
        // Dropping SC_CLOSE as well keeps Alt+F4 on the overlay from destroying it under the
        // running loop.
        if ((wParam & 0xFFF0) == SC_KEYMENU || (wParam & 0xFFF0) == SC_CLOSE)
            return 0;
        break;
    default:
        break;
    }
    return ::DefWindowProcA(window, message, wParam, lParam);
}
