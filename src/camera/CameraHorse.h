// The horse camera state (game camera id 10): mounting, riding with the
// weapon sheathed or out, dismounting, and the mounted view limits.
#pragma once

#include "camera/CameraState.h"

namespace Lorvane
{
    // Horse camera (id 10): mounting, riding, riding with the weapon out,
    // dismounting.
    class CameraHorse final : public Systems::ICamera
    {
    public:
        enum SubState : std::int32_t
        {
            Idle = ICamera::Idle,
            Mounting = 1,               // W1 bit 15, bits 14-15 not 3
            Mounted = 2,                // on the horse; the next update picks Riding or RidingWithWeaponEnter
            Riding = 3,                 // weapon sheathed
            RidingWithWeaponEnter = 4,  // weapon out
            RidingWithWeapon = 5,
            Dismounting = 6,  // from Riding with W1 bit 16
        };

        explicit CameraHorse(ConfigSystem& config);
        bool OnUpdate(std::int32_t cameraId, std::int32_t previousCameraId) override;
        bool Apply() override;
        std::int32_t GetEventID() override;

    private:
        void UpdatePointers();
    };
}
