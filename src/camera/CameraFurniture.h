// The furniture camera state (game camera id 5): sitting down, seated,
// standing up, with the furniture settings throughout.
#pragma once

#include "camera/CameraState.h"

namespace Lorvane
{
    // Furniture camera (id 5): sitting down, seated, standing up.
    class CameraFurniture final : public Systems::ICamera
    {
    public:
        enum SubState : std::int32_t
        {
            Idle = ICamera::Idle,
            WeaponDrawn = 1,  // at id 5 with the weapon out, not sitting down yet
            SittingDown = 2,  // at id 5, sit-sleep bits 14-15 = 2: the sit animation
            Seated = 3,       // id 5 left from SittingDown with bits 14-15 = 3 (not for id 6)
            StandingUp = 4,   // back at id 5 from Seated: W1 bit 16, or S = 8 (sets control bit 1)
        };

        explicit CameraFurniture(ConfigSystem& config);
        bool OnUpdate(std::int32_t cameraId, std::int32_t previousCameraId) override;
        std::int32_t GetEventID() override { return 1; }
    };
}
