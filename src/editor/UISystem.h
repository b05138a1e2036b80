// The editor menu as the window system and the present hook see it. One menu
// exists per renderer and is always held through a shared reference; it dies
// with its last holder.
//
// Threads: in overlay mode every call comes from the editor thread. In
// internal mode HandleMessage comes from the game window's thread (through
// its subclass) while NewFrame, Update and Render come from the thread that
// presents the game's frames. A menu serialises its user-interface state
// between the two with one lock of its own, held only around that state:
// never while it calls into the game or into the window system for the game
// window (showing, focusing or moving a window sends messages to the
// window's thread, whose subclass would then wait for the lock). A frame
// operation therefore waits at most for one HandleMessage to finish.
#pragma once

#include <cstdint>

namespace Systems
{
    class UISystem
    {
    public:
        virtual ~UISystem() = default;
        virtual bool Load() = 0;
        // Nonzero when the message is consumed (the window never sees it).
        virtual std::intptr_t HandleMessage(void* window, unsigned message, std::uintptr_t wParam,
                                            std::intptr_t lParam) = 0;
        virtual void NewFrame() = 0;
        virtual void Update() = 0;
        virtual void Render() = 0;
        // The renderer's device objects let go, to be made again at the next
        // frame for the device objects the renderer now holds (the game made
        // a new swap chain, perhaps on a new device). The render thread.
        virtual void RebuildDeviceObjects() {}
    };
}
