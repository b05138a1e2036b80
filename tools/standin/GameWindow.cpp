#include "GameWindowState.h"

namespace StandIn
{
    LRESULT CALLBACK GameWindow::State::WindowProc(HWND hwnd, UINT message, WPARAM w, LPARAM l)
    {
        auto* s = reinterpret_cast<State*>(::GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        switch (message)
        {
        case WM_NCCREATE:
            ::SetWindowLongPtrA(hwnd, GWLP_USERDATA,
                                reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(l)->lpCreateParams));
            break;
        case WM_GETMINMAXINFO:
            // Any client size a scenario asks for, however small.
            reinterpret_cast<MINMAXINFO*>(l)->ptMinTrackSize = {0, 0};
            return 0;
        case WM_SIZE:
            if (s)
            {
                s->clientWidth = w == SIZE_MINIMIZED ? 0 : LOWORD(l);
                s->clientHeight = w == SIZE_MINIMIZED ? 0 : HIWORD(l);
                ++s->sizeMessages;
            }
            return 0;
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP:
            if (s)
                ++s->keyMessages;
            break;
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
        case WM_MBUTTONDOWN:
        case WM_MBUTTONUP:
        case WM_MOUSEWHEEL:
            if (s)
                ++s->mouseMessages;
            break;
        case WM_CLOSE:
            return 0;   // the scenario ends the game, not the window's close box
        default:
            break;
        }
        return ::DefWindowProcA(hwnd, message, w, l);
    }

    void GameWindow::State::Pump()
    {
        MSG msg;
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
    }

    bool GameWindow::State::WaitPumping(HANDLE handle, DWORD ms)
    {
        const ULONGLONG until = ms == INFINITE ? 0 : ::GetTickCount64() + ms;
        for (;;)
        {
            DWORD left = INFINITE;
            if (ms != INFINITE)
            {
                const ULONGLONG now = ::GetTickCount64();
                if (now >= until)
                    return false;
                left = static_cast<DWORD>(until - now);
            }
            const DWORD r = ::MsgWaitForMultipleObjectsEx(handle ? 1 : 0, handle ? &handle : nullptr, left,
                                                          QS_ALLINPUT, MWMO_INPUTAVAILABLE);
            if (handle && r == WAIT_OBJECT_0)
                return true;
            if (r == WAIT_TIMEOUT)
                return false;
            Pump();
        }
    }

    bool GameWindow::State::OwnWindowInFront() const
    {
        HWND front = ::GetForegroundWindow();
        DWORD process = 0;
        if (front)
            ::GetWindowThreadProcessId(front, &process);
        return front && process == ::GetCurrentProcessId();
    }

    LRESULT CALLBACK GameWindow::State::OtherProc(HWND hwnd, UINT message, WPARAM w, LPARAM l)
    {
        if (message == WM_CLOSE)
            return 0;
        return ::DefWindowProcA(hwnd, message, w, l);
    }

    HWND GameWindow::State::Other()
    {
        if (other)
            return other;
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &OtherProc;
        wc.hInstance = ::GetModuleHandleA(nullptr);
        wc.hCursor = ::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        wc.lpszClassName = kOtherClass;
        ::RegisterClassExA(&wc);
        other = ::CreateWindowExA(0, kOtherClass, kOtherTitle, WS_OVERLAPPEDWINDOW, 60, 60, 320, 200, nullptr,
                                  nullptr, wc.hInstance, nullptr);
        return other;
    }

    GameWindow::GameWindow() : m(std::make_unique<State>()) {}
    // Joins the render thread before State goes away; after an explicit Close nothing is left to
    // do.
    GameWindow::~GameWindow() { Close(); }

    bool GameWindow::Open(int width, int height, std::string& error)
    {
        State& s = *m;
        s.mainThread = ::GetCurrentThreadId();
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = &State::WindowProc;
        wc.hInstance = ::GetModuleHandleA(nullptr);
        wc.hCursor = ::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
        wc.lpszClassName = kClass;
        ::RegisterClassExA(&wc);
        RECT frame{0, 0, width, height};
        ::AdjustWindowRectEx(&frame, kStyle, FALSE, 0);
        s.window = ::CreateWindowExA(0, kClass, kTitle, kStyle, 40, 40, frame.right - frame.left,
                                     frame.bottom - frame.top, nullptr, nullptr, wc.hInstance, &s);
        if (!s.window)
        {
            error = "cannot create the game window (error " + std::to_string(::GetLastError()) +
                    "); is there a display? tools/play and tools/test run the game under xvfb-run";
            return false;
        }
        s.made = s.window;
        ::QueryPerformanceCounter(reinterpret_cast<LARGE_INTEGER*>(&s.createdAt));
        const bool minimised = width == 0 || height == 0;
        ::ShowWindow(s.window, minimised ? SW_SHOWMINIMIZED : SW_SHOW);
        ::SetForegroundWindow(s.window);
        ::UpdateWindow(s.window);
        RECT client{};
        ::GetClientRect(s.window, &client);
        s.clientWidth = minimised ? 0 : client.right - client.left;
        s.clientHeight = minimised ? 0 : client.bottom - client.top;
        s.createdWidth = client.right - client.left;
        s.createdHeight = client.bottom - client.top;
        s.windowThread = ::GetWindowThreadProcessId(s.window, nullptr);
        // The player's pointer rests over the game.
        POINT centre{s.createdWidth / 2, s.createdHeight / 2};
        ::ClientToScreen(s.window, &centre);
        ::SetCursorPos(centre.x, centre.y);
        s.foundByTitle = ::FindWindowA(nullptr, kTitle) == s.window;
        s.foreground = ::GetForegroundWindow() == s.window;
        s.Pump();
        return s.StartRenderThread(error) && s.OpenInput(error);
    }

    // Messages are still handled during the wait. Fractions of a millisecond are cut off, so 0.25
    // becomes 250 and 0.0004 becomes 0, which returns at once.
    void GameWindow::Wait(double seconds)
    {
        m->WaitPumping(nullptr, static_cast<DWORD>(seconds * 1000.0));
    }

    void GameWindow::Close()
    {
        State& s = *m;
        s.StopRenderThread();
        s.CloseInput();
        if (s.window)
        {
            ::DestroyWindow(s.window);
            s.Pump();
            s.window = nullptr;
        }
        if (s.other)
        {
            ::DestroyWindow(s.other);
            s.Pump();
            s.other = nullptr;
        }
        for (HANDLE* h : {&s.work, &s.idle, &s.ready, &s.viewReleased, &s.windowResized})
            if (*h)
            {
                ::CloseHandle(*h);
                *h = nullptr;
            }
    }

    // Null before Open and after Close; Report prints the separately kept made handle for that
    // reason.
    void* GameWindow::Handle() const { return m->window; }

    void GameWindow::Observe(WindowRead& read)
    {
        State& s = *m;
        HWND front = ::GetForegroundWindow();
        DWORD process = 0;
        if (front)
            ::GetWindowThreadProcessId(front, &process);
        // The two known windows are matched by handle before the process is looked at, since both
        // belong to this process. "plugin" is therefore any further window of the process, and
        // "outside" one of another process.
        if (!front || front == ::GetDesktopWindow())
            read.front = "none";
        else if (front == s.window)
            read.front = "game";
        else if (front == s.other)
            read.front = "other";
        else
            read.front = process == ::GetCurrentProcessId() ? "plugin" : "outside";
        POINT at{};
        // Client coordinates, so they are negative when the pointer is left of or above the client
        // area. If a call fails, the values in read stay as they were.
        if (s.window && ::GetCursorPos(&at) && ::ScreenToClient(s.window, &at))
        {
            read.cursorX = at.x;
            read.cursorY = at.y;
        }
    }

    // Raw performance counter ticks, not milliseconds; 0 if no window was made.
    long long GameWindow::CreatedAt() const { return m->createdAt; }
    int GameWindow::ClientWidth() const { return m->clientWidth; }
    int GameWindow::ClientHeight() const { return m->clientHeight; }
    int GameWindow::KeyMessages() const { return m->keyMessages; }
    int GameWindow::MouseMessages() const { return m->mouseMessages; }

    void GameWindow::Report(std::FILE* r) const
    {
        const State& s = *m;
        std::fprintf(r, "window-title=%s\n", kTitle);
        std::fprintf(r, "window-found-by-title=%d\n", s.foundByTitle ? 1 : 0);
        std::fprintf(r, "window-client=%d %d\n", s.createdWidth, s.createdHeight);
        std::fprintf(r, "window-handle=0x%016llX\n",
                     static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(s.made)));
        std::fprintf(r, "main-thread=%lu\n", static_cast<unsigned long>(s.mainThread));
        std::fprintf(r, "window-thread=%lu\n", static_cast<unsigned long>(s.windowThread));
        std::fprintf(r, "render-thread=%lu\n", static_cast<unsigned long>(s.renderThread));
        std::fprintf(r, "present-thread=%lu\n", static_cast<unsigned long>(s.presentThread.load()));
        std::fprintf(r, "present-count=%llu\n", static_cast<unsigned long long>(s.presents.load()));
        std::fprintf(r, "present-errors=%llu\n", static_cast<unsigned long long>(s.presentErrors.load()));
        std::fprintf(r, "resizes=%llu\n", static_cast<unsigned long long>(s.resizes.load()));
        std::fprintf(r, "resize-errors=%llu\n", static_cast<unsigned long long>(s.resizeErrors.load()));
        std::fprintf(r, "window-thread-resizes=%llu\n", static_cast<unsigned long long>(s.windowResizes.load()));
        std::fprintf(r, "swap-chains=%llu\n", static_cast<unsigned long long>(s.swapChainsMade.load()));
        std::fprintf(r, "buffer-size=%d %d\n", s.bufferWidth, s.bufferHeight);
        std::fprintf(r, "present-longest-ms=%.0f\nresize-longest-ms=%.0f\n", s.presentLongestMs, s.resizeLongestMs);
        std::fprintf(r, "screenshots=%llu\n", static_cast<unsigned long long>(s.screenshots.load()));
        std::fprintf(r, "screenshot-errors=%llu\n", static_cast<unsigned long long>(s.screenshotErrors.load()));
        for (const auto& [file, colour] : s.screenColours)
            std::fprintf(r, "screen-colour-%s=%s\n", file.c_str(), colour.c_str());
        std::fprintf(r, "window-foreground=%d\n", s.foreground ? 1 : 0);
        std::fprintf(r, "window-refocused=%d\n", s.refocused);
        std::fprintf(r, "window-key-messages=%d\n", s.keyMessages.load());
        std::fprintf(r, "window-mouse-messages=%d\n", s.mouseMessages.load());
        std::fprintf(r, "input-errors=%llu\n", static_cast<unsigned long long>(s.inputErrors));
        std::fprintf(r, "input-reacquired=%llu\n", static_cast<unsigned long long>(s.reacquired));
        // The calls made while the function's entry led into another module, and that module.
        const std::pair<const char*, const Detours*> detours[] = {{"present", &s.presentDetours},
                                                                  {"resize", &s.resizeDetours},
                                                                  {"input-state", &s.stateDetours},
                                                                  {"input-data", &s.dataDetours}};
        for (const auto& [name, d] : detours)
            std::fprintf(r, "%s-detoured=%llu\n%s-detour=%s\n", name, static_cast<unsigned long long>(d->calls.load()),
                         name, d->module.c_str());
        // The libraries in use, by their file names.
        for (const char* name : {"d3d11.dll", "dxgi.dll", "dinput8.dll"})
        {
            char path[MAX_PATH] = {};
            HMODULE module = ::GetModuleHandleA(name);
            if (module)
                ::GetModuleFileNameA(module, path, MAX_PATH);
            std::fprintf(r, "module-%.*s=%s\n", static_cast<int>(std::strlen(name) - 4), name, path);
        }
        if (!s.lastError.empty())
            std::fprintf(r, "device-error=%s\n", s.lastError.c_str());
    }
}
