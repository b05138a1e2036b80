// The "menu failed" switch, below the window system and the present hook,
// which both set it when an operation of the menu throws and both read it
// before they call the menu.
#pragma once

#include <atomic>

namespace Editor
{
    // Set when an operation of the menu threw. From then on neither the
    // window procedures nor the present hook call the menu, and the game has
    // its input back.
    std::atomic<bool>& MenuFailed();

    // Marks the menu failed and lifts the input capture's block, as closing
    // the menu would (Left Shift pressed and released); true for the first
    // failure only, which the caller logs.
    bool FailMenu() noexcept;
}
