// The editor's ground: what it needs from the plug-in above it, the parts of
// the window system that are plain arithmetic, the graphics-injector report,
// and the editor thread's body. The window system, the overlay device and
// present hook, and the input capture live in win/ (the Windows build); the
// native build has posix/, where no editor runs.
#pragma once

#include <cstdint>
#include <string>

namespace Editor
{
    // What the editor takes from the plug-in layer: the game folder (with its
    // trailing backslash).
    struct Host
    {
        std::string applicationPath;
    };
    // Set by the editor thread before the window system loads.
    void SetHost(const Host& host);
    const Host& GetHost();

    // Graphics injectors in the game folder: when `fileName` there carries a
    // version resource with a product name, logs
    // "   Dirty Loader Found:\t\t<product> v<version> (<fileName>)" and
    // returns true. The report is informational: the editor always loads the
    // graphics and input libraries from the system folder.
    //
    // The resource is read from the file's own bytes: for a file named like
    // a system library, the system's version functions may answer with the
    // system library's resource instead (Wine does).
    bool ReadProductInfo(const std::string& path, std::string& name, std::string& version);
    bool CheckDirtyLoader(const char* fileName);

    // The number of searches for the game window: MenuTimeout - 1 within 0..179.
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

    // The editor thread's work: loads the window system and, when that
    // succeeded, runs it. Never throws; returns 0.
    unsigned long RunEditorThread() noexcept;
}
