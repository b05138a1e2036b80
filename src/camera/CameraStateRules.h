// The rules several camera states share, for the state sources only: raw
// tests on the sit-sleep bits of actor-state word 1, the mount entry of the
// horse and the dragon, the steady weapon sub-states of first and third
// person, and the writes of the view limits. The small ones are inline (the
// states ask them in the frame); the two that stay out of line are in
// CameraStateRules.cpp.
#pragma once

#include "camera/CameraState.h"
#include "camera/Host.h"
#include "game/EntryPoints.h"
#include "game/GameLayout.h"

#include <cstdint>

namespace Lorvane::StateRules
{
    // Raw tests on actor-state word 1.
    using Game::Player::kBits14To15;
    using Game::Player::kBit15;
    using Game::Player::kBit16;
    constexpr std::uint32_t kBits14To15Two = 0x2u << Game::Player::kSitSleepShift;
    constexpr std::uint32_t kBits14To15Three = 0x3u << Game::Player::kSitSleepShift;

    inline bool Bits14To15Are(std::uint32_t word, std::uint32_t value) { return (word & kBits14To15) == value; }

    // Previous camera ids after which the horse and the dragon start mounted.
    inline bool EntersMounted(std::int32_t previous)
    {
        return previous == Game::CameraId::Id1 || previous == Game::CameraId::Id7 || previous == -1;
    }

    // The first two rules the horse and the dragon share: straight from
    // camera id 1, 7 or -1 to Mounted (the pointers of the last update stay),
    // or mounting to Mounting. False when neither applies. MountCamera is the
    // state whose sub-state names apply.
    template <class MountCamera, class Repoint>
    bool EnterMount(std::int32_t& state, std::int32_t previousCameraId, void* player, std::uint32_t w,
                    Repoint&& repoint)
    {
        if (EntersMounted(previousCameraId) && state == MountCamera::Idle)
        {
            state = MountCamera::Mounted;
            return true;
        }
        if (state == MountCamera::Idle && player && (w & kBit15) && !Bits14To15Are(w, kBits14To15Three))
        {
            state = MountCamera::Mounting;
            repoint();
            return true;
        }
        return false;
    }

    // The steady weapon sub-states WeaponSheathed and WeaponDrawn: a changed
    // weapon state ends them, otherwise the class's re-check decides. False
    // when the sub-state is neither. WeaponCamera is the state whose
    // sub-state names apply.
    template <class WeaponCamera, class Recheck>
    bool ApplyWeaponSubState(std::int32_t& state, void* player, Recheck&& recheck)
    {
        if (state != WeaponCamera::WeaponSheathed && state != WeaponCamera::WeaponDrawn)
            return false;
        if ((state == WeaponCamera::WeaponSheathed) == Host::WeaponOut(player))
            state = WeaponCamera::Idle;
        else
            recheck();
        return true;
    }

    // Limit clamp of a float of the current camera state; skipped without a
    // state.
    void ClampState(float& (*field)(void*), float degrees);

    inline void WriteGameFloat(const GameEntryPoint& entry, float value)
    {
        if (float* target = entry.as<float>())
            *target = value;
    }

    // The player's look angle becomes the current state's free-look angle
    // (+0xD4); skipped without the player or a state.
    void CopyLookAngleToFreeLook(void* player);
}
