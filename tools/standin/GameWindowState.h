// What the stand-in game's window (GameWindow.h) holds, shared by the files
// it is made of:
//   GameWindow.cpp         the window and its message pump, the window of
//                          another application, what the game sees of the
//                          windows, the report;
//   GameWindowRender.cpp   the render thread: the device, the swap chain,
//                          the presents and resizes, the screenshots and the
//                          read-back of the picture's top rows;
//   GameWindowInput.cpp    the DirectInput devices and the input a scenario
//                          injects;
//   GameWindowDetours.cpp  where the entry of a function the game calls leads.
#pragma once

#include "GameWindow.h"

#define DIRECTINPUT_VERSION 0x0800
#include <windows.h>
#include <d3d11.h>
#include <dinput.h>
#include <dxgi.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace StandIn
{
    inline constexpr const char* kTitle = "Skyrim Special Edition";   // the game's window title (WindowName)
    inline constexpr const char* kClass = "Skyrim Special Edition";
    inline constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    inline constexpr DWORD kBufferedEvents = 64;   // DIPROP_BUFFERSIZE of both devices
    inline constexpr UINT kSwapBuffers = 1;
    inline constexpr DXGI_FORMAT kFormat = DXGI_FORMAT_R8G8B8A8_UNORM;
    // The window of another application a scenario brings to the front.
    inline constexpr const char* kOtherTitle = "Another Application";
    inline constexpr const char* kOtherClass = "StandInOtherApplication";
    // The rows at the top of the picture read back after each present.
    inline constexpr UINT kTopRows = 2;

    template <class T>
    void Release(T*& p)
    {
        if (p)
            p->Release();
        p = nullptr;
    }

    // A library of the system folder (never one of that name in the game folder).
    inline HMODULE LoadSystemLibrary(const char* name)
    {
        char path[MAX_PATH];
        const UINT n = ::GetSystemDirectoryA(path, MAX_PATH);
        if (n == 0 || n + 1 + std::strlen(name) >= MAX_PATH)
            return nullptr;
        std::strcat(path, "\\");
        std::strcat(path, name);
        return ::LoadLibraryA(path);
    }

    inline std::string Hex(HRESULT hr)
    {
        char text[16];
        std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
        return text;
    }

    // ---- detour observation (GameWindowDetours.cpp) ----

    // Entry `slot` of a COM object's table of functions.
    inline const void* Entry(const void* object, std::size_t slot)
    {
        return (*static_cast<void* const* const*>(object))[slot];
    }

    // Where a function's entry leads, as a debugger would see it: the
    // file name of the module its leading jumps (E9 rel32, EB rel8,
    // FF 25 through a pointer) end in when that is another module than
    // the function's own; "(no module)" when they end outside every
    // module; empty when the entry is the function's own code.
    std::string DetourOf(const void* entry);

    // The calls of one game function and how many of them went through a detour.
    struct Detours
    {
        std::atomic<std::uint64_t> calls{0};
        std::string module;   // of the last detoured call; read once the calling thread is done

        // The module the call is about to go into, or empty.
        std::string Observe(const void* entry);
    };

    struct GameWindow::State
    {
        HWND window = nullptr;
        HWND made = nullptr;   // the window as made (the report's, after it is gone)
        DWORD mainThread = 0;
        DWORD windowThread = 0;
        int createdWidth = 0, createdHeight = 0;
        bool foundByTitle = false;
        std::atomic<int> clientWidth{0}, clientHeight{0};
        std::atomic<int> sizeMessages{0};
        std::atomic<int> keyMessages{0}, mouseMessages{0};
        bool foreground = false;
        int refocused = 0;
        long long createdAt = 0;   // the performance counter when the window was made

        // The render thread and its hand-off.
        HANDLE thread = nullptr;
        DWORD renderThread = 0;
        HANDLE work = nullptr;    // auto-reset: a job (or the stop) is waiting
        HANDLE idle = nullptr;    // manual-reset: no job in hand
        HANDLE ready = nullptr;   // manual-reset: the device exists (or failed)
        std::mutex lock;
        PresentJob job;
        bool stop = false;
        std::string deviceError;

        // A resize the window thread makes itself ("resize-from-window"): at
        // the next frame's hand-over it asks the render thread to let go of
        // its view of the buffer, waits for that while it pumps messages
        // (the render thread lets go before it presents, so the resize meets
        // the present in flight), sizes the window and resizes the buffers;
        // the render thread makes its view again once the resize is done.
        int resizeAskedWidth = 0, resizeAskedHeight = 0;   // the window thread's; 0: none
        std::atomic<bool> windowResizing{false};
        HANDLE viewReleased = nullptr;   // manual-reset
        HANDLE windowResized = nullptr;  // manual-reset
        std::atomic<std::uint64_t> windowResizes{0};

        // "remake-swap-chain": the render thread lets go of its swap chain at
        // the next frame and makes a new one on the same device and window
        // (as a display-mode change, or an injector at start, does).
        bool remakeAsked = false;                // the window thread's
        std::atomic<bool> remakeSwapChain{false};
        std::atomic<std::uint64_t> swapChainsMade{1};

        // The render thread's own.
        ID3D11Device* device = nullptr;
        ID3D11DeviceContext* context = nullptr;
        IDXGISwapChain* swapChain = nullptr;
        ID3D11RenderTargetView* view = nullptr;
        int bufferWidth = 0, bufferHeight = 0;
        std::atomic<std::uint64_t> presents{0}, presentErrors{0}, resizes{0}, resizeErrors{0};
        std::atomic<std::uint64_t> screenshots{0}, screenshotErrors{0};
        std::atomic<DWORD> presentThread{0};
        std::string lastError;   // the render thread's, read after it stopped
        Detours presentDetours, resizeDetours;   // IDXGISwapChain::Present (entry 8), ResizeBuffers (entry 13)
        // What the screen showed at the client area's centre right after each
        // screenshot's present ("R G B"), by file: the frame the player saw,
        // where the back buffer alone cannot tell whether it was presented.
        std::vector<std::pair<std::string, std::string>> screenColours;
        double presentLongestMs = 0, resizeLongestMs = 0;   // the longest call of each

        // Input.
        IDirectInput8A* input = nullptr;
        IDirectInputDevice8A* mouse = nullptr;
        IDirectInputDevice8A* keyboard = nullptr;
        std::uint64_t inputErrors = 0, reacquired = 0;
        Detours stateDetours, dataDetours;   // IDirectInputDevice8::GetDeviceState (entry 9), GetDeviceData (entry 10)

        // What a scenario does to the windows, and what the game sees of them.
        HWND other = nullptr;                   // the window of another application
        ID3D11Texture2D* topStaging = nullptr;  // the render thread's, kTopRows of the buffer's width
        UINT topWidth = 0, topHeight = 0;
        std::vector<signed char> drawnOver;     // by frame: 1 drawn over, 0 the game's picture; the render thread's

        // ---- the window and its messages (GameWindow.cpp) ----
        static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM w, LPARAM l);
        void Pump();
        // Waits for `handle` (or `ms` milliseconds), pumping messages meanwhile.
        bool WaitPumping(HANDLE handle, DWORD ms = INFINITE);
        bool OwnWindowInFront() const;
        static LRESULT CALLBACK OtherProc(HWND hwnd, UINT message, WPARAM w, LPARAM l);
        // The other application's window, made the first time it is asked
        // for: a plain window of its own beside the game's.
        HWND Other();

        // ---- the render thread (GameWindowRender.cpp) ----
        // Starts it and waits until its device exists; false with `error` set
        // when either fails.
        bool StartRenderThread(std::string& error);
        // Waits for the last present and stops it.
        void StopRenderThread();
        bool MakeView();
        bool CreateDevice();
        void ResizeIfNeeded();
        void RemakeSwapChain();
        // The window thread's side of a "resize-from-window", once frame's
        // job is handed over.
        void ResizeFromWindowThread(int width, int height);
        void Screenshot(const std::string& file);
        std::string ScreenColour() const;
        void RenderLoop();
        static DWORD WINAPI RenderMain(void* self);
        // The top rows of the presented picture against the colour the game
        // cleared it to: anything else there was drawn over the game's frame.
        void SampleTop(const PresentJob& j);

        // ---- input (GameWindowInput.cpp) ----
        bool OpenInput(std::string& error);
        void CloseInput();
        // The module a device's reads are about to go into, if another (the
        // state read's); counts both reads' detours.
        std::string ObserveReads(IDirectInputDevice8A* dev);
        // One read of a device: the state, then its buffered events.
        template <class Fill>
        int Read(IDirectInputDevice8A* dev, DWORD size, void* data, Fill&& onEvents);
    };
}
