/*
 * Adds a setting to a game variable as the zoom threshold and tests the current camera state
 * against it.
 */
#include "camera/Host.h"

#include "config/ConfigSystem.h"
#include "game/EntryPoints.h"
#include "game/GameLayout.h"

namespace Lorvane::Host
{
    float SwitchDistance(const ConfigSystem& config)
    {
        return config.fSwitchPOVDetectDistance + GameFloat(EntryPoints::CameraDistanceBaseVar);
    }

    bool ZoomedIn(const ConfigSystem& config)
    {
        void* state = CurrentState();
        // Equality counts as zoomed in; UpdateCameraSteps compares the same threshold with
        // Distance74 instead.
        return state && SwitchDistance(config) >= Game::CameraState::Distance78(state);
    }
}
