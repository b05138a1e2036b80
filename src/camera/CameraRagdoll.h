// The ragdoll camera state (game camera id 11): the ragdoll, or death when
// the player is dead on entry.
#pragma once

#include "camera/CameraState.h"

namespace Lorvane
{
    // Ragdoll camera (id 11): ragdoll, or death when the player is dead.
    class CameraRagdoll final : public Systems::ICamera
    {
    public:
        enum SubState : std::int32_t
        {
            Idle = ICamera::Idle,
            Ragdoll = 1,  // alive on entry: the ragdoll settings
            Death = 2,    // dead on entry: the death settings
        };

        explicit CameraRagdoll(ConfigSystem& config);
        bool OnUpdate(std::int32_t cameraId, std::int32_t previousCameraId) override;
        std::int32_t GetEventID() override;
    };
}
