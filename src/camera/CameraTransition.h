// The game's transition camera state (game camera id 6): one sub-state per
// kind of transition, chosen once on entry from the status, the actor flags
// and the camera id it came from, each with its own settings.
#pragma once

#include "camera/CameraState.h"

namespace Lorvane
{
    // The game's transition camera (id 6): transformations, kill moves,
    // leaving furniture, crafting, ragdoll, horse or dragon, eating a corpse.
    class CameraTransition final : public Systems::ICamera
    {
    public:
        enum SubState : std::int32_t
        {
            Idle = ICamera::Idle,
            Plain = 1,           // none of the kinds below, or its event switch off: the scripted settings
            Transformation = 2,  // 4D set, actor flag 14 clear
            KillMove = 3,        // 4D set, actor flag 14 set
            Cannibal = 4,        // from first person with bit 0 of the player's byte +0xBDB: eating a corpse
            FromFurniture = 5,
            FromCrafting = 6,  // from third person with the third-person state's byte +0x28 clear
            FromRagdoll = 7,
            FromHorse = 8,
            FromDragon = 9,
        };

        explicit CameraTransition(ConfigSystem& config);
        bool OnUpdate(std::int32_t cameraId, std::int32_t previousCameraId) override;
        std::int32_t GetEventID() override;

    private:
        void UpdatePointers();
    };
}
