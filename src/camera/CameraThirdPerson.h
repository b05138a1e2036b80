// The third-person camera state (game camera id 9): the weapon drawn or not,
// sleeping, crafting, death, kill moves, scripted scenes and the beast forms,
// each but the kill move entered through a sub-state of its own that the next
// update turns into the steady one.
#pragma once

#include "camera/CameraState.h"

namespace Lorvane
{
    // Third person (id 9): crafting, death, kill moves, scripted scenes and the
    // beast forms.
    class CameraThirdPerson final : public Systems::ICamera
    {
    public:
        // From idle OnUpdate enters a weapon sub-state and replaces it by the
        // first situation that holds: sleeping, crafting, the beast races,
        // death, scripted, no controls. Each ...Enter sub-state turns into
        // the steady one after it on the next update.
        enum SubState : std::int32_t
        {
            Idle = ICamera::Idle,
            WeaponSheathedEnter = 1,
            WeaponSheathed = 2,
            WeaponDrawnEnter = 3,
            WeaponDrawn = 4,
            SleepingEnter = 5,  // S in 6..8; keeps the settings of the weapon sub-state
            Sleeping = 6,       // SleepingEnter -> Sleeping sets control bit 1
            CraftingEnter = 7,  // the current state's byte +0x28 clear
            Crafting = 8,
            DeathEnter = 9,  // actor flag 14, not a beast race
            Death = 10,
            KillMove = 11,       // the vampire-lord race with actor flag 14; no steady sub-state
            ScriptedEnter = 12,  // 4C set, GameBoolFn false or control bit 0 clear
            Scripted = 13,
            NoControlsEnter = 14,  // standing with byte +0x1C0 clear: the scripted settings
            NoControls = 15,       // NoControlsEnter -> NoControls sets control bit 5
            VampireLordEnter = 16,
            VampireLord = 17,
            WerewolfEnter = 18,
            Werewolf = 19,
            NecroLichEnter = 20,
            NecroLich = 21,
        };

        explicit CameraThirdPerson(ConfigSystem& config);
        bool OnUpdate(std::int32_t cameraId, std::int32_t previousCameraId) override;
        bool Apply() override;
        std::int32_t GetEventID() override;

    private:
        void UpdatePointers();
        void Recheck();
    };
}
