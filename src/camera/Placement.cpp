// First-person camera placement and head bob: the camera root goes to the
// third-person head (plus an offset per situation), optionally following the
// head's rotation; the body and the first-person skeleton are moved so that
// head, arms and camera line up.
//
// A frame in which the node the camera is anchored to (head, neck or
// "Camera3rd [Cam3]") is missing does not move the camera. Without the head
// the body pass leaves out what is measured from it (the body offset that
// puts head plus offset on the camera, the first-person skeleton alignment)
// and keeps the rest: the head-bob push-back and fBodyHeightOffset.
#include "camera/Placement.h"

#include "camera/CameraDragon.h"
#include "camera/CameraFirstPerson.h"
#include "camera/CameraHorse.h"
#include "camera/CameraThirdPerson.h"
#include "camera/Host.h"
#include "config/ConfigSystem.h"
#include "game/GameLayout.h"

namespace H = Lorvane::Host;
using Lorvane::CameraDragon;
using Lorvane::CameraFirstPerson;
using Lorvane::CameraHorse;
using Lorvane::CameraThirdPerson;
using Lorvane::Mat3;
using Lorvane::Vec3;

namespace
{
    constexpr float kHalfPiFloat = 1.5707964f;
    constexpr double kHalfPi = 1.57079632679489661923;

    Vec3 WorldTranslation(void* node) { return Lorvane::LoadVec3(Game::Node::WorldTranslation(node)); }
    Mat3 WorldRotation(void* node) { return Lorvane::LoadMat3(Game::Node::WorldRotation(node)); }

    // The camera root's local and world rotation become the camera node's
    // world rotation times the inverse of its local rotation, so that the
    // node's world update (root times local) gives that world rotation back.
    // The full inverse: a local rotation need not be orthonormal (scale or
    // shear written into it), and then its transpose is not its inverse.
    void AlignCameraRoot(void* cameraRoot, void* cameraNode)
    {
        const Mat3 rotation = WorldRotation(cameraNode) *
                              Lorvane::Inverse(Lorvane::LoadMat3(Game::Node::LocalRotation(cameraNode)));
        Lorvane::StoreMat3(Game::Node::LocalRotation(cameraRoot), rotation);
        Lorvane::StoreMat3(Game::Node::WorldRotation(cameraRoot), rotation);
    }
}

Vec3 LorvaneSE::GetCameraOffset(float scale) const
{
    if (!m_pConfig)
        return {};
    const ConfigSystem& c = *m_pConfig;
    Vec3 v;
    if (ActiveIs(Game::CameraId::ThirdPerson, CameraThirdPerson::Scripted))
        v = {c.fScriptedCameraPosX, c.fScriptedCameraPosY, c.fScriptedCameraPosZ};
    else if (ActiveIs(Game::CameraId::ThirdPerson, CameraThirdPerson::NecroLich))
        v = {c.fNecroLichCameraPosX, c.fNecroLichCameraPosY, c.fNecroLichCameraPosZ};
    else if (ActiveIs(Game::CameraId::ThirdPerson, CameraThirdPerson::Werewolf))
        v = {c.fWerewolfCameraPosX, c.fWerewolfCameraPosY, c.fWerewolfCameraPosZ};
    else if (ActiveIs(Game::CameraId::ThirdPerson, CameraThirdPerson::VampireLord))
        v = {c.fVampireLordCameraPosX, c.fVampireLordCameraPosY, c.fVampireLordCameraPosZ};
    else if (ActiveIs(Game::CameraId::Dragon, CameraDragon::Flying))
        v = {c.fDragonCameraPosX, c.fDragonCameraPosY, c.fDragonCameraPosZ};
    else if (ActiveIs(Game::CameraId::Horse, CameraHorse::RidingWithWeapon))
        v = {c.fHorseCombatCameraPosX, c.fHorseCombatCameraPosY, c.fHorseCombatCameraPosZ};
    else if (ActiveIs(Game::CameraId::Horse, CameraHorse::Riding))
        v = {c.fHorseCameraPosX, c.fHorseCameraPosY, c.fHorseCameraPosZ};
    else
        v = {c.fCameraPosX, c.fCameraPosY, c.fCameraPosZ};
    return v * scale;
}

LorvaneSE::HeadBob LorvaneSE::GetHeadBob() const
{
    if (!m_pConfig)
        return {};
    const ConfigSystem& c = *m_pConfig;
    void* player = H::Player();
    if (H::WeaponOut(player))
        return c.bEnableHeadBobPositionCombat ? HeadBob{true, c.fHeadBobRotationCombat} : HeadBob{};
    const std::uint32_t w = H::ActorState1(player);
    const bool sneak = (w & Game::Player::kSneak) != 0;
    const bool sprint = (w & Game::Player::kSprint) != 0;
    if (sneak && sprint && c.bEnableHeadBobPositionSneakRoll)
        return {true, c.fHeadBobRotationSneakRoll};
    if (sneak && c.bEnableHeadBobPositionSneak)
        return {true, c.fHeadBobRotationSneak};
    if (sprint && c.bEnableHeadBobPositionSprint)
        return {true, c.fHeadBobRotationSprint};
    if ((w & Game::Player::kRun) && c.bEnableHeadBobPositionRun)
        return {true, c.fHeadBobRotationRun};
    if ((w & Game::Player::kWalk) && c.bEnableHeadBobPositionWalk)
        return {true, c.fHeadBobRotationWalk};
    if (w == 0 && c.bEnableHeadBobPositionIdle)
        return {true, c.fHeadBobRotationIdle};
    return {};
}

LorvaneSE::Placement LorvaneSE::PlacementFor(void* thirdPersonRoot) const
{
    Placement p;
    p.scale = Game::Node::WorldScale(thirdPersonRoot);
    p.offset = GetCameraOffset(p.scale);
    p.rotation = WorldRotation(thirdPersonRoot);
    p.worldOffset = p.rotation * p.offset;
    return p;
}

// The head-locked camera takes the head's rotation: state byte +0x28 clear,
// camera ids 2, 6, 8 and 11, or the horse in a transition.
bool LorvaneSE::HeadLockedToHead() const
{
    const std::int32_t id = m_CurrentCameraID;
    return H::CurrentStateByte28Zero() || id == Game::CameraId::DeathCinematic || id == Game::CameraId::Transition ||
           id == Game::CameraId::Id8 || id == Game::CameraId::Ragdoll ||
           (ActiveIsId(Game::CameraId::Horse) && m_pActiveCamera->GetEventID() == 9);
}

// The head-locked camera of a scripted scene (third person Scripted and
// NoControls) turns with the head and the state's free-look angles.
bool LorvaneSE::HeadLockedToScene() const
{
    return ActiveIs(Game::CameraId::ThirdPerson, CameraThirdPerson::Scripted) ||
           ActiveIs(Game::CameraId::ThirdPerson, CameraThirdPerson::NoControls);
}

bool LorvaneSE::ApplyHeadRotation(void* cameraRoot, void* cameraNode, void* head)
{
    void* player = H::Player();
    const float look = player ? Game::Player::LookAngle(player) : 0.0f;
    const Mat3 k = Lorvane::Euler(-look, kHalfPiFloat, kHalfPiFloat);

    const HeadBob bob = GetHeadBob();
    if (!m_CameraAtHead && bob.on)
    {
        // Head bob: the camera turns part of the way towards the head.
        const float t = H::SitSleep(player) != 0 ? 0.0f : bob.amount;
        const Mat3 target = WorldRotation(head) * k;
        const Lorvane::Quat q = Lorvane::Slerp(Lorvane::ToQuat(WorldRotation(cameraNode)), Lorvane::ToQuat(target), t);
        Lorvane::StoreMat3(Game::Node::WorldRotation(cameraNode), Lorvane::ToMatrix(q));
        AlignCameraRoot(cameraRoot, cameraNode);
        return false;
    }

    // Head-locked.
    if (HeadLockedToHead())
        Lorvane::StoreMat3(Game::Node::WorldRotation(cameraNode), WorldRotation(head) * k);
    if (HeadLockedToScene())
    {
        if (void* state = H::CurrentState())
        {
            const Mat3 scene = Lorvane::Euler(static_cast<float>(kHalfPi - look),
                                              static_cast<float>(kHalfPi - Game::CameraState::FreeLookD4(state)),
                                              Game::CameraState::FreeLookD8(state));
            Lorvane::StoreMat3(Game::Node::WorldRotation(cameraNode), WorldRotation(head) * scene);
        }
    }
    AlignCameraRoot(cameraRoot, cameraNode);
    return true;
}

void LorvaneSE::PlaceCamera()
{
    if (!m_pConfig)
        return;
    const ConfigSystem& c = *m_pConfig;
    void* cameraRoot = H::CameraRoot();
    void* cameraNode = H::CameraNode(cameraRoot);
    if (!cameraRoot || !cameraNode)
        return;
    void* player = H::Player();
    void* third = H::ThirdPersonRoot(player);
    if (!third)
        return;
    const Placement placement = PlacementFor(third);
    const HeadBob bob = GetHeadBob();

    Vec3 p;
    if (!bob.on && !m_CameraAtHead)
    {
        float y = placement.offset.y - 30.0f * placement.scale;
        if (H::SitSleep(player) != 0)
            y += placement.scale * c.fCameraPosY;
        p = WorldTranslation(cameraNode) + placement.rotation * Vec3{placement.offset.x, y, placement.offset.z};
    }
    else
    {
        const bool headBob = !m_CameraAtHead;  // ApplyHeadRotation takes the head-bob path
        const bool werewolf = ActiveIs(Game::CameraId::ThirdPerson, CameraThirdPerson::Werewolf);
        const std::int32_t sub = ActiveState();
        // The four weapon sub-states of first person anchor at the neck.
        const bool neck = ActiveIsId(Game::CameraId::FirstPerson) && sub >= CameraFirstPerson::WeaponSheathedEnter &&
                          sub <= CameraFirstPerson::WeaponDrawn;
        const Lorvane::NodeNameId anchorName =
            werewolf ? Lorvane::kCamera3rd : (neck ? Lorvane::kNeck : Lorvane::kHeadFirst);
        const bool anchorIsHead = headBob || (!werewolf && !neck);
        const bool rotationNeedsHead = headBob || HeadLockedToHead() || HeadLockedToScene();

        // One walk for the head and the anchor; ApplyHeadRotation runs no game function.
        std::uint64_t wanted = (rotationNeedsHead || anchorIsHead) ? Lorvane::kHeadNames : 0;
        if (!anchorIsHead)
            wanted |= Lorvane::NodeBit(anchorName);
        const Lorvane::NodeSet found = Lorvane::FindNodes(third, wanted);
        void* head = found.head;
        void* anchor = anchorIsHead ? head : found[anchorName];
        if ((rotationNeedsHead && !head) || !anchor)
            return;

        ApplyHeadRotation(cameraRoot, cameraNode, head);
        if (headBob)
            p = WorldTranslation(head) + placement.worldOffset;
        else
        {
            Vec3 v = placement.offset;
            if (werewolf && (H::ActorState1(player) & Game::Player::kSprint))
                v.z += -45.0f * placement.scale;
            p = WorldTranslation(anchor) + WorldRotation(anchor) * v;
        }
    }

    Lorvane::StoreVec3(Game::Node::LocalTranslation(cameraRoot), p);
    Lorvane::StoreVec3(Game::Node::WorldTranslation(cameraRoot), p);
    Lorvane::StoreVec3(Game::Node::WorldTranslation(cameraNode), p);

    if (UseThirdPersonArms())
    {
        if (void* first = H::FirstPersonRoot(player))
        {
            if (void* weapon = Lorvane::FindNodes(first, Lorvane::NodeBit(Lorvane::kWeapon))[Lorvane::kWeapon])
            {
                Vec3 at = WorldTranslation(cameraNode);
                at.z -= c.fCameraPosZ;
                Lorvane::StoreVec3(Game::Node::WorldTranslation(weapon), at);
            }
        }
    }
    H::UpdateNode(cameraNode);
}

void LorvaneSE::OffsetBody(void* third, void* head)
{
    if (!m_pConfig || !third || m_CameraAtHead)
        return;  // at the head the body stays where the game put it
    Vec3 d;
    if (!GetHeadBob().on)
    {
        // Head plus offset onto the camera: without the head the body stays.
        void* cameraRoot = H::CameraRoot();
        if (!cameraRoot || !head)
            return;
        const Placement placement = PlacementFor(third);
        d = WorldTranslation(cameraRoot) - (WorldTranslation(head) + placement.worldOffset);
    }
    else
    {
        void* player = H::Player();
        const std::uint32_t w = H::ActorState1(player);
        const float s = Game::Node::WorldScale(third);
        float y;
        if (w & (Game::Player::kSneak | Game::Player::kSprint))
            y = -40.0f * s;
        else if (H::SitSleep(player) != 0)
            y = 0.0f;
        else
            y = -30.0f * s;
        d = WorldRotation(third) * Vec3{0.0f, y, 0.0f};
    }
    float* t = Game::Node::LocalTranslation(third);
    Lorvane::StoreVec3(t, Lorvane::LoadVec3(t) + d);
}

void LorvaneSE::AlignFirstPersonSkeleton(void* third, void* first, void* head)
{
    void* cameraRoot = H::CameraRoot();
    if (!cameraRoot || !third || !first || !head)
        return;
    const Placement placement = PlacementFor(third);
    const Vec3 a = WorldTranslation(cameraRoot) - WorldTranslation(first);
    const Vec3 b = (WorldTranslation(head) + placement.worldOffset) - WorldTranslation(third);
    const Vec3 c = Lorvane::LoadVec3(Game::Node::LocalTranslation(third)) -
                   Lorvane::LoadVec3(Game::Node::LocalTranslation(first));
    float* t = Game::Node::LocalTranslation(first);
    Lorvane::StoreVec3(t, Lorvane::LoadVec3(t) + ((b - a) + c));
}
