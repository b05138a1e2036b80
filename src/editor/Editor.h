// The editor thread: what the plug-in starts once it has set the host record
// (Host.h). Its body is the Windows side's (win/EditorWin.cpp: the window
// system loads and runs) or the native build's (posix/EditorPosix.cpp: no
// editor runs there).
#pragma once

namespace Editor
{
    // The editor thread's work: loads the window system and, when that
    // succeeded, runs it. Never throws; returns 0.
    unsigned long RunEditorThread() noexcept;
}
