/*
 * Pure integer arithmetic on window rectangles, search counts and frame times, with no state and
 * no system calls. The client rectangle and the cursor clip both start from ClientBorder, which
 * takes the frame's side borders as equal.
 */
#include "editor/WindowArithmetic.h"

#include <algorithm>

namespace Editor
{
    int SearchLimit(int menuTimeout)
    {
        // Widened first, so that taking one from the lowest int cannot overflow. A timeout of 0
        // gives -1, clamped to 0.
        const long long limit = static_cast<long long>(menuTimeout) - 1;
        return static_cast<int>(std::clamp<long long>(limit, 0, kMaxWindowSearches));
    }

    std::int32_t ClientBorder(const Rect& frame, std::int32_t clientWidth)
    {
        return ((frame.right - frame.left) - clientWidth) / 2;
    }

    std::int32_t ClientInset(const Rect& frame, std::int32_t clientWidth, std::int32_t clientHeight)
    {
        // The bottom border is taken to equal the side ones: an 816 by 639 frame round an 800 by
        // 600 client gives 639 - 8 - 600 = 31.
        const std::int32_t inset = (frame.bottom - frame.top) - ClientBorder(frame, clientWidth) - clientHeight;
        return inset < 0 ? 0 : inset;
    }

    Rect ClientOnScreen(const Rect& frame, std::int32_t clientWidth, std::int32_t clientHeight)
    {
        Rect r;
        r.left = frame.left + ClientBorder(frame, clientWidth);
        r.top = frame.top + ClientInset(frame, clientWidth, clientHeight);
        r.right = r.left + clientWidth;
        r.bottom = r.top + clientHeight;
        return r;
    }

    Rect CursorClip(const Rect& frame, std::int32_t clientWidth, std::int32_t clientHeight)
    {
        const std::int32_t border = ClientBorder(frame, clientWidth);
        Rect r;
        r.left = frame.left + border;
        r.right = frame.right - border;
        r.bottom = frame.bottom - border;
        // Measured up from the bottom, without ClientInset's floor at 0: a client too tall for the
        // frame puts this top above the frame's.
        r.top = r.bottom - clientHeight;
        return r;
    }

    int OverlayRefreshRate(int displayFrequency)
    {
        return displayFrequency > 1 && displayFrequency <= 1000 ? displayFrequency : kDefaultRefreshRate;
    }

    std::int64_t OverlayFrameMicroseconds(int displayFrequency)
    {
        const std::int64_t rate = OverlayRefreshRate(displayFrequency);
        // Adding half the rate rounds to the nearest: 1000030 / 60 gives 16667, where plain
        // division gives 16666. The rate is at least 2 here, so the divisor is never zero.
        return (1000000 + rate / 2) / rate;
    }
}
