#include "GameWindowState.h"

#include <algorithm>

namespace StandIn
{
    bool GameWindow::State::OpenInput(std::string& error)
    {
        HMODULE dinput = LoadSystemLibrary("dinput8.dll");
        using CreateFn = HRESULT(WINAPI*)(HINSTANCE, DWORD, REFIID, void**, IUnknown*);
        auto create = dinput ? reinterpret_cast<CreateFn>(::GetProcAddress(dinput, "DirectInput8Create")) : nullptr;
        if (!create)
        {
            error = "cannot load dinput8.dll from the system folder";
            return false;
        }
        HRESULT hr = create(::GetModuleHandleA(nullptr), DIRECTINPUT_VERSION, IID_IDirectInput8A,
                            reinterpret_cast<void**>(&input), nullptr);
        if (FAILED(hr))
        {
            error = "DirectInput8Create failed " + Hex(hr);
            return false;
        }
        struct Device
        {
            const GUID& guid;
            const DIDATAFORMAT& format;
            IDirectInputDevice8A** out;
            const char* name;
        };
        const Device devices[] = {{GUID_SysMouse, c_dfDIMouse2, &mouse, "mouse"},
                                  {GUID_SysKeyboard, c_dfDIKeyboard, &keyboard, "keyboard"}};
        for (const Device& d : devices)
        {
            hr = input->CreateDevice(d.guid, d.out, nullptr);
            IDirectInputDevice8A* dev = *d.out;
            DIPROPDWORD size{};
            size.diph.dwSize = sizeof size;
            size.diph.dwHeaderSize = sizeof size.diph;
            size.diph.dwHow = DIPH_DEVICE;
            size.dwData = kBufferedEvents;
            if (SUCCEEDED(hr))
                hr = dev->SetDataFormat(&d.format);
            if (SUCCEEDED(hr))
                hr = dev->SetCooperativeLevel(window, DISCL_FOREGROUND | DISCL_NONEXCLUSIVE);
            if (SUCCEEDED(hr))
                hr = dev->SetProperty(DIPROP_BUFFERSIZE, &size.diph);
            if (FAILED(hr))
            {
                error = std::string("cannot set up the DirectInput ") + d.name + " " + Hex(hr);
                return false;
            }
            dev->Acquire();   // again every frame it is lost
        }
        return true;
    }

    void GameWindow::State::CloseInput()
    {
        for (IDirectInputDevice8A* dev : {mouse, keyboard})
            if (dev)
                dev->Unacquire();
        Release(mouse);
        Release(keyboard);
        Release(input);
    }

    std::string GameWindow::State::ObserveReads(IDirectInputDevice8A* dev)
    {
        dataDetours.Observe(Entry(dev, 10));
        return stateDetours.Observe(Entry(dev, 9));
    }

    template <class Fill>
    int GameWindow::State::Read(IDirectInputDevice8A* dev, DWORD size, void* data, Fill&& onEvents)
    {
        HRESULT hr = dev->GetDeviceState(size, data);
        if (hr == DIERR_INPUTLOST || hr == DIERR_NOTACQUIRED)
        {
            ++reacquired;
            dev->Acquire();
            hr = dev->GetDeviceState(size, data);
        }
        if (FAILED(hr))
        {
            std::memset(data, 0, size);
            if (hr != DIERR_INPUTLOST && hr != DIERR_NOTACQUIRED)
                ++inputErrors;
            return 0;
        }
        DIDEVICEOBJECTDATA events[kBufferedEvents];
        DWORD count = kBufferedEvents;
        hr = dev->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), events, &count, 0);
        if (FAILED(hr) && hr != DIERR_INPUTLOST && hr != DIERR_NOTACQUIRED)
            ++inputErrors;
        if (FAILED(hr))
            count = 0;
        onEvents(events, count);
        return static_cast<int>(count);
    }

    void GameWindow::BeginFrame(InputRead& read)
    {
        State& s = *m;
        s.Pump();
        // Nothing of this process in front (the desktop has the focus, as
        // after the window came back from the task bar): the player clicks
        // into the game. A window of another application or of the plug-in
        // in front stays there.
        if (s.window && !s.OwnWindowInFront() && !::IsIconic(s.window))
        {
            ++s.refocused;
            ::SetForegroundWindow(s.window);
            s.Pump();
        }
        if (!s.mouse || !s.keyboard)
            return;
        DIMOUSESTATE2 mouse{};
        static_assert(sizeof mouse == 20, "the extended mouse state is 20 bytes");
        // Observed before the reads, which follow each other as closely as
        // the game's do.
        read.detour = s.ObserveReads(s.mouse);
        const std::string keyboardDetour = s.ObserveReads(s.keyboard);
        read.mouseEvents = s.Read(s.mouse, sizeof mouse, &mouse, [](const DIDEVICEOBJECTDATA*, DWORD) {});
        read.mouseDx = mouse.lX;
        read.mouseDy = mouse.lY;
        read.mouseWheel = mouse.lZ;
        for (unsigned b = 0; b < 8; ++b)
            if (mouse.rgbButtons[b] & 0x80)
                read.mouseButtons |= 1u << b;
        unsigned char keys[256] = {};
        read.keyEvents = s.Read(s.keyboard, sizeof keys, keys, [&](const DIDEVICEOBJECTDATA* events, DWORD count) {
            for (DWORD i = 0; i < count; ++i)
                read.keyLog += (read.keyLog.empty() ? "" : "|") + KeyName(events[i].dwOfs) +
                               ((events[i].dwData & 0x80) ? "+" : "-");
        });
        for (unsigned k = 0; k < 256; ++k)
            if (keys[k] & 0x80)
                read.keysDown += (read.keysDown.empty() ? "" : "|") + KeyName(k);
        if (keyboardDetour != read.detour)
            read.detour += "|" + keyboardDetour;
    }

    void GameWindow::Inject(const Event& e)
    {
        State& s = *m;
        INPUT in{};
        switch (e.kind)
        {
        case Event::Kind::KeyDown:
        case Event::Kind::KeyUp:
        {
            in.type = INPUT_KEYBOARD;
            in.ki.wVk = static_cast<WORD>(e.key.vk);
            const unsigned scan = e.key.dik ? e.key.dik : ::MapVirtualKeyA(e.key.vk, MAPVK_VK_TO_VSC);
            in.ki.wScan = static_cast<WORD>(scan & 0x7F);
            in.ki.dwFlags = (scan & 0x80 ? KEYEVENTF_EXTENDEDKEY : 0) | (e.kind == Event::Kind::KeyUp ? KEYEVENTF_KEYUP : 0);
            break;
        }
        case Event::Kind::MouseMove:
            in.type = INPUT_MOUSE;
            in.mi.dx = e.x;
            in.mi.dy = e.y;
            in.mi.dwFlags = MOUSEEVENTF_MOVE;
            break;
        case Event::Kind::MouseWheel:
            in.type = INPUT_MOUSE;
            in.mi.mouseData = static_cast<DWORD>(e.x * WHEEL_DELTA);
            in.mi.dwFlags = MOUSEEVENTF_WHEEL;
            break;
        case Event::Kind::MouseDown:
        case Event::Kind::MouseUp:
        {
            static const DWORD down[] = {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_MIDDLEDOWN};
            static const DWORD up[] = {MOUSEEVENTF_LEFTUP, MOUSEEVENTF_RIGHTUP, MOUSEEVENTF_MIDDLEUP};
            in.type = INPUT_MOUSE;
            in.mi.dwFlags = (e.kind == Event::Kind::MouseDown ? down : up)[e.x];
            break;
        }
        case Event::Kind::Resize:
        {
            if (e.x == 0 || e.y == 0)
            {
                ::ShowWindow(s.window, SW_MINIMIZE);
                return;
            }
            if (::IsIconic(s.window))
                ::ShowWindow(s.window, SW_RESTORE);
            RECT frame{0, 0, e.x, e.y};
            ::AdjustWindowRectEx(&frame, kStyle, FALSE, 0);
            ::SetWindowPos(s.window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                           SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            return;
        }
        case Event::Kind::RemakeSwapChain:
            s.remakeAsked = true;
            return;
        case Event::Kind::WindowResize:
            // Made by the window thread at the next frame's hand-over.
            s.resizeAskedWidth = e.x;
            s.resizeAskedHeight = e.y;
            return;
        case Event::Kind::Screenshot:
            return;
        case Event::Kind::MouseTo:
        {
            // An absolute move: the point in the primary screen's 0..65535
            // scale, rounded up so that it maps back onto the same pixel.
            POINT at{e.x, e.y};
            ::ClientToScreen(s.window, &at);
            const long long w = std::max(1, ::GetSystemMetrics(SM_CXSCREEN));
            const long long h = std::max(1, ::GetSystemMetrics(SM_CYSCREEN));
            in.type = INPUT_MOUSE;
            in.mi.dx = static_cast<LONG>((at.x * 65536LL + w - 1) / w);
            in.mi.dy = static_cast<LONG>((at.y * 65536LL + h - 1) / h);
            in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
            break;
        }
        // A window brought to the front comes to the top too, as the task
        // switcher and a click do (with no window manager, Wine changes
        // only the focus).
        case Event::Kind::FocusOther:
            if (HWND other = s.Other())
            {
                ::SetWindowPos(other, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
                ::SetForegroundWindow(other);
                s.Pump();
            }
            return;
        case Event::Kind::FocusGame:
            ::SetWindowPos(s.window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
            ::SetForegroundWindow(s.window);
            s.Pump();
            return;
        case Event::Kind::Wait:
            s.WaitPumping(nullptr, static_cast<DWORD>(e.seconds * 1000.0));
            return;
        }
        ::SendInput(1, &in, sizeof in);
    }
}
