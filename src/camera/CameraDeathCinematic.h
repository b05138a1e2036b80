// The kill-move camera state (game camera id 2): one sub-state, entered when
// the id becomes current, with the kill-move settings.
#pragma once

#include "camera/CameraState.h"

namespace Lorvane
{
    // Kill-move camera (id 2).
    class CameraDeathCinematic final : public Systems::ICamera
    {
    public:
        enum SubState : std::int32_t
        {
            Idle = ICamera::Idle,
            KillMove = 1,  // the id is current
        };

        explicit CameraDeathCinematic(ConfigSystem& config);
        bool OnUpdate(std::int32_t cameraId, std::int32_t previousCameraId) override;
        std::int32_t GetEventID() override { return 3; }
    };
}
