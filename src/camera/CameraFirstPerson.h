// The first-person camera state (game camera id 0): the weapon drawn or not,
// seated, the scripted scenes by which control bits they leave, the scripted
// seat, sleeping, and the seated view limits.
#pragma once

#include "camera/CameraState.h"

namespace Lorvane
{
    // First person (id 0): weapon drawn or not, seated, scripted seats,
    // sleeping.
    class CameraFirstPerson final : public Systems::ICamera
    {
    public:
        // From idle OnUpdate picks the first situation that holds: seated,
        // the scripted seat, sleeping, then the scripted scenes (4C set) by
        // control bits 0 and 1, else a weapon sub-state. Each ...Enter
        // sub-state turns into the steady one after it on the next update.
        enum SubState : std::int32_t
        {
            Idle = ICamera::Idle,
            WeaponSheathedEnter = 1,
            WeaponSheathed = 2,
            WeaponDrawnEnter = 3,
            WeaponDrawn = 4,
            SeatedEnter = 5,  // seated (S in 1..3), 4C clear, control bits 0 and 1 set
            Seated = 6,
            ScriptedControlsOnEnter = 7,  // 4C set, control bit 0 set
            ScriptedControlsOn = 8,
            ScriptedEnter = 9,  // 4C set, control bit 1 only
            Scripted = 10,
            ScriptedControlsOffEnter = 11,  // 4C set, control bits 0 and 1 clear
            ScriptedControlsOff = 12,
            ScriptedSeatEnter = 13,        // the scripted seat: R() holds
            ScriptedSeat = 14,             // ScriptedSeatEnter -> ScriptedSeat shows the body
            ScriptedSeatControlsOff = 15,  // control bits 0 and 1 dropped in the seat; ends when one is back
            SleepingEnter = 16,            // S in 6..8
            Sleeping = 17,                 // SleepingEnter -> Sleeping clears control bit 1
        };

        explicit CameraFirstPerson(ConfigSystem& config);
        bool OnUpdate(std::int32_t cameraId, std::int32_t previousCameraId) override;
        bool Apply() override;
        // Out of line: a file that includes this header only for the
        // sub-state names would otherwise test every virtual GetEventID call
        // it makes against this inline body first.
        std::int32_t GetEventID() override;

    private:
        bool R() const;
        void SeatRecheck();
    };
}
