// The host game as the camera asks it: every read of game/HostGame.h, under
// the camera's own name, and the reads that combine the game with a setting.
#pragma once

#include "game/HostGame.h"

class ConfigSystem;

namespace Lorvane::Host
{
    using namespace ::HostGame;

    // fSwitchPOVDetectDistance + CameraDistanceBaseVar, and whether it reaches
    // the current state's float at +0x78 (false without a state).
    float SwitchDistance(const ConfigSystem& config);
    bool ZoomedIn(const ConfigSystem& config);
}
