// The one install list: every redirect, stub, detour and byte patch that
// connects the game to the camera, in order, and the byte patches made at
// load.
#pragma once

namespace Patch
{
    // Runs once, on the script extender's message 1. A hook that cannot be
    // installed is logged with one line naming it and why; the rest go on.
    void SkyrimSE();

    // The byte patches made by SKSEPlugin_Load once start-up succeeded, before
    // any message: the first load site always, the second in MenuMode 2.
    void ApplyLoadTimePatches();
}
