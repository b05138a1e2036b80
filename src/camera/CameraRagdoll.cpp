// The ragdoll camera state: Ragdoll or Death, chosen once on entry; the event
// id follows the player's death on every call.
#include "camera/CameraRagdoll.h"

#include "camera/Host.h"
#include "config/ConfigSystem.h"
#include "game/GameLayout.h"

namespace Lorvane
{
    namespace H = Host;

    CameraRagdoll::CameraRagdoll(ConfigSystem& config) : ICamera("Ragdoll", Game::CameraId::Ragdoll, config)
    {
        Point(config.bEventRagdoll, config.fFOVRagdoll, config.fNearDistanceRagdoll);
    }

    bool CameraRagdoll::OnUpdate(std::int32_t cameraId, std::int32_t)
    {
        if (!BeginUpdate(cameraId))
            return false;
        if (m_State != Idle)
            return false;
        ConfigSystem& c = *m_pConfig;
        if (H::IsDead(m_pPlayer))
        {
            m_State = Death;
            Point(c.bEventDeath, c.fFOVDeath, c.fNearDistanceDeath);
        }
        else
        {
            m_State = Ragdoll;
            Point(c.bEventRagdoll, c.fFOVRagdoll, c.fNearDistanceRagdoll);
        }
        return true;
    }

    // Asked anew on every call: a ragdoll that turns into death reports the
    // death event while keeping the ragdoll keys it was entered with.
    std::int32_t CameraRagdoll::GetEventID() { return H::IsDead(m_pPlayer) ? 5 : 4; }
}
