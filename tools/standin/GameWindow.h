// The stand-in game's window, swap chain and input devices, as the game has
// them:
//   - a top-level window titled "Skyrim Special Edition", owned by the game's
//     main thread, which pumps its messages at the start of every frame and
//     whenever it waits;
//   - a Direct3D 11 device and swap chain on it, made and presented once a
//     frame by a render thread of its own; the render thread resizes its
//     buffers when the window's client size changes;
//   - DirectInput 8 mouse and keyboard devices acquired on the window, read
//     every frame on the main thread (the 20-byte mouse state, the 256-byte
//     keyboard state and a buffered read of each);
//   - input injected the way a player makes it (SendInput), and a frame saved
//     as a PNG right after its present.
// What a debugger would see is reported too: whether the entry of the swap
// chain's present and resize functions and of the devices' read functions
// led into another module (a detour) each time the game called them.
// d3d11.dll, dxgi.dll and dinput8.dll are loaded from the system folder, so a
// library of that name in the game folder is never the stand-in's own.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "Scenario.h"

namespace StandIn
{
    // What the input devices gave in one frame.
    struct InputRead
    {
        int mouseDx = 0, mouseDy = 0, mouseWheel = 0;
        unsigned mouseButtons = 0;   // bit n: button n held (0 left, 1 right, 2 middle)
        int mouseEvents = 0;         // buffered events read this frame
        int keyEvents = 0;
        std::string keysDown;        // key names joined with '|'
        std::string keyLog;          // the keyboard's buffered events in order: NAME+ (down), NAME- (up), joined with '|'
        std::string detour;          // the module the state reads went into, when another than the library's
                                     // (the mouse's, then "|" and the keyboard's when they differ)
    };

    // What the game can tell of the windows at the start of a frame.
    struct WindowRead
    {
        // The window in front: "game" (the game window), "other" (the
        // stand-in's window of another application), "plugin" (a window of
        // this process the game did not make), "outside" (another
        // process's), "none".
        std::string front;
        int cursorX = 0, cursorY = 0;   // the system's pointer, in the game window's client area
    };

    // One frame for the render thread.
    struct PresentJob
    {
        int frame = 0;
        float colour[4] = {0, 0, 0, 1};
        std::string screenshot;      // a PNG of this frame after its present, when set
    };

    class GameWindow
    {
    public:
        GameWindow();
        ~GameWindow();
        GameWindow(const GameWindow&) = delete;
        GameWindow& operator=(const GameWindow&) = delete;

        // Creates the window with this client size (0 x 0: minimised), starts
        // the render thread with its device and swap chain, and opens the
        // input devices. False with `error` set when any of it fails.
        bool Open(int width, int height, std::string& error);
        // Waits `seconds`, pumping messages.
        void Wait(double seconds);
        // The window's handle (null before Open).
        void* Handle() const;
        // The start of a frame: the window's messages, then the input devices.
        void BeginFrame(InputRead& read);
        // Hands the frame to the render thread (after the previous one is
        // presented, pumping messages meanwhile).
        void Present(const PresentJob& job);
        // Waits until the frame handed over last is presented (and its
        // screenshot saved), pumping messages.
        void Settle();
        // Input and window lines of the scenario; a wait pumps messages for its time.
        void Inject(const Event& event);
        // After BeginFrame: the window in front and the pointer.
        void Observe(WindowRead& read);
        // Whether something was drawn over the top rows of the game's picture
        // in the presented frame `frame` (read back after its present); false
        // for a frame not presented. Valid after Close.
        bool DrawnOver(int frame) const;
        // Waits for the last present, stops the render thread, closes the window.
        void Close();

        // The performance counter's value when the window was created.
        long long CreatedAt() const;
        int ClientWidth() const;
        int ClientHeight() const;
        // The key and the mouse messages the window's procedure got so far.
        int KeyMessages() const;
        int MouseMessages() const;
        // "key=value" lines: the window, the threads, presents, resizes,
        // errors, and the detours the game's calls went through.
        void Report(std::FILE* report) const;

        struct State;

    private:
        std::unique_ptr<State> m;
    };
}
