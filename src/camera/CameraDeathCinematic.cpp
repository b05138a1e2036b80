// The kill-move camera state: KillMove from the first update at its id until
// the id changes.
#include "camera/CameraDeathCinematic.h"

#include "config/ConfigSystem.h"
#include "game/GameLayout.h"

namespace Lorvane
{
    CameraDeathCinematic::CameraDeathCinematic(ConfigSystem& config)
        : ICamera("DeathCinematic", Game::CameraId::DeathCinematic, config)
    {
        Point(config.bEventKillmove, config.fFOVKillmove, config.fNearDistanceKillmove);
    }

    bool CameraDeathCinematic::OnUpdate(std::int32_t cameraId, std::int32_t)
    {
        if (!BeginUpdate(cameraId))
            return false;
        if (m_State != Idle)
            return false;
        m_State = KillMove;
        return true;
    }
}
