// The horse camera state: the mount transition settings while mounting,
// mounted and dismounting, the horse or horse-combat settings while riding,
// and the mounted view limits.
#include "camera/CameraHorse.h"

#include "camera/CameraStateRules.h"
#include "camera/Host.h"
#include "config/ConfigSystem.h"
#include "game/EntryPoints.h"
#include "game/GameLayout.h"

namespace Lorvane
{
    namespace H = Host;
    using StateRules::Bits14To15Are;
    using StateRules::ClampState;
    using StateRules::CopyLookAngleToFreeLook;
    using StateRules::EnterMount;
    using StateRules::kBit16;
    using StateRules::kBits14To15Three;
    using StateRules::WriteGameFloat;

    // Follows a ride from mounting to dismounting and picks settings, event id and view limits by
    // sub-state. OnUpdate moves the machine forward, and Apply limits the view or sends a ride
    // back to Mounted when the weapon state has changed. Mounted is thus the junction from which
    // the next update chooses the kind of ride again.
    CameraHorse::CameraHorse(ConfigSystem& config) : ICamera("Horse", Game::CameraId::Horse, config)
    {
        UpdatePointers();
    }

    // Reads m_State, so it has to run after the sub-state is changed. Idle shares the plain riding
    // settings, which is what the constructor gets.
    void CameraHorse::UpdatePointers()
    {
        ConfigSystem& c = *m_pConfig;
        switch (m_State)
        {
        case Mounting:
        case Mounted:
        case Dismounting: Point(c.bEventHorseTransition, c.fFOVHorseTransition, c.fNearDistanceHorseTransition); break;
        case RidingWithWeaponEnter:
        case RidingWithWeapon: Point(c.bEventHorseCombat, c.fFOVHorseCombat, c.fNearDistanceHorseCombat); break;
        default: Point(c.bEventHorse, c.fFOVHorse, c.fNearDistanceHorse); break;
        }
    }

    std::int32_t CameraHorse::GetEventID()
    {
        switch (m_State)
        {
        case Mounting:
        case Mounted:
        case Dismounting: return 9;
        case RidingWithWeaponEnter:
        case RidingWithWeapon: return 8;
        default: return 7;
        }
    }

    bool CameraHorse::OnUpdate(std::int32_t cameraId, std::int32_t previousCameraId)
    {
        if (!BeginUpdate(cameraId))
            return false;
        void* player = m_pPlayer;
        const std::uint32_t w = H::ActorState1(player);

        // Acts only from idle. With a previous id of -1 the state becomes Mounted at once,
        // skipping Mounting and the look-angle copy below.
        if (EnterMount<CameraHorse>(m_State, previousCameraId, player, w, [this] { UpdatePointers(); }))
            return true;
        switch (m_State)
        {
        case Mounting:
            if (player && Bits14To15Are(w, kBits14To15Three))
            {
                m_State = Mounted;
                UpdatePointers();
                CopyLookAngleToFreeLook(player);
                return true;
            }
            return false;
        case Mounted:
            m_State = H::WeaponOut(player) ? RidingWithWeaponEnter : Riding;
            UpdatePointers();
            return true;
        case RidingWithWeaponEnter:
            m_State = RidingWithWeapon;
            UpdatePointers();
            return true;
        // Dismounting is reached from here only; with the weapon out, the ride first has to return
        // through Mounted to Riding.
        case Riding:
            if (player && (w & kBit16))
            {
                m_State = Dismounting;
                UpdatePointers();
                return true;
            }
            return false;
        default: return false;
        }
    }

    bool CameraHorse::Apply()
    {
        if (m_State == Idle)
            return false;
        void* player = m_pPlayer;
        const bool weaponOut = H::WeaponOut(player);
        // Drawing the weapon in Riding gives Mounted here, RidingWithWeaponEnter on the next
        // update and RidingWithWeapon on the one after. The view limits pause until that steady
        // sub-state, and the setting pointers stay as they were until the next update.
        if ((m_State == Riding && weaponOut) || (m_State == RidingWithWeapon && !weaponOut))
        {
            m_State = Mounted;
            return true;
        }
        const ConfigSystem& c = *m_pConfig;
        // Each kind of ride is limited only while its own event switch is on.
        if (((m_State == Riding && c.bEventHorse) || (m_State == RidingWithWeapon && c.bEventHorseCombat)) &&
            H::ZoomedIn(c))
        {
            ClampState(Game::CameraState::FreeLookD4, c.fMountedRestrictAngle);
            WriteGameFloat(EntryPoints::MountedMaxLookingUpVar, c.fMountedMaxLookingUp);
            WriteGameFloat(EntryPoints::MountedMaxLookingDownVar, c.fMountedMaxLookingDown);
        }
        return true;
    }
}
