/*
 * Runs a real window, a Direct3D 11 render thread and DirectInput devices inside the test process,
 * and sends synthetic input to them. The window comes first: the render thread reads its client
 * size and the input devices are bound to its handle. The thread that made the window must keep
 * pumping messages, so its waits go through PumpUntil rather than blocking outright. The render
 * thread reports back through atomics alone: flags for started, failed and ended, plus counters
 * the tests read. Teardown runs in reverse, with the renderer stopped before the window is
 * destroyed.
 */
#include "EditorFixture.h"

#include <psapi.h>

#include <cstring>
#include <vector>

namespace EditorFixture
{
    namespace
    {
        constexpr const char* kClass = "LorvaneTestGame";

        HMODULE LoadSystemLibrary(const char* name)
        {
            char path[MAX_PATH];
            const UINT n = ::GetSystemDirectoryA(path, MAX_PATH);
            // The 2 covers the backslash and the terminating null: a 19-character folder plus
            // "dinput8.dll" needs 19 + 11 + 2 = 32. If the buffer is too small, the call returns
            // the size it needs, which this test rejects as well.
            if (n == 0 || n + std::strlen(name) + 2 > MAX_PATH)
                return nullptr;
            return ::LoadLibraryA((std::string(path, n) + "\\" + name).c_str());
        }

        // Counts for the whole process, across Game objects, and is not reset, so compare readings
        // from before and after.
        std::atomic<unsigned long> g_KeyMenus{0};

        LRESULT CALLBACK GameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
        {
            // The system uses the low four bits of wParam itself, so they are masked off before
            // comparing.
            if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_KEYMENU)
            {
                // Seen; the window menu itself is not opened here.
                ++g_KeyMenus;
                return 0;
            }
            return ::DefWindowProcA(window, message, wParam, lParam);
        }

        // The data formats of the game's reads, spelled here (the library's
        // own come with its import library).
        constexpr GUID kXAxis = {0xA36D02E0, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
        constexpr GUID kYAxis = {0xA36D02E1, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
        constexpr GUID kZAxis = {0xA36D02E2, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
        constexpr GUID kButton = {0xA36D02F0, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
        constexpr GUID kKey = {0x55728220, 0xD33C, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
        constexpr GUID kIDirectInput8A = {0xBF798030, 0x483A, 0x4DA2, {0xAA, 0x99, 0x5D, 0x64, 0xED, 0x36, 0x97, 0x00}};
        constexpr GUID kSysMouse = {0x6F1D2B60, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
        constexpr GUID kSysKeyboard = {0x6F1D2B61, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

        // Static because the returned DIDATAFORMAT only points at these entries; a local array
        // would be gone by the time SetDataFormat reads it.
        DIOBJECTDATAFORMAT g_MouseObjects[11];
        DIOBJECTDATAFORMAT g_KeyObjects[256];

        DIDATAFORMAT MouseFormat()
        {
            g_MouseObjects[0] = {&kXAxis, 0, DIDFT_AXIS | DIDFT_ANYINSTANCE, 0};
            g_MouseObjects[1] = {&kYAxis, 4, DIDFT_AXIS | DIDFT_ANYINSTANCE, 0};
            g_MouseObjects[2] = {&kZAxis, 8, DIDFT_AXIS | DIDFT_ANYINSTANCE | DIDFT_OPTIONAL, 0};
            // Buttons take one byte each at offsets 12 to 19, after three 4-byte axes, which makes
            // the 20 bytes given below. Only the first two are required, so SetDataFormat still
            // succeeds on a mouse with fewer than eight.
            for (int i = 0; i < 8; ++i)
                g_MouseObjects[3 + i] = {&kButton, static_cast<DWORD>(12 + i),
                                         DIDFT_BUTTON | DIDFT_ANYINSTANCE | (i > 1 ? DIDFT_OPTIONAL : 0u), 0};
            return {sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), DIDF_RELAXIS, 20, 11, g_MouseObjects};
        }

        DIDATAFORMAT KeyboardFormat()
        {
            // Offset and instance are both i, so the state byte at index i belongs to key i. All
            // are optional, since no keyboard has all 256.
            for (DWORD i = 0; i < 256; ++i)
                g_KeyObjects[i] = {&kKey, i, DIDFT_BUTTON | DIDFT_MAKEINSTANCE(i) | DIDFT_OPTIONAL, 0};
            return {sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), DIDF_RELAXIS, 256, 256, g_KeyObjects};
        }

        bool Prepare(IDirectInputDevice8A* device, const DIDATAFORMAT& format, HWND window)
        {
            if (FAILED(device->SetDataFormat(&format)))
                return false;
            // Background access keeps input arriving while another window is in front.
            device->SetCooperativeLevel(window, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND);
            // DirectInput's default buffer size is 0, which gives no buffered data. The size has
            // to be set before Acquire, as it cannot change on an acquired device.
            DIPROPDWORD buffer{};
            buffer.diph.dwSize = sizeof(DIPROPDWORD);
            buffer.diph.dwHeaderSize = sizeof(DIPROPHEADER);
            buffer.diph.dwHow = DIPH_DEVICE;
            buffer.dwData = 64;
            device->SetProperty(DIPROP_BUFFERSIZE, &buffer.diph);
            return SUCCEEDED(device->Acquire());
        }
    }

    unsigned long Game::KeyMenus() { return g_KeyMenus; }

    Game::~Game()
    {
        // The render thread uses this object and its window, so it must be joined before either
        // goes away. Run the destructor on the thread that made the window, because DestroyWindow
        // fails from another.
        StopRenderer();
        if (m_Mouse)
            m_Mouse->Release();
        if (m_Keyboard)
            m_Keyboard->Release();
        if (m_Input)
            m_Input->Release();
        DestroyGameWindow();
    }

    bool Game::CreateGameWindow(int width, int height)
    {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = GameProc;
        wc.hInstance = ::GetModuleHandleA(nullptr);
        wc.lpszClassName = kClass;
        wc.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
        ::RegisterClassExA(&wc);
        // One zero dimension is enough to get the zero-sized pop-up.
        if (width == 0 || height == 0)
        {
            m_Window = ::CreateWindowExA(0, kClass, kTitle, WS_POPUP | WS_VISIBLE, 100, 100, 0, 0, nullptr, nullptr,
                                         wc.hInstance, nullptr);
        }
        else
        {
            // The rectangle grows outwards from the client area, so left and top turn negative.
            // With 8-pixel borders and 31 pixels above, 800 x 600 becomes {-8, -31, 808, 608}, a
            // window of 816 x 639.
            RECT r{0, 0, width, height};
            ::AdjustWindowRectEx(&r, WS_OVERLAPPEDWINDOW, FALSE, 0);
            m_Window = ::CreateWindowExA(0, kClass, kTitle, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 80,
                                         r.right - r.left, r.bottom - r.top, nullptr, nullptr, wc.hInstance, nullptr);
        }
        if (!m_Window)
            return false;
        ::SetForegroundWindow(m_Window);
        Pump();
        return true;
    }

    void Game::DestroyGameWindow()
    {
        if (m_Window)
        {
            // Does nothing if the renderer has already been joined.
            StopRenderer();
            ::DestroyWindow(m_Window);
            m_Window = nullptr;
            Pump();
        }
    }

    void Game::Pump()
    {
        MSG msg;
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
    }

    void Game::PumpFor(int ms)
    {
        // The condition is never met, so only the timeout ends the wait.
        PumpUntil([] { return false; }, ms);
    }

    void Game::ResizeClient(int width, int height)
    {
        RECT r{0, 0, width, height};
        ::AdjustWindowRectEx(&r, WS_OVERLAPPEDWINDOW, FALSE, 0);
        ::SetWindowPos(m_Window, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        Pump();
    }

    bool Game::StartRenderer()
    {
        // Set before the thread starts, or RenderLoop could find it false and leave at once.
        m_Rendering = true;
        m_Renderer = std::thread([this] { RenderLoop(); });
        // The game's thread keeps pumping while its renderer starts.
        PumpUntil([this] { return m_RendererReady || m_RendererFailed; }, 20000);
        // False also covers a timeout, when the thread may still be starting. Even after a failure
        // the thread stays joinable until StopRenderer.
        return m_RendererReady;
    }

    void Game::StopRenderer()
    {
        m_Rendering = false;
        if (m_Renderer.joinable())
        {
            // Pumping: the render thread may wait on this thread's window.
            PumpUntil([this] { return m_RendererEnded.load(); }, 10000);
            m_Renderer.join();
        }
    }

    void Game::RenderLoop()
    {
        m_RenderThreadId = ::GetCurrentThreadId();
        using CreateFn = decltype(&D3D11CreateDeviceAndSwapChain);
        HMODULE d3d11 = LoadSystemLibrary("d3d11.dll");
        auto create = d3d11 ? reinterpret_cast<CreateFn>(
                                  reinterpret_cast<void*>(::GetProcAddress(d3d11, "D3D11CreateDeviceAndSwapChain")))
                            : nullptr;
        RECT client{};
        ::GetClientRect(m_Window, &client);
        DXGI_SWAP_CHAIN_DESC desc{};
        desc.BufferDesc.Width = static_cast<UINT>(client.right);
        desc.BufferDesc.Height = static_cast<UINT>(client.bottom);
        desc.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        desc.SampleDesc.Count = 1;
        desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
        desc.BufferCount = 2;
        desc.OutputWindow = m_Window;
        desc.Windowed = TRUE;
        desc.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
        IDXGISwapChain* swapChain = nullptr;
        ID3D11Device* device = nullptr;
        ID3D11DeviceContext* context = nullptr;
        if (!create || FAILED(create(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                     &desc, &swapChain, &device, nullptr, &context)))
        {
            m_RendererFailed = true;
            // Lets StopRenderer go straight to the join instead of pumping for its full 10
            // seconds.
            m_RendererEnded = true;
            return;
        }
        // Stored before m_RendererReady is raised, so the width is there once StartRenderer
        // returns true.
        m_BufferWidth = desc.BufferDesc.Width;
        m_RendererReady = true;
        LONG width = client.right, height = client.bottom;
        while (m_Rendering)
        {
            ::GetClientRect(m_Window, &client);
            // A minimised window has a 0 x 0 client area and is skipped. Going from 800 x 600 to
            // minimised and back therefore causes no resize.
            if (client.right > 0 && client.bottom > 0 && (client.right != width || client.bottom != height))
            {
                width = client.right;
                height = client.bottom;
                // Counts attempts, failed ones included. The new size is already remembered, so a
                // failed resize is not retried each frame.
                ++m_Resizes;
                // A count of 0 and the unknown format keep the existing ones.
                if (FAILED(swapChain->ResizeBuffers(0, static_cast<UINT>(width), static_cast<UINT>(height),
                                                    DXGI_FORMAT_UNKNOWN, 0)))
                    ++m_FailedResizes;
                // Asks the swap chain itself, so a failed resize does not report the requested
                // width.
                DXGI_SWAP_CHAIN_DESC now{};
                swapChain->GetDesc(&now);
                m_BufferWidth = now.BufferDesc.Width;
            }
            // An occluded window returns a success status and is not counted as a failure.
            if (FAILED(swapChain->Present(0, 0)))
                ++m_FailedPresents;
            ++m_Frames;
            ::Sleep(5);
        }
        context->Release();
        swapChain->Release();
        device->Release();
        // Raised after the last release, so StopRenderer keeps pumping while the swap chain is
        // torn down.
        m_RendererEnded = true;
    }

    bool Game::CreateInput()
    {
        using CreateFn = HRESULT(WINAPI*)(HINSTANCE, DWORD, REFIID, LPVOID*, LPUNKNOWN);
        HMODULE dinput = LoadSystemLibrary("dinput8.dll");
        auto create = dinput ? reinterpret_cast<CreateFn>(
                                   reinterpret_cast<void*>(::GetProcAddress(dinput, "DirectInput8Create")))
                             : nullptr;
        if (!create || FAILED(create(::GetModuleHandleA(nullptr), 0x0800, kIDirectInput8A,
                                     reinterpret_cast<void**>(&m_Input), nullptr)))
            return false;
        // On failure, whatever was already created stays in the members for the destructor to
        // release.
        if (FAILED(m_Input->CreateDevice(kSysMouse, &m_Mouse, nullptr)) ||
            FAILED(m_Input->CreateDevice(kSysKeyboard, &m_Keyboard, nullptr)))
            return false;
        return Prepare(m_Mouse, MouseFormat(), m_Window) && Prepare(m_Keyboard, KeyboardFormat(), m_Window);
    }

    void MoveMouse(int dx, int dy)
    {
        INPUT input{};
        input.type = INPUT_MOUSE;
        input.mi.dx = dx;
        input.mi.dy = dy;
        // Without the absolute flag, dx and dy are relative movement.
        input.mi.dwFlags = MOUSEEVENTF_MOVE;
        ::SendInput(1, &input, sizeof(INPUT));
    }

    void PressMouseButton(bool down)
    {
        INPUT input{};
        input.type = INPUT_MOUSE;
        input.mi.dwFlags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
        ::SendInput(1, &input, sizeof(INPUT));
    }

    void PressKey(WORD scanCode, bool down)
    {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wScan = scanCode;
        // The scan code is used instead of a virtual key. The extended-key flag is not set, so
        // 0x38 presses the left Alt, not the right.
        input.ki.dwFlags = KEYEVENTF_SCANCODE | (down ? 0u : static_cast<DWORD>(KEYEVENTF_KEYUP));
        ::SendInput(1, &input, sizeof(INPUT));
    }

    std::string LoadedModulePaths(const char* fileName)
    {
        std::vector<HMODULE> modules(1024);
        DWORD needed = 0;
        // Failure gives an empty string, the same as no match.
        if (!::EnumProcessModules(::GetCurrentProcess(), modules.data(),
                                  static_cast<DWORD>(modules.size() * sizeof(HMODULE)), &needed))
            return {};
        std::string paths;
        // needed is the byte size of the full list and can exceed the array: with 8-byte handles,
        // 8800 bytes means 1100 modules, but only the first 1024 are read.
        for (DWORD i = 0; i < needed / sizeof(HMODULE) && i < modules.size(); ++i)
        {
            char path[MAX_PATH] = {};
            if (!::GetModuleFileNameA(modules[i], path, MAX_PATH))
                continue;
            const char* base = std::strrchr(path, '\\');
            base = base ? base + 1 : path;
            // Ignores case but compares the whole name, extension included.
            if (::lstrcmpiA(base, fileName) == 0)
                paths += (paths.empty() ? "" : "|") + std::string(path);
        }
        return paths;
    }
}
