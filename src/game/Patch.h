// The one install list: every redirect, stub, detour and byte patch that
// connects the game's frame loop to the camera, in order.
#pragma once

namespace Patch
{
    // Runs once, on the script extender's message 1. A hook that cannot be
    // installed is logged with one line naming it and why; the rest go on.
    void SkyrimSE();
}
