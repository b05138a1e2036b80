// The third-person camera state: the sub-state machine, the settings of each
// situation, and the view limits of the scripted scenes and the beast forms.
#include "camera/CameraThirdPerson.h"

#include "camera/CameraStateRules.h"
#include "camera/Host.h"
#include "config/ConfigSystem.h"
#include "game/GameLayout.h"

#include <cstring>

namespace Lorvane
{
    namespace H = Host;
    using StateRules::ApplyWeaponSubState;
    using StateRules::ClampState;

    namespace
    {
        // Runs the third-person camera as a machine that leaves idle for the first situation that
        // holds, spends one update in most cases in an entering sub-state, then stays in the
        // steady one. OnUpdate does the choosing and advancing; Apply limits the view and returns
        // to idle once a situation has ended, so the next update chooses afresh. Settings and
        // event id both derive from the sub-state, but the settings only change when
        // UpdatePointers is called. The race names tested here must match those OnUpdate compares.
        bool IsBeastRace(const char* race)
        {
            return std::strcmp(race, "DLC1VampireBeastRace") == 0 || std::strcmp(race, "WerewolfBeastRace") == 0 ||
                   std::strcmp(race, "NecroLichRace") == 0;
        }
    }

    CameraThirdPerson::CameraThirdPerson(ConfigSystem& config)
        : ICamera("ThirdPerson", Game::CameraId::ThirdPerson, config)
    {
        UpdatePointers();
    }

    // Call it after changing m_State. Sub-states without a case, the weapon ones among them, take
    // the plain third-person settings.
    void CameraThirdPerson::UpdatePointers()
    {
        ConfigSystem& c = *m_pConfig;
        switch (m_State)
        {
        case CraftingEnter:
        case Crafting: Point(c.bEventCrafting, c.fFOVCrafting, c.fNearDistanceCrafting); break;
        case DeathEnter:
        case Death: Point(c.bEventDeath, c.fFOVDeath, c.fNearDistanceDeath); break;
        case KillMove: Point(c.bEventKillmove, c.fFOVKillmove, c.fNearDistanceKillmove); break;
        case ScriptedEnter:
        case Scripted:
        case NoControlsEnter:
        case NoControls: Point(c.bEventScripted, c.fFOVScripted, c.fNearDistanceScripted); break;
        case VampireLordEnter:
        case VampireLord: Point(c.bEventVampireLord, c.fFOVVampireLord, c.fNearDistanceVampireLord); break;
        case WerewolfEnter:
        case Werewolf: Point(c.bEventWerewolf, c.fFOVWerewolf, c.fNearDistanceWerewolf); break;
        case NecroLichEnter:
        case NecroLich: Point(c.bEventNecroLich, c.fFOVNecroLich, c.fNearDistanceNecroLich); break;
        default: Point(c.bEventThirdPerson, c.fFOVThirdPerson, c.fNearDistanceThirdPerson); break;
        }
    }

    // Worked out on each call, so once Apply has set idle this gives 18 immediately, while the
    // setting pointers still belong to the old situation until the next update.
    std::int32_t CameraThirdPerson::GetEventID()
    {
        switch (m_State)
        {
        case CraftingEnter:
        case Crafting: return 2;
        case DeathEnter:
        case Death: return 5;
        case KillMove: return 3;
        case ScriptedEnter:
        case Scripted:
        case NoControlsEnter:
        case NoControls: return 17;
        case VampireLordEnter:
        case VampireLord: return 13;
        case WerewolfEnter:
        case Werewolf: return 14;
        case NecroLichEnter:
        case NecroLich: return 16;
        default: return 18;
        }
    }

    bool CameraThirdPerson::OnUpdate(std::int32_t cameraId, std::int32_t)
    {
        if (!BeginUpdate(cameraId))
            return false;
        void* player = m_pPlayer;

        if (m_State != Idle)
        {
            // No step here repoints, because both halves of a pair share the same settings.
            // KillMove has no entering half and so falls to the default.
            switch (m_State)
            {
            case WeaponSheathedEnter: m_State = WeaponSheathed; return true;
            case WeaponDrawnEnter: m_State = WeaponDrawn; return true;
            case SleepingEnter:
                m_State = Sleeping;
                // Done on the single step into the steady sub-state, so it isn't repeated every
                // frame.
                H::SetControlBits(Game::Controls::kBit1);
                return true;
            case CraftingEnter: m_State = Crafting; return true;
            case DeathEnter: m_State = Death; return true;
            case ScriptedEnter: m_State = Scripted; return true;
            case NoControlsEnter:
                m_State = NoControls;
                H::SetControlBits(Game::Controls::kBit5);
                return true;
            case VampireLordEnter: m_State = VampireLord; return true;
            case WerewolfEnter: m_State = Werewolf; return true;
            case NecroLichEnter: m_State = NecroLich; return true;
            default: return false;
            }
        }

        // A provisional choice: it stands if none of the situations below holds, and its pointers
        // are the ones sleeping keeps.
        m_State = H::WeaponOut(player) ? WeaponDrawnEnter : WeaponSheathedEnter;
        UpdatePointers();

        auto enter = [this](SubState state) {
            m_State = state;
            UpdatePointers();
            return true;
        };

        // The order from here on is the priority. Sleeping wins over crafting, for example, and
        // crafting over a beast race.
        if (player && H::SitSleepIn6To8(H::SitSleep(player)))
        {
            m_State = SleepingEnter;  // keeps the pointers of the weapon sub-state
            return true;
        }
        if (H::CurrentStateByte28Zero())
            return enter(CraftingEnter);
        if (player)
        {
            const char* race = H::RaceText(player);
            // The same actor flag means KillMove for this race but DeathEnter further down. The
            // other two beast races return before that test, so the flag doesn't affect them here.
            if (std::strcmp(race, "DLC1VampireBeastRace") == 0)
                return enter(H::ActorFlag14(player) ? KillMove : VampireLordEnter);
            if (std::strcmp(race, "WerewolfBeastRace") == 0)
                return enter(WerewolfEnter);
            if (std::strcmp(race, "NecroLichRace") == 0)
                return enter(NecroLichEnter);
            if (H::ActorFlag14(player))
                return enter(DeathEnter);
        }
        if (H::StatusFlag4C() || !H::GameBool() || !H::ControlBit0())
            return enter(ScriptedEnter);
        if (player && H::Byte1C0(player) == 0 && H::SitSleep(player) == 0)
            return enter(NoControlsEnter);
        return true;
    }

    // A steady weapon sub-state goes back to idle when a situation OnUpdate
    // would pick instead holds (sleeping aside), so the next update picks it.
    void CameraThirdPerson::Recheck()
    {
        void* player = m_pPlayer;
        // Repeats OnUpdate's tests, so a situation added there needs its counterpart here, or a
        // steady weapon sub-state will not give way to it.
        if (H::CurrentStateByte28Zero() || H::ActorFlag14(player) || H::StatusFlag4C() || !H::GameBool() ||
            !H::ControlBit0())
        {
            m_State = Idle;
            return;
        }
        if (!player)
            return;
        if (IsBeastRace(H::RaceText(player)))
        {
            m_State = Idle;
            return;
        }
        // Matches the NoControlsEnter test: byte 0 with sit-sleep 0 goes to idle, while byte 0
        // with sit-sleep 3 keeps the weapon sub-state.
        if (H::Byte1C0(player) != 0)
            return;
        if (H::SitSleep(player) != 0)
            return;
        m_State = Idle;
    }

    bool CameraThirdPerson::Apply()
    {
        if (m_State == Idle)
            return false;
        void* player = m_pPlayer;
        // A weapon drawn in WeaponSheathed sets idle here; the next update then starts at
        // WeaponDrawnEnter unless another situation holds. The limits below don't concern weapon
        // sub-states.
        if (ApplyWeaponSubState<CameraThirdPerson>(m_State, player, [this] { Recheck(); }))
            return true;

        const ConfigSystem& c = *m_pConfig;
        // Limits come before the exit tests below, so they still apply in the call that ends the
        // situation. Entering sub-states are not limited.
        if ((m_State == Scripted || m_State == NoControls) && c.bEventScripted && H::ZoomedIn(c))
        {
            ClampState(Game::CameraState::FreeLookD4, c.fScriptedRestrictAngle);
            ClampState(Game::CameraState::FreeLookD8, c.fScriptedRestrictPitch);
        }
        else if (m_State == VampireLord && c.bEventVampireLord)
        {
            // Going idle lets the next update pick KillMove, provided the race is unchanged and
            // neither sleeping nor crafting comes first.
            if (H::ActorFlag14(player))
            {
                m_State = Idle;
                return true;
            }
            if (H::ZoomedIn(c))
                ClampState(Game::CameraState::FreeLookD4, c.fVampireLordRestrictAngle);
        }
        else if (m_State == Werewolf && c.bEventWerewolf && H::ZoomedIn(c))
            ClampState(Game::CameraState::FreeLookD4, c.fWerewolfRestrictAngle);
        else if (m_State == NecroLich && c.bEventNecroLich && H::ZoomedIn(c))
            ClampState(Game::CameraState::FreeLookD4, c.fNecroLichRestrictAngle);

        switch (m_State)
        {
        case Crafting:
            // A missing camera state is no proof that crafting ended, so the sub-state is kept
            // until there is one to read.
            if (!H::CurrentStateByte28Zero() && H::CurrentState())
                m_State = Idle;
            break;
        case Scripted:
            // The exact opposite of the entry test: all three conditions must be back to normal.
            if (!H::StatusFlag4C() && H::GameBool() && H::ControlBit0())
                m_State = Idle;
            break;
        case NoControls:
            // Only the byte or a missing player ends this; a changed sit-sleep value doesn't,
            // although entry required 0.
            if (!player || H::Byte1C0(player) != 0)
                m_State = Idle;
            break;
        case KillMove:
            if (!player || !H::ActorFlag14(player))
                m_State = Idle;
            break;
        // The comparison depends on the enum order. An entering beast sub-state is dropped too if
        // 4D is clear before its steady step.
        default:
            // The beast forms (VampireLordEnter and on) last while 4D is set.
            if (m_State >= VampireLordEnter && !H::StatusFlag4D())
                m_State = Idle;
            break;
        }
        return true;
    }
}
