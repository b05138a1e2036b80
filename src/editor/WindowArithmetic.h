// The parts of the window system that are plain arithmetic: how often it
// looks for the game window, where the client area sits in the frame, and
// how long an overlay frame lasts at least.
#pragma once

#include <cstdint>

namespace Editor
{
    // The display's refresh rate in frames a second, for one that cannot be
    // read (the system answers 0 or 1 for the hardware's default) or is not
    // believable (more than 1000).
    constexpr int kDefaultRefreshRate = 60;
    int OverlayRefreshRate(int displayFrequency);
    // The overlay loop's floor on a frame at that rate, in microseconds
    // (16667 at 60, 6944 at 144).
    std::int64_t OverlayFrameMicroseconds(int displayFrequency);

    // The number of searches for the game window: MenuTimeout - 1 within
    // 0..kMaxWindowSearches (so MenuTimeout is useful from 2 to 180).
    constexpr int kMaxWindowSearches = 179;
    int SearchLimit(int menuTimeout);

    struct Rect
    {
        std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    };

    // Where the client area sits in the frame: horizontally the frame's
    // border ((frame width - client width) / 2), vertically what is left
    // above it (frame height - border - client height, at least 0).
    std::int32_t ClientBorder(const Rect& frame, std::int32_t clientWidth);
    std::int32_t ClientInset(const Rect& frame, std::int32_t clientWidth, std::int32_t clientHeight);
    // The client area in screen coordinates, from the frame and the client size.
    Rect ClientOnScreen(const Rect& frame, std::int32_t clientWidth, std::int32_t clientHeight);
    // The cursor's clip rectangle: the frame less its border on the left,
    // right and bottom, the client height tall.
    Rect CursorClip(const Rect& frame, std::int32_t clientWidth, std::int32_t clientHeight);
}
