// The menu's two seams. What the menu needs of the system (windows, keys,
// cursor, the input capture) and of the library's platform and renderer back
// ends goes through MenuPlatform: on Windows the real one
// (win/MenuPlatformWin.cpp), in the native tests and the benchmark a headless
// one with no window and no renderer, so the same menu code runs in both.
// What the menu and its panels ask of the camera controller goes through
// ControllerRequests.
#pragma once

#include <cstdint>
#include <string>

struct ImDrawData;

namespace Menu
{
    class MenuPlatform
    {
    public:
        virtual ~MenuPlatform() = default;

        // ---- the system ----
        virtual void* ForegroundWindow() = 0;
        // The game's window, as the window system found it.
        virtual void* GameWindow() = 0;
        // The current-state bit of the key's asynchronous state.
        virtual bool KeyHeld(int virtualKey) = 0;
        virtual bool WindowVisible(void* window) = 0;
        virtual void ShowWindow(void* window, bool show) = 0;
        virtual void SetForegroundWindow(void* window) = 0;
        // Raises or lowers the system cursor's display count.
        virtual void ShowSystemCursor(bool show) = 0;
        // The input capture's block (internal mode).
        virtual void SetInputBlocked(bool blocked) = 0;
        // True in the teardown at process exit, after the other threads were
        // ended (one may have died holding the menu's lock or inside the
        // library).
        virtual bool ProcessEnding() { return false; }
        // The Windows folder, without a trailing backslash; empty when unknown.
        virtual std::string WindowsFolder() = 0;
        virtual bool FileExists(const std::string& path) = 0;

        // ---- the library's back ends ----
        // The largest texture side the renderer's device takes (by its
        // feature level): the font atlas is held to it.
        virtual int MaxTextureSize() = 0;
        virtual bool InitBackends(void* window) = 0;
        virtual void ShutdownBackends() = 0;
        // The platform back end's message handler: nonzero when it took the
        // message.
        virtual std::intptr_t BackendMessage(void* window, unsigned message, std::uintptr_t wParam,
                                             std::intptr_t lParam) = 0;
        // The renderer back end's device objects let go (made again at the
        // next new frame), on the device the system's renderer now holds.
        virtual void RebuildRenderer() = 0;
        // Device objects made when missing, then the renderer's and the
        // platform's new frame.
        virtual void BackendNewFrame() = 0;
        // Binds the render target, clears it when `clear` (overlay mode),
        // draws, and presents the overlay's swap chain when `present`.
        virtual void RenderDrawData(ImDrawData* data, bool clear, const float clearColor[4], bool present) = 0;
    };

    // What the camera controller is asked from the editor's thread: each is
    // a request that runs on the game's main thread at the next camera update.
    struct ControllerRequests
    {
        virtual ~ControllerRequests() = default;
        virtual void ResetState(bool full) = 0;
        virtual void FirstPersonBody() = 0;
        virtual void ThirdPersonArms() = 0;
    };
}
