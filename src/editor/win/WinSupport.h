// What the editor's Windows side shares: loading a library from the system
// folder, and whether the process is already ending.
#pragma once

#include <windows.h>

namespace Editor
{
    // LoadLibrary of <system folder>\<name>; null when the folder is not
    // available, the path does not fit 260 characters or the load fails.
    HMODULE LoadSystemLibrary(const char* name);

    // True while the process is being torn down after its other threads were
    // ended (the library's detach at process exit). The graphics and input
    // libraries' worker threads are gone then, so releasing their objects
    // could wait for ever: teardown drops its references instead.
    bool ProcessEnding();
}
