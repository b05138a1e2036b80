// The dragon camera state: the dragon transition settings while mounting,
// mounted and dismounting, the dragon settings and the flying view limits in
// flight.
#include "camera/CameraDragon.h"

#include "camera/CameraStateRules.h"
#include "camera/Host.h"
#include "config/ConfigSystem.h"
#include "game/EntryPoints.h"
#include "game/GameLayout.h"

namespace Lorvane
{
    namespace H = Host;
    using StateRules::ClampState;
    using StateRules::CopyLookAngleToFreeLook;
    using StateRules::EnterMount;
    using StateRules::kBit16;
    using StateRules::WriteGameFloat;

    CameraDragon::CameraDragon(ConfigSystem& config) : ICamera("Dragon", Game::CameraId::Dragon, config)
    {
        UpdatePointers();
    }

    // Chooses by m_State, so it has to run after each sub-state change; otherwise the previous
    // sub-state's settings stay in use. Idle shares the flight settings.
    void CameraDragon::UpdatePointers()
    {
        ConfigSystem& c = *m_pConfig;
        if (m_State == Mounting || m_State == Mounted || m_State == Dismounting)
            Point(c.bEventDragonTransition, c.fFOVDragonTransition, c.fNearDistanceDragonTransition);
        else
            Point(c.bEventDragon, c.fFOVDragon, c.fNearDistanceDragon);
    }

    std::int32_t CameraDragon::GetEventID()
    {
        // Splits the sub-states the same way as UpdatePointers, so the event and the settings stay
        // in step.
        return (m_State == Mounting || m_State == Mounted || m_State == Dismounting) ? 12 : 10;
    }

    // Makes at most one transition per update and returns true when it made one.
    bool CameraDragon::OnUpdate(std::int32_t cameraId, std::int32_t previousCameraId)
    {
        if (!BeginUpdate(cameraId))
            return false;
        void* player = m_pPlayer;
        const std::uint32_t w = H::ActorState1(player);

        // The shared mounting rule goes first and ends the update when it returns true. The lambda
        // gives it access to the private UpdatePointers.
        if (EnterMount<CameraDragon>(m_State, previousCameraId, player, w, [this] { UpdatePointers(); }))
            return true;
        // Arriving from id 8 skips Mounting. With bit 16 set the sub-state is Dismounting at once;
        // otherwise, or without a player, it is Mounted and the look angle is carried over.
        if (previousCameraId == Game::CameraId::Id8 && m_State == Idle)
        {
            if (player && (w & kBit16))
            {
                m_State = Dismounting;
                UpdatePointers();
                return true;
            }
            m_State = Mounted;
            UpdatePointers();
            CopyLookAngleToFreeLook(player);
            return true;
        }
        // Bit 16 is not tested here, so a dismount that begins while Mounted is seen one update
        // later, from Flying.
        if (m_State == Mounted)
        {
            m_State = Flying;
            UpdatePointers();
            return true;
        }
        if (m_State == Flying && player && (w & kBit16))
        {
            m_State = Dismounting;
            UpdatePointers();
            return true;
        }
        return false;
    }

    bool CameraDragon::Apply()
    {
        if (m_State == Idle)
            return false;
        const ConfigSystem& c = *m_pConfig;
        // The limits are written only in flight, with the dragon event enabled and the camera
        // zoomed in; the other active sub-states still return true.
        if (m_State == Flying && c.bEventDragon && H::ZoomedIn(c))
        {
            ClampState(Game::CameraState::FreeLookD4, c.fFlyingRestrictAngle);
            WriteGameFloat(EntryPoints::FlyingMaxLookingUpVar, c.fFlyingMaxLookingUp);
            WriteGameFloat(EntryPoints::FlyingMaxLookingDownVar, c.fFlyingMaxLookingDown);
        }
        return true;
    }
}
