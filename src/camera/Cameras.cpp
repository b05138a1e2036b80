/*
 * Runs the camera states as small state machines over the game's camera id and the player's flags.
 * OnUpdate picks or advances the sub-state and, where the settings differ, points the base class
 * at the event switch, field of view and near distance in ConfigSystem. Apply clamps look angles
 * and puts a sub-state whose condition has ended back to 0, so that the next OnUpdate chooses
 * afresh. It reads the player pointer saved by OnUpdate, which therefore has to run first.
 * OnUpdate returns true for a newly entered sub-state; a fall back to 0 returns false.
 */
#include "camera/Cameras.h"

#include "camera/Host.h"
#include "config/ConfigSystem.h"
#include "game/EntryPoints.h"
#include "game/GameLayout.h"

#include <cstring>

namespace Systems
{
    // Keeps the address of config and no copy, so the ConfigSystem has to outlive the camera.
    ICamera::ICamera(const char* name, std::int32_t id, ConfigSystem& config)
        : m_Name(name), m_ID(id), m_pConfig(&config)
    {
    }

    ICamera::~ICamera() = default;

    // Base version: tells whether a sub-state is active and writes nothing to the game.
    bool ICamera::Apply() { return m_State != 0; }

    bool ICamera::BeginUpdate(std::int32_t cameraId)
    {
        // The player pointer is renewed before the id test, so it is current even for a camera
        // that isn't active. The Apply overrides and CameraRagdoll's GetEventID read the pointer
        // saved here.
        m_pPlayer = Lorvane::Host::Player();
        if (cameraId != m_ID)
        {
            // Leaving the id drops the sub-state at once, while the settings pointers keep their
            // last targets.
            m_State = 0;
            return false;
        }
        return true;
    }

    // The references must be to objects that outlive the camera, since only their addresses are
    // kept. A value edited in the config afterwards is read without a new call.
    void ICamera::Point(bool& eventFlag, float& fov, float& nearDistance)
    {
        m_pEventFlag = &eventFlag;
        m_pFOV = &fov;
        m_pNearDistance = &nearDistance;
    }
}

namespace Lorvane
{
    namespace H = Host;

    namespace
    {
        constexpr double kPi = 3.14159265358979323846;

        // Raw tests on actor-state word 1.
        using Game::Player::kBits14To15;
        using Game::Player::kBit15;
        using Game::Player::kBit16;
        // The values 2 and 3 moved up to the position of the sit/sleep field, so that
        // Bits14To15Are can compare them with the masked word without shifting it down.
        constexpr std::uint32_t kBits14To15Two = 0x2u << Game::Player::kSitSleepShift;
        constexpr std::uint32_t kBits14To15Three = 0x3u << Game::Player::kSitSleepShift;
        // Previous camera ids after which the horse and the dragon start mounted.
        bool EntersMounted(std::int32_t previous)
        {
            return previous == Game::CameraId::Id1 || previous == Game::CameraId::Id7 || previous == -1;
        }

        bool Bits14To15Are(std::uint32_t word, std::uint32_t value) { return (word & kBits14To15) == value; }

        bool IsBeastRace(const char* race)
        {
            return std::strcmp(race, "DLC1VampireBeastRace") == 0 || std::strcmp(race, "WerewolfBeastRace") == 0 ||
                   std::strcmp(race, "NecroLichRace") == 0;
        }

        // Clamp of a float of the current camera state; skipped without a state.
        // The first two rules the horse and the dragon share: straight from
        // camera id 1, 7 or -1 to sub-state 2 (the pointers of the last update
        // stay), or mounting to sub-state 1. False when neither applies.
        template <class Repoint>
        bool EnterMount(std::int32_t& state, std::int32_t previousCameraId, void* player, std::uint32_t w,
                        Repoint&& repoint)
        {
            // Asks for sub-state 0, so a camera already running isn't thrown back when the same
            // previous id is passed again.
            if (EntersMounted(previousCameraId) && state == 0)
            {
                state = 2;
                return true;
            }
            // Bit 15 is set but the pair isn't 3 yet. The state is stored before repoint runs,
            // because UpdatePointers chooses by m_State, to which state refers.
            if (state == 0 && player && (w & kBit15) && !Bits14To15Are(w, kBits14To15Three))
            {
                state = 1;
                repoint();
                return true;
            }
            return false;
        }

        // Sub-states 2 (weapon sheathed) and 4 (weapon out): a changed weapon
        // state ends them, otherwise the class's re-check decides. False when
        // the sub-state is neither.
        template <class Recheck>
        bool ApplyWeaponSubState(std::int32_t& state, void* player, Recheck&& recheck)
        {
            if (state != 2 && state != 4)
                return false;
            // Compares two booleans to catch both changes at once. Sub-state 2 with the weapon out
            // gives true == true and ends; sub-state 4 with it put away gives false == false and
            // ends. In the other two cases the recheck runs.
            if ((state == 2) == H::WeaponOut(player))
                state = 0;
            else
                recheck();
            return true;
        }

        // field returns a reference into the current camera state, so LimitClamp changes the
        // game's value in place. The state is fetched anew on each call.
        void ClampState(float& (*field)(void*), float degrees)
        {
            if (void* state = H::CurrentState())
                LimitClamp(field(state), degrees);
        }

        void WriteGameFloat(const GameEntryPoint& entry, float value)
        {
            // An entry point that yields a null pointer is passed over, and the game's limit keeps
            // its value.
            if (float* target = entry.as<float>())
                *target = value;
        }

        bool ThirdPersonStateByte28Zero()
        {
            void* third = H::ThirdPersonState();
            return third && Game::CameraState::Byte28(third) == 0;
        }

        // Starts the free look from the player's own look angle. If the player or the current
        // camera state is null, nothing is copied.
        void CopyLookAngleToFreeLook(void* player)
        {
            void* state = H::CurrentState();
            if (player && state)
                Game::CameraState::FreeLookD4(state) = Game::Player::LookAngle(player);
        }
    }

    // Works in double and leaves the rounding to the caller; 90 degrees gives about 1.5708.
    double Radians(float degrees) { return static_cast<double>(degrees) * kPi / 180.0; }

    // Limits v to the given angle on both sides of 0. With 45 degrees the bound is about 0.7854,
    // so 1.2 becomes 0.7854 and -1.2 becomes -0.7854.
    void LimitClamp(float& v, float degrees)
    {
        const float limit = static_cast<float>(Radians(degrees));
        if (v >= limit)
            v = limit;
        // Written as a negated comparison so that NaN is caught as well: both comparisons with NaN
        // are false, so it ends at -limit and doesn't stay in the camera state.
        if (!(v > -limit))
            v = -limit;
    }

    // ---- CameraDeathCinematic ------------------------------------------------------

    CameraDeathCinematic::CameraDeathCinematic(ConfigSystem& config)
        : ICamera("DeathCinematic", Game::CameraId::DeathCinematic, config)
    {
        Point(config.bEventKillmove, config.fFOVKillmove, config.fNearDistanceKillmove);
    }

    // One sub-state serves the whole stay: the first update with this id returns true, later ones
    // false until another id resets it.
    bool CameraDeathCinematic::OnUpdate(std::int32_t cameraId, std::int32_t)
    {
        if (!BeginUpdate(cameraId))
            return false;
        if (m_State != 0)
            return false;
        m_State = 1;
        return true;
    }

    // ---- CameraFurniture -------------------------------------------------------------

    CameraFurniture::CameraFurniture(ConfigSystem& config) : ICamera("Furniture", Game::CameraId::Furniture, config)
    {
        Point(config.bEventFurniture, config.fFOVFurniture, config.fNearDistanceFurniture);
    }

    // BeginUpdate isn't used here, because sub-state 3 is entered while another camera id is
    // active and BeginUpdate would have reset the state by then. A full path is 2 once the pair of
    // bits reads 2 under this id, 3 when the id changes with the pair at 3, and 4 when this id
    // returns with bit 16 set or S at 8.
    bool CameraFurniture::OnUpdate(std::int32_t cameraId, std::int32_t)
    {
        m_pPlayer = H::Player();
        void* player = m_pPlayer;
        const std::uint32_t w = H::ActorState1(player);

        if (cameraId != m_ID)
        {
            // Under another id the state survives only while the pair of bits reads 3.
            if (m_State != 0 && (!player || !Bits14To15Are(w, kBits14To15Three)))
            {
                m_State = 0;
                return false;
            }
            if (m_State == 2 && player && Bits14To15Are(w, kBits14To15Three))
            {
                // Passing to the transition camera ends the furniture state even with the pair at
                // 3; CameraTransition has a furniture kind for that case.
                if (cameraId == Game::CameraId::Transition)
                {
                    m_State = 0;
                    return false;
                }
                m_State = 3;
                return true;
            }
            return false;
        }

        // A drawn weapon puts sub-state 1 before 2. Otherwise 0 goes straight to 2, which is why
        // the next test accepts both.
        if (m_State == 0 && H::WeaponOut(player))
        {
            m_State = 1;
            return true;
        }
        if ((m_State == 0 || m_State == 1) && player && Bits14To15Are(w, kBits14To15Two))
        {
            m_State = 2;
            return true;
        }
        const std::uint32_t s = (w & Game::Player::kSitSleepMask) >> Game::Player::kSitSleepShift;
        if (m_State == 3 && ((player && (w & kBit16)) || s == 8))
        {
            m_State = 4;
            // Bit 16 alone also leads to 4, but the control bit is set just for S equal to 8.
            if (s == 8)
                H::SetControlBits(Game::Controls::kBit1);
            return true;
        }
        return false;
    }

    // ---- CameraTransition ------------------------------------------------------------

    CameraTransition::CameraTransition(ConfigSystem& config) : ICamera("Transition", Game::CameraId::Transition, config)
    {
        UpdatePointers();
    }

    // m_State has to hold the new number before this runs. Numbers outside 2 to 9, among them 0
    // and 1, get the scripted settings, so the pointers have targets from the constructor on.
    void CameraTransition::UpdatePointers()
    {
        ConfigSystem& c = *m_pConfig;
        switch (m_State)
        {
        case 2: Point(c.bEventTransform, c.fFOVScripted, c.fNearDistanceScripted); break;
        case 3: Point(c.bEventKillmove, c.fFOVKillmove, c.fNearDistanceKillmove); break;
        case 4: Point(c.bEventCannibal, c.fFOVCannibal, c.fNearDistanceCannibal); break;
        case 5: Point(c.bEventFurniture, c.fFOVFurniture, c.fNearDistanceFurniture); break;
        case 6: Point(c.bEventCrafting, c.fFOVCrafting, c.fNearDistanceCrafting); break;
        case 7: Point(c.bEventRagdoll, c.fFOVRagdoll, c.fNearDistanceRagdoll); break;
        case 8: Point(c.bEventHorseTransition, c.fFOVHorseTransition, c.fNearDistanceHorseTransition); break;
        case 9: Point(c.bEventDragonTransition, c.fFOVDragonTransition, c.fNearDistanceDragonTransition); break;
        default: Point(c.bEventScripted, c.fFOVScripted, c.fNearDistanceScripted); break;
        }
    }

    // Some ids are shared with the cameras being left: 4 is also what CameraRagdoll returns while
    // the player isn't dead, 9 is CameraHorse's id for its transition sub-states and 12 is
    // CameraDragon's.
    std::int32_t CameraTransition::GetEventID()
    {
        switch (m_State)
        {
        case 2: return 15;
        case 3: return 3;
        case 4: return 6;
        case 5: return 1;
        case 6: return 2;
        case 7: return 4;
        case 8: return 9;
        case 9: return 12;
        default: return 17;
        }
    }

    bool CameraTransition::OnUpdate(std::int32_t cameraId, std::int32_t previousCameraId)
    {
        if (!BeginUpdate(cameraId))
            return false;
        // Only sub-state 0 chooses, so previousCameraId counts in the first update after entry and
        // is ignored later.
        if (m_State != 0)
            return false;
        m_State = 1;
        UpdatePointers();

        const ConfigSystem& c = *m_pConfig;
        void* player = m_pPlayer;
        const bool status4D = H::StatusFlag4D();
        int next = 1;
        // Status 4D is tested before the previous camera, so a transformation or kill move wins
        // over leaving furniture. A branch includes its config switch; one that is off passes the
        // choice on to the later tests and in the end to 1.
        if (status4D && !H::ActorFlag14(player) && c.bEventTransform)
        {
            next = 2;
            if (void* root = H::ThirdPersonRoot(player))
                Game::Node::Word100(root) = 0;
        }
        else if (status4D && H::ActorFlag14(player) && c.bEventKillmove)
            next = 3;
        else if (previousCameraId == Game::CameraId::Furniture && c.bEventFurniture)
            next = 5;
        else if (previousCameraId == Game::CameraId::ThirdPerson && ThirdPersonStateByte28Zero() && c.bEventCrafting)
            next = 6;
        else if (previousCameraId == Game::CameraId::Ragdoll && c.bEventRagdoll)
            next = 7;
        else if (previousCameraId == Game::CameraId::Horse && c.bEventHorse)
            next = 8;
        else if (previousCameraId == Game::CameraId::Dragon && c.bEventDragon)
            next = 9;
        else if (previousCameraId == Game::CameraId::FirstPerson && player &&
                 (Game::Player::ByteBDB(player) & Game::Player::kByteBDBBit0) != 0 && c.bEventCannibal)
            next = 4;
        m_State = next;
        UpdatePointers();
        return true;
    }

    // ---- CameraThirdPerson -----------------------------------------------------------

    CameraThirdPerson::CameraThirdPerson(ConfigSystem& config)
        : ICamera("ThirdPerson", Game::CameraId::ThirdPerson, config)
    {
        UpdatePointers();
    }

    // An entry sub-state and its steady one get the same settings, which is why the steps between
    // them in OnUpdate don't call this again. 5 and 6 would fall to the default, the settings of 1
    // to 4.
    void CameraThirdPerson::UpdatePointers()
    {
        ConfigSystem& c = *m_pConfig;
        switch (m_State)
        {
        case 7:
        case 8: Point(c.bEventCrafting, c.fFOVCrafting, c.fNearDistanceCrafting); break;
        case 9:
        case 10: Point(c.bEventDeath, c.fFOVDeath, c.fNearDistanceDeath); break;
        case 11: Point(c.bEventKillmove, c.fFOVKillmove, c.fNearDistanceKillmove); break;
        case 12:
        case 13:
        case 14:
        case 15: Point(c.bEventScripted, c.fFOVScripted, c.fNearDistanceScripted); break;
        case 16:
        case 17: Point(c.bEventVampireLord, c.fFOVVampireLord, c.fNearDistanceVampireLord); break;
        case 18:
        case 19: Point(c.bEventWerewolf, c.fFOVWerewolf, c.fNearDistanceWerewolf); break;
        case 20:
        case 21: Point(c.bEventNecroLich, c.fFOVNecroLich, c.fNearDistanceNecroLich); break;
        default: Point(c.bEventThirdPerson, c.fFOVThirdPerson, c.fNearDistanceThirdPerson); break;
        }
    }

    // Sleeping has no id of its own: 5 and 6 report 18 like the weapon sub-states.
    std::int32_t CameraThirdPerson::GetEventID()
    {
        switch (m_State)
        {
        case 7:
        case 8: return 2;
        case 9:
        case 10: return 5;
        case 11: return 3;
        case 12:
        case 13:
        case 14:
        case 15: return 17;
        case 16:
        case 17: return 13;
        case 18:
        case 19: return 14;
        case 20:
        case 21: return 16;
        default: return 18;
        }
    }

    bool CameraThirdPerson::OnUpdate(std::int32_t cameraId, std::int32_t)
    {
        if (!BeginUpdate(cameraId))
            return false;
        void* player = m_pPlayer;

        // Once a sub-state is set, an update does no more than finish a pending entry step.
        // Leaving a steady sub-state is up to Apply, which sets 0, or to a change of id.
        if (m_State != 0)
        {
            switch (m_State)
            {
            case 1: m_State = 2; return true;
            case 3: m_State = 4; return true;
            case 5:
                m_State = 6;
                // Set on the step from 5 to 6, so it happens once per entry and not on each
                // update.
                H::SetControlBits(Game::Controls::kBit1);
                return true;
            case 7: m_State = 8; return true;
            case 9: m_State = 10; return true;
            case 12: m_State = 13; return true;
            case 14:
                m_State = 15;
                H::SetControlBits(Game::Controls::kBit5);
                return true;
            case 16: m_State = 17; return true;
            case 18: m_State = 19; return true;
            case 20: m_State = 21; return true;
            default: return false;
            }
        }

        // Stored first as the fallback when no situation below holds, and to load the third-person
        // settings that sleeping then keeps.
        m_State = H::WeaponOut(player) ? 3 : 1;
        UpdatePointers();

        // Stores the sub-state before repointing, since UpdatePointers selects by m_State, and
        // returns true so that a caller can end the search in one statement.
        auto enter = [this](int state) {
            m_State = state;
            UpdatePointers();
            return true;
        };

        if (player && H::SitSleepIn6To8(H::SitSleep(player)))
        {
            m_State = 5;  // keeps the pointers of 1 or 3
            return true;
        }
        if (H::CurrentStateByte28Zero())
            return enter(7);
        if (player)
        {
            // The race tests come before the plain test of flag 14, so a beast race doesn't enter
            // 9. With the flag set the vampire lord goes to 11, while the other two still enter
            // their own forms.
            const char* race = H::RaceText(player);
            if (std::strcmp(race, "DLC1VampireBeastRace") == 0)
                return enter(H::ActorFlag14(player) ? 11 : 16);
            if (std::strcmp(race, "WerewolfBeastRace") == 0)
                return enter(18);
            if (std::strcmp(race, "NecroLichRace") == 0)
                return enter(20);
            if (H::ActorFlag14(player))
                return enter(9);
        }
        // Also reached with a null player, so a scripted scene can be entered without one.
        if (H::StatusFlag4C() || !H::GameBool() || !H::ControlBit0())
            return enter(12);
        // S has to be 0: a seated player whose byte +0x1C0 is clear stays in the weapon sub-state.
        if (player && H::Byte1C0(player) == 0 && H::SitSleep(player) == 0)
            return enter(14);
        return true;
    }

    // Called by Apply while in 2 or 4. It only sets 0; the next OnUpdate picks the new situation
    // with its own order of tests. The conditions here have to match the ones there, or the state
    // would keep flipping between 0 and the weapon sub-state.
    void CameraThirdPerson::Recheck()
    {
        void* player = m_pPlayer;
        if (H::CurrentStateByte28Zero() || H::ActorFlag14(player) || H::StatusFlag4C() || !H::GameBool() ||
            !H::ControlBit0())
        {
            m_State = 0;
            return;
        }
        if (!player)
            return;
        if (IsBeastRace(H::RaceText(player)))
        {
            m_State = 0;
            return;
        }
        // A byte or an S other than 0 keeps the weapon sub-state; with both at 0 the next update
        // enters 14.
        if (H::Byte1C0(player) != 0)
            return;
        if (H::SitSleep(player) != 0)
            return;
        m_State = 0;
    }

    bool CameraThirdPerson::Apply()
    {
        if (m_State == 0)
            return false;
        void* player = m_pPlayer;
        // 2 and 4 are finished at this point, even when just reset; the limits and exits below are
        // for the other sub-states.
        if (ApplyWeaponSubState(m_State, player, [this] { Recheck(); }))
            return true;

        const ConfigSystem& c = *m_pConfig;
        // The angle limits need the event switch and a zoomed-in view. The exits in the switch
        // further down depend on neither, so a situation can end with its event turned off.
        if ((m_State == 13 || m_State == 15) && c.bEventScripted && H::ZoomedIn(c))
        {
            ClampState(Game::CameraState::FreeLookD4, c.fScriptedRestrictAngle);
            ClampState(Game::CameraState::FreeLookD8, c.fScriptedRestrictPitch);
        }
        else if (m_State == 17 && c.bEventVampireLord)
        {
            // Back to 0, so that the next update tests race and flag again and can enter 11. No
            // clamp is applied on this call.
            if (H::ActorFlag14(player))
            {
                m_State = 0;
                return true;
            }
            if (H::ZoomedIn(c))
                ClampState(Game::CameraState::FreeLookD4, c.fVampireLordRestrictAngle);
        }
        else if (m_State == 19 && c.bEventWerewolf && H::ZoomedIn(c))
            ClampState(Game::CameraState::FreeLookD4, c.fWerewolfRestrictAngle);
        else if (m_State == 21 && c.bEventNecroLich && H::ZoomedIn(c))
            ClampState(Game::CameraState::FreeLookD4, c.fNecroLichRestrictAngle);

        switch (m_State)
        {
        case 8:
            // The second test holds crafting while there is no current camera state to read the
            // byte from.
            if (!H::CurrentStateByte28Zero() && H::CurrentState())
                m_State = 0;
            break;
        case 13:
            if (!H::StatusFlag4C() && H::GameBool() && H::ControlBit0())
                m_State = 0;
            break;
        case 15:
            if (!player || H::Byte1C0(player) != 0)
                m_State = 0;
            break;
        case 11:
            if (!player || !H::ActorFlag14(player))
                m_State = 0;
            break;
        default:
            // Covers 16 to 21, so the entry sub-states of the beast forms need status 4D as well.
            // 6 and 10 match no exit, so sleeping and death last until the camera id changes.
            if (m_State >= 16 && !H::StatusFlag4D())
                m_State = 0;
            break;
        }
        return true;
    }

    // ---- CameraHorse -----------------------------------------------------------------

    CameraHorse::CameraHorse(ConfigSystem& config) : ICamera("Horse", Game::CameraId::Horse, config)
    {
        UpdatePointers();
    }

    void CameraHorse::UpdatePointers()
    {
        ConfigSystem& c = *m_pConfig;
        switch (m_State)
        {
        case 1:
        case 2:
        case 6: Point(c.bEventHorseTransition, c.fFOVHorseTransition, c.fNearDistanceHorseTransition); break;
        case 4:
        case 5: Point(c.bEventHorseCombat, c.fFOVHorseCombat, c.fNearDistanceHorseCombat); break;
        default: Point(c.bEventHorse, c.fFOVHorse, c.fNearDistanceHorse); break;
        }
    }

    std::int32_t CameraHorse::GetEventID()
    {
        switch (m_State)
        {
        case 1:
        case 2:
        case 6: return 9;
        case 4:
        case 5: return 8;
        default: return 7;
        }
    }

    // The path is 1 while mounting, 2 once seated, then 3 without a weapon or 4 and 5 with one,
    // and 6 from 3 when bit 16 is set. 5 has no step here: with a weapon out, the way to 6 leads
    // through Apply, which returns to 2 once the weapon is put away.
    bool CameraHorse::OnUpdate(std::int32_t cameraId, std::int32_t previousCameraId)
    {
        if (!BeginUpdate(cameraId))
            return false;
        void* player = m_pPlayer;
        const std::uint32_t w = H::ActorState1(player);

        if (EnterMount(m_State, previousCameraId, player, w, [this] { UpdatePointers(); }))
            return true;
        switch (m_State)
        {
        case 1:
            if (player && Bits14To15Are(w, kBits14To15Three))
            {
                m_State = 2;
                UpdatePointers();
                // Done only when mounting went through 1; the direct entry to 2 in EnterMount
                // skips it.
                CopyLookAngleToFreeLook(player);
                return true;
            }
            return false;
        case 2:
            // 2 is also the point to which Apply returns on a weapon change, so this line alone
            // decides between riding and combat.
            m_State = H::WeaponOut(player) ? 4 : 3;
            UpdatePointers();
            return true;
        case 4:
            m_State = 5;
            UpdatePointers();
            return true;
        case 3:
            if (player && (w & kBit16))
            {
                m_State = 6;
                UpdatePointers();
                return true;
            }
            return false;
        default: return false;
        }
    }

    bool CameraHorse::Apply()
    {
        if (m_State == 0)
            return false;
        void* player = m_pPlayer;
        const bool weaponOut = H::WeaponOut(player);
        // 4 isn't tested: a weapon put away during it is noticed after the next update has made it
        // 5.
        if ((m_State == 3 && weaponOut) || (m_State == 5 && !weaponOut))
        {
            // The settings pointers stay as they are, but GetEventID answers 9 from here on. The
            // next update gives 3 or 4 with their settings.
            m_State = 2;
            return true;
        }
        const ConfigSystem& c = *m_pConfig;
        // The free-look angle is clamped here directly, while the up and down limits are handed to
        // the game through its own variables.
        if (((m_State == 3 && c.bEventHorse) || (m_State == 5 && c.bEventHorseCombat)) && H::ZoomedIn(c))
        {
            ClampState(Game::CameraState::FreeLookD4, c.fMountedRestrictAngle);
            WriteGameFloat(EntryPoints::MountedMaxLookingUpVar, c.fMountedMaxLookingUp);
            WriteGameFloat(EntryPoints::MountedMaxLookingDownVar, c.fMountedMaxLookingDown);
        }
        return true;
    }

    // ---- CameraRagdoll ---------------------------------------------------------------

    CameraRagdoll::CameraRagdoll(ConfigSystem& config) : ICamera("Ragdoll", Game::CameraId::Ragdoll, config)
    {
        Point(config.bEventRagdoll, config.fFOVRagdoll, config.fNearDistanceRagdoll);
    }

    bool CameraRagdoll::OnUpdate(std::int32_t cameraId, std::int32_t)
    {
        if (!BeginUpdate(cameraId))
            return false;
        if (m_State != 0)
            return false;
        ConfigSystem& c = *m_pConfig;
        if (H::IsDead(m_pPlayer))
        {
            m_State = 2;
            Point(c.bEventDeath, c.fFOVDeath, c.fNearDistanceDeath);
        }
        else
        {
            m_State = 1;
            // Needed although the constructor set the same pointers: an earlier entry may have
            // left them on the death settings.
            Point(c.bEventRagdoll, c.fFOVRagdoll, c.fNearDistanceRagdoll);
        }
        return true;
    }

    // Asked anew on every call: a ragdoll that turns into death reports the
    // death event while keeping the ragdoll keys it was entered with.
    std::int32_t CameraRagdoll::GetEventID() { return H::IsDead(m_pPlayer) ? 5 : 4; }

    // ---- CameraDragon ----------------------------------------------------------------

    CameraDragon::CameraDragon(ConfigSystem& config) : ICamera("Dragon", Game::CameraId::Dragon, config)
    {
        UpdatePointers();
    }

    void CameraDragon::UpdatePointers()
    {
        ConfigSystem& c = *m_pConfig;
        if (m_State == 1 || m_State == 2 || m_State == 4)
            Point(c.bEventDragonTransition, c.fFOVDragonTransition, c.fNearDistanceDragonTransition);
        else
            Point(c.bEventDragon, c.fFOVDragon, c.fNearDistanceDragon);
    }

    std::int32_t CameraDragon::GetEventID() { return (m_State == 1 || m_State == 2 || m_State == 4) ? 12 : 10; }

    // 1, entered by EnterMount, has no step of its own and lasts until the id changes. Entry from
    // camera id 8 gives 2, or 4 if bit 16 is already set. 2 becomes 3 on the next update, and 3
    // becomes 4 when bit 16 is set.
    bool CameraDragon::OnUpdate(std::int32_t cameraId, std::int32_t previousCameraId)
    {
        if (!BeginUpdate(cameraId))
            return false;
        void* player = m_pPlayer;
        const std::uint32_t w = H::ActorState1(player);

        if (EnterMount(m_State, previousCameraId, player, w, [this] { UpdatePointers(); }))
            return true;
        // EnterMount ran first, so entry from id 8 gets this far only when its mounting test
        // failed.
        if (previousCameraId == Game::CameraId::Id8 && m_State == 0)
        {
            if (player && (w & kBit16))
            {
                m_State = 4;
                UpdatePointers();
                return true;
            }
            m_State = 2;
            UpdatePointers();
            CopyLookAngleToFreeLook(player);
            return true;
        }
        if (m_State == 2)
        {
            m_State = 3;
            UpdatePointers();
            return true;
        }
        if (m_State == 3 && player && (w & kBit16))
        {
            m_State = 4;
            UpdatePointers();
            return true;
        }
        return false;
    }

    bool CameraDragon::Apply()
    {
        if (m_State == 0)
            return false;
        const ConfigSystem& c = *m_pConfig;
        // The limits belong to 3 alone; 1, 2 and 4 leave the look angle as it is.
        if (m_State == 3 && c.bEventDragon && H::ZoomedIn(c))
        {
            ClampState(Game::CameraState::FreeLookD4, c.fFlyingRestrictAngle);
            WriteGameFloat(EntryPoints::FlyingMaxLookingUpVar, c.fFlyingMaxLookingUp);
            WriteGameFloat(EntryPoints::FlyingMaxLookingDownVar, c.fFlyingMaxLookingDown);
        }
        return true;
    }

    // ---- CameraFirstPerson -----------------------------------------------------------

    CameraFirstPerson::CameraFirstPerson(ConfigSystem& config)
        : ICamera("FirstPerson", Game::CameraId::FirstPerson, config)
    {
        Point(config.bEventFirstPerson, config.fFOVFirstPerson, config.fNearDistanceFirstPerson);
    }

    // The scripted seat: controls 0 and 6-8 clear, 1 set, 4C set, GameBoolFn
    // false, GameBoolVar set, and the player seated (S in 1..3).
    bool CameraFirstPerson::R() const
    {
        // These tests include the whole condition for sub-state 9 (4C set, bit 1 set, bit 0 clear)
        // and add to it, so OnUpdate has to test for the scripted seat before 9.
        const std::uint32_t controls = H::ControlFlags();
        return (controls & Game::Controls::kBit0) == 0 && (controls & Game::Controls::kBits678) == 0 &&
               (controls & Game::Controls::kBit1) != 0 && H::StatusFlag4C() && !H::GameBool() &&
               H::GameBoolVarSet() && m_pPlayer && H::SitSleepIn1To3(H::SitSleep(m_pPlayer));
    }

    bool CameraFirstPerson::OnUpdate(std::int32_t cameraId, std::int32_t)
    {
        if (!BeginUpdate(cameraId))
            return false;
        void* player = m_pPlayer;

        switch (m_State)
        {
        case 0:
        {
            // The weapon gives the default and the first match below overrides it. The last test
            // is reached only with bit 0 set: a standing player with 4C and control bits 0 and 1
            // all set gets 7.
            m_State = H::WeaponOut(player) ? 3 : 1;
            const bool seated = player && H::SitSleepIn1To3(H::SitSleep(player));
            const bool status4C = H::StatusFlag4C();
            const bool bit0 = H::ControlBit0();
            const bool bit1 = H::ControlBit1();
            if (seated && !status4C && bit1 && bit0)
                m_State = 5;
            else if (seated && status4C && bit1 && !bit0 && R())
                m_State = 13;
            else if (player && H::SitSleepIn6To8(H::SitSleep(player)))
                m_State = 16;
            else if (status4C && bit1 && !bit0)
                m_State = 9;
            else if (status4C && !bit0 && !bit1)
                m_State = 11;
            else if (status4C)
                m_State = 7;
            return true;
        }
        case 1: m_State = 2; return true;
        case 3: m_State = 4; return true;
        case 5: m_State = 6; return true;
        case 9: m_State = 10; return true;
        case 11: m_State = 12; return true;
        case 7: m_State = 8; return true;
        case 13:
            m_State = 14;
            // Clears the not-drawn flag of the third-person root, so that it can be drawn in this
            // first-person seat. Without a root the step to 14 still happens.
            if (void* root = H::ThirdPersonRoot(player))
                Game::Node::Flags(root) &= ~Game::Node::kNotDrawn;
            return true;
        case 16:
            m_State = 17;
            // The reverse of CameraThirdPerson, which sets this bit on the step into its steady
            // sleep.
            H::ClearControlBits(Game::Controls::kBit1);
            return true;
        case 14:
            if (!H::ControlBit0() && !H::ControlBit1())
            {
                m_State = 15;
                return true;
            }
            return false;
        case 15:
            // Returns false although the sub-state changes: the next update chooses afresh from 0
            // and reports that choice.
            if (H::ControlBit0() || H::ControlBit1())
                m_State = 0;
            return false;
        default: return false;
        }
    }

    // The test comes down to 4C set, or a seated player with control bits 0 and 1 both set. Sleep
    // isn't part of it, so S in 6 to 8 alone doesn't end 2 or 4.
    void CameraFirstPerson::SeatRecheck()
    {
        void* player = m_pPlayer;
        const bool status4C = H::StatusFlag4C();
        const bool bit0 = H::ControlBit0();
        const bool bit1 = H::ControlBit1();
        if ((player && H::SitSleepIn1To3(H::SitSleep(player)) && !status4C && bit1 && bit0) ||
            (status4C && bit1 && !bit0) || (status4C && !bit0 && !bit1) || status4C)
            m_State = 0;
    }

    bool CameraFirstPerson::Apply()
    {
        if (m_State == 0)
            return false;
        void* player = m_pPlayer;
        if (ApplyWeaponSubState(m_State, player, [this] { SeatRecheck(); }))
            return true;

        const ConfigSystem& c = *m_pConfig;
        if (m_State == 6 || m_State == 8 || m_State == 10 || m_State == 14)
        {
            // Only 6 and 10 can end here. 8 and 14 share the limits but have their own exits, 8 in
            // the switch below and 14 in OnUpdate.
            if (player && H::SitSleepIn1To3(H::SitSleep(player)) && (!H::ControlBit1() || !H::ControlBit0()) &&
                m_State != 8 && m_State != 14)
                m_State = 0;
            // The seated limits apply in this frame even when the seat just ended.
            ClampState(Game::CameraState::Angle68, c.fSittingRestrictAngle);
            if (player)
            {
                // Up is negative in the look angle, hence the sign. With a limit of 30 degrees up
                // is about -0.5236, and a look of -0.8 is set back to that.
                const double up = -Radians(c.fSittingMaxLookingUp);
                float& look = Game::Player::LookAngle(player);
                if (static_cast<double>(look) <= up)
                    look = static_cast<float>(up);
            }
            WriteGameFloat(EntryPoints::SittingMaxLookingDownVar, c.fSittingMaxLookingDown);
        }

        switch (m_State)
        {
        case 10:
            // R() ends 10 so that the next update can take the scripted seat, 13, instead.
            if (!H::ControlBit1() || H::ControlBit0() || R())
                m_State = 0;
            break;
        case 12:
            if (H::ControlBit0() || H::ControlBit1())
                m_State = 0;
            break;
        case 8:
            // If 4C is still set and both control bits are clear, the next update can enter 11;
            // with 4C clear it goes by seat, sleep or weapon.
            if (!H::StatusFlag4C() || (!H::ControlBit0() && !H::ControlBit1()))
                m_State = 0;
            break;
        default: break;
        }
        return true;
    }
}
