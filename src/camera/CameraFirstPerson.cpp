// The first-person camera state: the sub-state machine, which keeps the
// first-person settings throughout, and the seated view limits.
#include "camera/CameraFirstPerson.h"

#include "camera/CameraStateRules.h"
#include "camera/Host.h"
#include "config/ConfigSystem.h"
#include "game/EntryPoints.h"
#include "game/GameLayout.h"

namespace Lorvane
{
    namespace H = Host;
    using StateRules::ApplyWeaponSubState;
    using StateRules::ClampState;
    using StateRules::WriteGameFloat;

    CameraFirstPerson::CameraFirstPerson(ConfigSystem& config)
        : ICamera("FirstPerson", Game::CameraId::FirstPerson, config)
    {
        Point(config.bEventFirstPerson, config.fFOVFirstPerson, config.fNearDistanceFirstPerson);
    }

    std::int32_t CameraFirstPerson::GetEventID() { return 0; }

    // The scripted seat: controls 0 and 6-8 clear, 1 set, 4C set, GameBoolFn
    // false, GameBoolVar set, and the player seated (S in 1..3).
    bool CameraFirstPerson::R() const
    {
        // The control bits come from a single read, so the tests on them agree with each other.
        // The player is checked before its seat state is read.
        const std::uint32_t controls = H::ControlFlags();
        return (controls & Game::Controls::kBit0) == 0 && (controls & Game::Controls::kBits678) == 0 &&
               (controls & Game::Controls::kBit1) != 0 && H::StatusFlag4C() && !H::GameBool() &&
               H::GameBoolVarSet() && m_pPlayer && H::SitSleepIn1To3(H::SitSleep(m_pPlayer));
    }

    // Entering takes two updates: Idle picks an Enter sub-state from the current flags, and the
    // next update moves it on to the steady one.
    bool CameraFirstPerson::OnUpdate(std::int32_t cameraId, std::int32_t)
    {
        if (!BeginUpdate(cameraId))
            return false;
        void* player = m_pPlayer;

        switch (m_State)
        {
        case Idle:
        {
            // The weapon decides only the fallback; a match in the chain below replaces it.
            m_State = H::WeaponOut(player) ? WeaponDrawnEnter : WeaponSheathedEnter;
            const bool seated = player && H::SitSleepIn1To3(H::SitSleep(player));
            const bool status4C = H::StatusFlag4C();
            const bool bit0 = H::ControlBit0();
            const bool bit1 = H::ControlBit1();
            // The order matters. A scripted seat also meets the ScriptedEnter test, so it has to
            // be tried first. The last three tests split a set 4C by control bits: only bit 1
            // gives ScriptedEnter, neither gives ScriptedControlsOffEnter, and bit 0 set gives
            // ScriptedControlsOnEnter. A seated player with 4C and bit 0 clear keeps the weapon
            // choice.
            if (seated && !status4C && bit1 && bit0)
                m_State = SeatedEnter;
            else if (seated && status4C && bit1 && !bit0 && R())
                m_State = ScriptedSeatEnter;
            else if (player && H::SitSleepIn6To8(H::SitSleep(player)))
                m_State = SleepingEnter;
            else if (status4C && bit1 && !bit0)
                m_State = ScriptedEnter;
            else if (status4C && !bit0 && !bit1)
                m_State = ScriptedControlsOffEnter;
            else if (status4C)
                m_State = ScriptedControlsOnEnter;
            return true;
        }
        case WeaponSheathedEnter: m_State = WeaponSheathed; return true;
        case WeaponDrawnEnter: m_State = WeaponDrawn; return true;
        case SeatedEnter: m_State = Seated; return true;
        case ScriptedEnter: m_State = Scripted; return true;
        case ScriptedControlsOffEnter: m_State = ScriptedControlsOff; return true;
        case ScriptedControlsOnEnter: m_State = ScriptedControlsOn; return true;
        case ScriptedSeatEnter:
            m_State = ScriptedSeat;
            // Clears the flag once, on the step into ScriptedSeat; later updates do not repeat it.
            if (void* root = H::ThirdPersonRoot(player))
                Game::Node::Flags(root) &= ~Game::Node::kNotDrawn;
            return true;
        case SleepingEnter:
            m_State = Sleeping;
            // Also done once, on this step: the steady Sleeping falls to the default case.
            H::ClearControlBits(Game::Controls::kBit1);
            return true;
        // Waits until both control bits are clear. When either comes back, the next sub-state
        // returns to Idle and the update after that chooses afresh.
        case ScriptedSeat:
            if (!H::ControlBit0() && !H::ControlBit1())
            {
                m_State = ScriptedSeatControlsOff;
                return true;
            }
            return false;
        case ScriptedSeatControlsOff:
            if (H::ControlBit0() || H::ControlBit1())
                m_State = Idle;
            // The step back to Idle is not reported as a change; the Idle case returns true when
            // it picks the new sub-state.
            return false;
        // Steady sub-states such as Seated and Scripted have no rule here; Apply sends them back
        // to Idle.
        default: return false;
        }
    }

    // A steady weapon sub-state goes back to idle when the player is seated
    // with control bits 0 and 1 set, or 4C is set, so that the next update
    // picks the more specific sub-state.
    void CameraFirstPerson::SeatRecheck()
    {
        void* player = m_pPlayer;
        const bool status4C = H::StatusFlag4C();
        const bool bit0 = H::ControlBit0();
        const bool bit1 = H::ControlBit1();
        // Under each of these conditions the Idle case picks something other than a weapon
        // sub-state, so with unchanged flags the reset does not lead straight back here.
        if ((player && H::SitSleepIn1To3(H::SitSleep(player)) && !status4C && bit1 && bit0) ||
            (status4C && bit1 && !bit0) || (status4C && !bit0 && !bit1) || status4C)
            m_State = Idle;
    }

    // Returns false only when the sub-state was Idle on entry; a reset to Idle during the call
    // still returns true.
    bool CameraFirstPerson::Apply()
    {
        if (m_State == Idle)
            return false;
        void* player = m_pPlayer;
        // The lambda lets the shared weapon rule call SeatRecheck. When the rule returns true, the
        // seated limits and the scripted exits below are skipped.
        if (ApplyWeaponSubState<CameraFirstPerson>(m_State, player, [this] { SeatRecheck(); }))
            return true;

        const ConfigSystem& c = *m_pConfig;
        if (m_State == Seated || m_State == ScriptedControlsOn || m_State == Scripted || m_State == ScriptedSeat)
        {
            // The two exempt sub-states can hold with one control bit clear: R requires bit 0
            // clear, and ScriptedControlsOnEnter is chosen with bit 0 set whatever bit 1 is.
            if (player && H::SitSleepIn1To3(H::SitSleep(player)) && (!H::ControlBit1() || !H::ControlBit0()) &&
                m_State != ScriptedControlsOn && m_State != ScriptedSeat)
                m_State = Idle;
            // The seated limits apply in this frame even when the seat just ended.
            ClampState(Game::CameraState::Angle68, c.fSittingRestrictAngle);
            if (player)
            {
                // Looking up is negative, so the limit is negated. A setting of 40 degrees gives
                // about -0.698: a look angle of -1.0 is raised to that, while -0.5 stays.
                const double up = -Radians(c.fSittingMaxLookingUp);
                float& look = Game::Player::LookAngle(player);
                if (static_cast<double>(look) <= up)
                    look = static_cast<float>(up);
            }
            // The downward limit goes into a game variable, while the upward one is enforced above
            // on the player's angle itself.
            WriteGameFloat(EntryPoints::SittingMaxLookingDownVar, c.fSittingMaxLookingDown);
        }

        // Reads the sub-state as the seat check left it, so one already reset to Idle falls to the
        // default case.
        switch (m_State)
        {
        case Scripted:
            // When R turns true, Idle is the way to ScriptedSeatEnter, which the next update picks
            // if the flags still hold.
            if (!H::ControlBit1() || H::ControlBit0() || R())
                m_State = Idle;
            break;
        case ScriptedControlsOff:
            if (H::ControlBit0() || H::ControlBit1())
                m_State = Idle;
            break;
        case ScriptedControlsOn:
            // Either control bit is enough to stay, as long as 4C is set.
            if (!H::StatusFlag4C() || (!H::ControlBit0() && !H::ControlBit1()))
                m_State = Idle;
            break;
        default: break;
        }
        return true;
    }
}
