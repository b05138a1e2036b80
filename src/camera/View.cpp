// View adjustments: the near distance and the two fields of view written
// every frame, and the gamepad threshold.
#include "camera/CameraFirstPerson.h"
#include "camera/Controller.h"
#include "camera/Host.h"
#include "config/ConfigSystem.h"
#include "game/EntryPoints.h"
#include "game/GameLayout.h"

namespace H = Lorvane::Host;

namespace
{
    // Written only when the values differ; an unordered pair (a NaN on either
    // side) counts as equal, so nothing is written then.
    inline bool Differs(float a, float b) { return a < b || a > b; }
}

void LorvaneSE::UpdateView()
{
    Systems::ICamera* active = m_pActiveCamera;
    void* camera = H::Camera();
    if (!m_pConfig || !active || !camera)
        return;
    const ConfigSystem& c = *m_pConfig;
    const Systems::CameraData& data = *active->GetData();
    const bool eventOn = data.m_pEventFlag && *data.m_pEventFlag;
    // First person as the last frame that got to the flag step left it, or as
    // Refresh set it since.
    const bool firstPerson = m_FirstPersonActive || m_FirstPersonActiveLastFrame;

    // 1. Near distance.
    if (void* node = H::CameraNode(Game::Camera::Root(camera)))
    {
        float nearDistance = H::GameFloat(EntryPoints::NearDistanceVar);
        if (c.bEnableNearDistanceOverride && eventOn && firstPerson)
        {
            if (active->GetID() != Game::CameraId::FirstPerson)
            {
                if (data.m_pNearDistance)
                    nearDistance = *data.m_pNearDistance;
            }
            else
            {
                void* player = H::Player();
                void* state = H::CurrentState();
                if (player && H::SitSleep(player) != 0)
                    nearDistance = c.fNearDistanceSitting;
                else if (state && c.fNearDistancePitchThreshold >= Game::CameraState::Distance74(state))
                    nearDistance = c.fNearDistanceFirstPerson;
                if (active->GetState() == Lorvane::CameraFirstPerson::ScriptedSeatControlsOff)
                    nearDistance = 2.0f;
            }
        }
        float& current = Game::Node::NearDistance(node);
        if (Differs(nearDistance, current))
            current = nearDistance;
    }

    // 2. First-person field of view, whether or not the override is on.
    if (m_CurrentCameraID == Game::CameraId::FirstPerson &&
        Differs(c.fFOVFirstPersonHands, Game::Camera::FirstPersonFOV(camera)))
        Game::Camera::FirstPersonFOV(camera) = c.fFOVFirstPersonHands;

    // 3. World field of view; left alone at camera id 3 and in a dialogue.
    float fov = H::GameFloat(EntryPoints::DefaultFOVVar);
    if (c.bEnableFOVOverride && eventOn && firstPerson && data.m_pFOV)
        fov = *data.m_pFOV;
    if (Differs(fov, Game::Camera::WorldFOV(camera)) && m_CurrentCameraID != Game::CameraId::Id3 && !H::IsMenuOpen("Dialogue Menu"))
        Game::Camera::WorldFOV(camera) = fov;
}

float LorvaneSE::ControllerBuffer() const
{
    if (!m_pConfig)
        return 0.0f;
    return H::IsFirstPerson() ? m_pConfig->fControllerBuffer1st : m_pConfig->fControllerBuffer3rd;
}
