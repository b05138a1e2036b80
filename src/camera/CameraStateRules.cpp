// The camera state rules that stay out of line: the clamp of a current-state
// float and the look-angle copy, each called from several sub-states of
// several states.
#include "camera/CameraStateRules.h"

namespace Lorvane::StateRules
{
    void ClampState(float& (*field)(void*), float degrees)
    {
        if (void* state = Host::CurrentState())
            LimitClamp(field(state), degrees);
    }

    void CopyLookAngleToFreeLook(void* player)
    {
        void* state = Host::CurrentState();
        if (player && state)
            Game::CameraState::FreeLookD4(state) = Game::Player::LookAngle(player);
    }
}
