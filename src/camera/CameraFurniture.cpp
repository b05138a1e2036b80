// The furniture camera state. Unlike the other states it keeps its sub-state
// while another camera id is current: the player stays seated after the
// furniture camera hands over.
#include "camera/CameraFurniture.h"

#include "camera/CameraStateRules.h"
#include "camera/Host.h"
#include "config/ConfigSystem.h"
#include "game/GameLayout.h"

namespace Lorvane
{
    namespace H = Host;
    using StateRules::Bits14To15Are;
    using StateRules::kBit16;
    using StateRules::kBits14To15Three;
    using StateRules::kBits14To15Two;

    // Tracks sitting down and standing up across a camera change, with one set of settings fixed
    // here at construction. At its own id it goes from idle, perhaps through WeaponDrawn, to
    // SittingDown; the next steps need the id to leave, which gives Seated, and come back, which
    // gives StandingUp.
    CameraFurniture::CameraFurniture(ConfigSystem& config) : ICamera("Furniture", Game::CameraId::Furniture, config)
    {
        Point(config.bEventFurniture, config.fFOVFurniture, config.fNearDistanceFurniture);
    }

    // Skips BeginUpdate, which would reset the sub-state to idle at a foreign id and lose Seated.
    bool CameraFurniture::OnUpdate(std::int32_t cameraId, std::int32_t)
    {
        m_pPlayer = H::Player();
        void* player = m_pPlayer;
        const std::uint32_t w = H::ActorState1(player);

        if (cameraId != m_ID)
        {
            if (m_State != Idle && (!player || !Bits14To15Are(w, kBits14To15Three)))
            {
                m_State = Idle;
                return false;
            }
            if (m_State == SittingDown && player && Bits14To15Are(w, kBits14To15Three))
            {
                // A hand-over to the transition camera doesn't count as being seated.
                if (cameraId == Game::CameraId::Transition)
                {
                    m_State = Idle;
                    return false;
                }
                m_State = Seated;
                return true;
            }
            return false;
        }

        // Tested before sitting, so with the weapon out SittingDown comes one update later.
        if (m_State == Idle && H::WeaponOut(player))
        {
            m_State = WeaponDrawn;
            return true;
        }
        if ((m_State == Idle || m_State == WeaponDrawn) && player && Bits14To15Are(w, kBits14To15Two))
        {
            m_State = SittingDown;
            return true;
        }
        const std::uint32_t s = (w & Game::Player::kSitSleepMask) >> Game::Player::kSitSleepShift;
        // In s bit 16 counts as 4, so the value 8 needs its own test.
        if (m_State == Seated && ((player && (w & kBit16)) || s == 8))
        {
            m_State = StandingUp;
            if (s == 8)
                H::SetControlBits(Game::Controls::kBit1);
            return true;
        }
        return false;
    }
}
