// The transition camera state: on entry it goes to Plain (and its settings),
// then at once to the kind of transition the situation shows, which holds
// until the id changes.
#include "camera/CameraTransition.h"

#include "camera/Host.h"
#include "config/ConfigSystem.h"
#include "game/GameLayout.h"

namespace Lorvane
{
    namespace H = Host;

    namespace
    {
        // False when there is no third-person state, so a missing state can't select FromCrafting.
        bool ThirdPersonStateByte28Zero()
        {
            void* third = H::ThirdPersonState();
            return third && Game::CameraState::Byte28(third) == 0;
        }
    }

    CameraTransition::CameraTransition(ConfigSystem& config) : ICamera("Transition", Game::CameraId::Transition, config)
    {
        UpdatePointers();
    }

    // Stores the addresses of ConfigSystem members, so a setting changed later is seen through the
    // same pointers. Run it after choosing a new kind, or the settings of the former one stay in
    // force.
    void CameraTransition::UpdatePointers()
    {
        ConfigSystem& c = *m_pConfig;
        switch (m_State)
        {
        // A transformation has its own event switch and its own id, 15, but borrows the scripted
        // field of view and near distance.
        case Transformation: Point(c.bEventTransform, c.fFOVScripted, c.fNearDistanceScripted); break;
        case KillMove: Point(c.bEventKillmove, c.fFOVKillmove, c.fNearDistanceKillmove); break;
        case Cannibal: Point(c.bEventCannibal, c.fFOVCannibal, c.fNearDistanceCannibal); break;
        case FromFurniture: Point(c.bEventFurniture, c.fFOVFurniture, c.fNearDistanceFurniture); break;
        case FromCrafting: Point(c.bEventCrafting, c.fFOVCrafting, c.fNearDistanceCrafting); break;
        case FromRagdoll: Point(c.bEventRagdoll, c.fFOVRagdoll, c.fNearDistanceRagdoll); break;
        case FromHorse: Point(c.bEventHorseTransition, c.fFOVHorseTransition, c.fNearDistanceHorseTransition); break;
        case FromDragon:
            Point(c.bEventDragonTransition, c.fFOVDragonTransition, c.fNearDistanceDragonTransition);
            break;
        default: Point(c.bEventScripted, c.fFOVScripted, c.fNearDistanceScripted); break;
        }
    }

    // The ids stand for events, not for sub-states, and CameraThirdPerson returns the same ones: 2
    // for crafting, 3 for a kill move, 17 for scripted.
    std::int32_t CameraTransition::GetEventID()
    {
        switch (m_State)
        {
        case Transformation: return 15;
        case KillMove: return 3;
        case Cannibal: return 6;
        case FromFurniture: return 1;
        case FromCrafting: return 2;
        case FromRagdoll: return 4;
        case FromHorse: return 9;
        case FromDragon: return 12;
        default: return 17;
        }
    }

    bool CameraTransition::OnUpdate(std::int32_t cameraId, std::int32_t previousCameraId)
    {
        if (!BeginUpdate(cameraId))
            return false;
        // The kind is chosen once per stay in this camera. Flags that change meanwhile are ignored
        // until BeginUpdate sees another id and resets the sub-state.
        if (m_State != Idle)
            return false;
        m_State = Plain;
        UpdatePointers();

        const ConfigSystem& c = *m_pConfig;
        void* player = m_pPlayer;
        const bool status4D = H::StatusFlag4D();
        SubState next = Plain;
        // The first match wins. A kind whose switch is off doesn't stop the search: with 4D set,
        // flag 14 clear and bEventTransform off, coming from Furniture still gives FromFurniture
        // if bEventFurniture is on. With no match Plain stays, event 17.
        if (status4D && !H::ActorFlag14(player) && c.bEventTransform)
        {
            // The one branch that also writes to the game: it zeroes this word of the third-person
            // root, if there is a root.
            next = Transformation;
            if (void* root = H::ThirdPersonRoot(player))
                Game::Node::Word100(root) = 0;
        }
        else if (status4D && H::ActorFlag14(player) && c.bEventKillmove)
            next = KillMove;
        else if (previousCameraId == Game::CameraId::Furniture && c.bEventFurniture)
            next = FromFurniture;
        else if (previousCameraId == Game::CameraId::ThirdPerson && ThirdPersonStateByte28Zero() && c.bEventCrafting)
            next = FromCrafting;
        else if (previousCameraId == Game::CameraId::Ragdoll && c.bEventRagdoll)
            next = FromRagdoll;
        else if (previousCameraId == Game::CameraId::Horse && c.bEventHorse)
            next = FromHorse;
        else if (previousCameraId == Game::CameraId::Dragon && c.bEventDragon)
            next = FromDragon;
        else if (previousCameraId == Game::CameraId::FirstPerson && player &&
                 (Game::Player::ByteBDB(player) & Game::Player::kByteBDBBit0) != 0 && c.bEventCannibal)
            next = Cannibal;
        // Replaces the scripted settings loaded for Plain by those of the chosen kind.
        m_State = next;
        UpdatePointers();
        return true;
    }
}
