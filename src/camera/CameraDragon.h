// The dragon camera state (game camera id 12): mounting, flying,
// dismounting, and the flying view limits.
#pragma once

#include "camera/CameraState.h"

namespace Lorvane
{
    // Dragon camera (id 12): mounting, flying, dismounting.
    class CameraDragon final : public Systems::ICamera
    {
    public:
        enum SubState : std::int32_t
        {
            Idle = ICamera::Idle,
            Mounting = 1,  // W1 bit 15, bits 14-15 not 3
            Mounted = 2,   // on the dragon; the next update goes on to Flying
            Flying = 3,
            Dismounting = 4,  // from Flying with W1 bit 16, or from id 8 with it
        };

        explicit CameraDragon(ConfigSystem& config);
        bool OnUpdate(std::int32_t cameraId, std::int32_t previousCameraId) override;
        bool Apply() override;
        std::int32_t GetEventID() override;

    private:
        void UpdatePointers();
    };
}
