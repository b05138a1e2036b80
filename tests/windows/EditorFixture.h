// A game for the editor to attach to, inside the test program: a top-level
// window titled like the game's, owned and pumped by the thread that makes
// it (the game's main thread), a Direct3D 11 swap chain on it presented from
// a render thread of its own, and DirectInput 8 mouse and keyboard devices
// acquired on it. The graphics and input libraries are loaded from the
// system folder by path, as the game does; nothing of them is linked.
#pragma once

#ifndef DIRECTINPUT_VERSION
#define DIRECTINPUT_VERSION 0x0800
#endif
#include <windows.h>
#include <d3d11.h>
#include <dinput.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace EditorFixture
{
    constexpr const char* kTitle = "Skyrim Special Edition";

    class Game
    {
    public:
        Game() = default;
        Game(const Game&) = delete;
        Game& operator=(const Game&) = delete;
        ~Game();

        // A captioned, resizable window with a client area of width x height
        // (a zero-sized pop-up for 0 x 0), shown. The calling thread owns it.
        bool CreateGameWindow(int width, int height);
        void DestroyGameWindow();
        HWND Window() const { return m_Window; }
        // Handles every waiting message of the calling thread.
        void Pump();
        // Pumps for `ms` milliseconds.
        void PumpFor(int ms);
        // Pumps until `done()` or `ms` milliseconds; true when done.
        template <typename F>
        bool PumpUntil(F done, int ms)
        {
            const DWORD start = ::GetTickCount();
            while (!done())
            {
                if (static_cast<int>(::GetTickCount() - start) > ms)
                    return false;
                Pump();
                ::Sleep(5);
            }
            return true;
        }
        // The keyboard window-menu commands (Alt) that reached the game's
        // own window procedure.
        static unsigned long KeyMenus();
        // Sets the client size (the render thread resizes its buffers on its
        // next frame).
        void ResizeClient(int width, int height);

        // The render thread: a device and a two-buffer swap chain on the
        // window, one present a frame; when the client size changes it
        // resizes the buffers first.
        bool StartRenderer();
        void StopRenderer();
        unsigned long Frames() const { return m_Frames; }
        DWORD RenderThreadId() const { return m_RenderThreadId; }
        // Presents and resizes that did not return success.
        unsigned long FailedPresents() const { return m_FailedPresents; }
        unsigned long FailedResizes() const { return m_FailedResizes; }
        unsigned long Resizes() const { return m_Resizes; }
        // The swap chain's back-buffer width as of the last frame.
        UINT BufferWidth() const { return m_BufferWidth; }

        // DirectInput devices in the game's manner: the 20-byte mouse state,
        // the 256-byte keyboard state, buffered reads on both.
        bool CreateInput();
        IDirectInputDevice8A* Mouse() const { return m_Mouse; }
        IDirectInputDevice8A* Keyboard() const { return m_Keyboard; }

    private:
        void RenderLoop();

        HWND m_Window = nullptr;
        std::thread m_Renderer;
        std::atomic<bool> m_Rendering{false};
        std::atomic<bool> m_RendererReady{false};
        std::atomic<bool> m_RendererFailed{false};
        std::atomic<bool> m_RendererEnded{false};
        std::atomic<unsigned long> m_Frames{0};
        std::atomic<unsigned long> m_FailedPresents{0};
        std::atomic<unsigned long> m_FailedResizes{0};
        std::atomic<unsigned long> m_Resizes{0};
        std::atomic<UINT> m_BufferWidth{0};
        std::atomic<DWORD> m_RenderThreadId{0};
        IDirectInput8A* m_Input = nullptr;
        IDirectInputDevice8A* m_Mouse = nullptr;
        IDirectInputDevice8A* m_Keyboard = nullptr;
    };

    // Synthesised input, as a player makes it.
    void MoveMouse(int dx, int dy);
    void PressKey(WORD scanCode, bool down);
    void PressMouseButton(bool down);

    // The loaded modules with this file name, their full paths joined by "|".
    std::string LoadedModulePaths(const char* fileName);
}
