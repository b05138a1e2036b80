// Camera placement and head bob: the rotation helpers, where the camera is
// put on each path, the anchors, the body offset and the first-person
// skeleton alignment, and the frame whose anchor is missing.
#include "CameraTest.h"

#include "camera/Math.h"

#include <cmath>
#include <string>
#include <vector>

namespace
{
    using namespace CameraTesting;
    using Lorvane::Mat3;
    using Lorvane::Quat;
    using Lorvane::Vec3;
    using LorvaneModel::Host;

    constexpr double kPi = 3.14159265358979323846;

    // Elementary rotations written out on their own (not through Euler()).
    Mat3 Rx(double a)
    {
        Mat3 m;
        m(1, 1) = static_cast<float>(std::cos(a));
        m(1, 2) = static_cast<float>(-std::sin(a));
        m(2, 1) = static_cast<float>(std::sin(a));
        m(2, 2) = static_cast<float>(std::cos(a));
        return m;
    }
    Mat3 Ry(double a)
    {
        Mat3 m;
        m(0, 0) = static_cast<float>(std::cos(a));
        m(0, 2) = static_cast<float>(std::sin(a));
        m(2, 0) = static_cast<float>(-std::sin(a));
        m(2, 2) = static_cast<float>(std::cos(a));
        return m;
    }
    Mat3 Rz(double a)
    {
        Mat3 m;
        m(0, 0) = static_cast<float>(std::cos(a));
        m(0, 1) = static_cast<float>(-std::sin(a));
        m(1, 0) = static_cast<float>(std::sin(a));
        m(1, 1) = static_cast<float>(std::cos(a));
        return m;
    }

    void ExpectNear(const Mat3& a, const Mat3& b, float tolerance, const char* what)
    {
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(a.m[i], b.m[i], tolerance) << what << " element " << i;
    }
    void ExpectNear(Vec3 a, Vec3 b, float tolerance, const char* what)
    {
        EXPECT_NEAR(a.x, b.x, tolerance) << what;
        EXPECT_NEAR(a.y, b.y, tolerance) << what;
        EXPECT_NEAR(a.z, b.z, tolerance) << what;
    }

    Vec3 WorldT(void* node) { return Lorvane::LoadVec3(Game::Node::WorldTranslation(node)); }
    Vec3 LocalT(void* node) { return Lorvane::LoadVec3(Game::Node::LocalTranslation(node)); }
    Mat3 WorldR(void* node) { return Lorvane::LoadMat3(Game::Node::WorldRotation(node)); }
    Mat3 LocalR(void* node) { return Lorvane::LoadMat3(Game::Node::LocalRotation(node)); }

    // ---- rotation helpers ------------------------------------------------------------

    TEST(CameraRotation, EulerIsRxRyRz)
    {
        const float angles[][3] = {{0.3f, -1.1f, 2.0f}, {-0.2f, 1.5707964f, 1.5707964f}, {3.0f, 0.0f, -0.7f}};
        for (const auto& a : angles)
            ExpectNear(Lorvane::Euler(a[0], a[1], a[2]), Rx(a[0]) * Ry(a[1]) * Rz(a[2]), 1e-6f, "E(a, b, c)");
    }

    TEST(CameraRotation, QuaternionRoundTripOnEveryBranch)
    {
        const Mat3 rotations[] = {
            Mat3{},                           // trace branch
            Rx(0.4) * Rz(-1.0),               // trace branch
            Rx(kPi),                          // x largest
            Ry(kPi),                          // y largest
            Rz(kPi),                          // z largest
            Rx(2.9) * Ry(0.2),                // x largest, off-diagonals
            Ry(3.0) * Rz(0.3),
            Rz(3.1) * Rx(0.1),
        };
        for (const Mat3& r : rotations)
        {
            const Quat q = Lorvane::ToQuat(r);
            EXPECT_NEAR(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z, 1.0f, 1e-5f);
            ExpectNear(Lorvane::ToMatrix(q), r, 2e-5f, "round trip");
        }
    }

    TEST(CameraRotation, SlerpEndsAndHalfway)
    {
        const Quat q1 = Lorvane::ToQuat(Rz(0.2));
        const Quat q2 = Lorvane::ToQuat(Rz(1.0));
        ExpectNear(Lorvane::ToMatrix(Lorvane::Slerp(q1, q2, 0.0f)), Rz(0.2), 1e-5f, "t = 0");
        ExpectNear(Lorvane::ToMatrix(Lorvane::Slerp(q1, q2, 1.0f)), Rz(1.0), 1e-5f, "t = 1");
        ExpectNear(Lorvane::ToMatrix(Lorvane::Slerp(q1, q2, 0.5f)), Rz(0.6), 1e-5f, "t = 0.5");
    }

    // Nearly equal quaternions take the linear weights: no division by a
    // vanishing sine, and the result is exactly (1 - t) q1 + t q2.
    TEST(CameraRotation, SlerpNearlyEqual)
    {
        const Quat q1{1.0f, 0.0f, 0.0f, 0.0f};
        const Quat q2{0.9999999f, 0.0004f, 0.0f, 0.0f};
        const Quat q = Lorvane::Slerp(q1, q2, 0.25f);
        EXPECT_EQ(q.w, 0.75f * q1.w + 0.25f * q2.w);
        EXPECT_EQ(q.x, 0.25f * q2.x);
        const Quat same = Lorvane::Slerp(q1, q1, 0.5f);
        EXPECT_FALSE(std::isnan(same.w));
        EXPECT_EQ(same.w, 1.0f);
    }

    // A quaternion of the opposite sign is the same rotation: the second
    // weight is negated and the shorter arc taken.
    TEST(CameraRotation, SlerpOppositeSigns)
    {
        const Quat q1 = Lorvane::ToQuat(Rx(0.0));
        Quat q2 = Lorvane::ToQuat(Rx(kPi / 2));
        q2 = {-q2.w, -q2.x, -q2.y, -q2.z};
        ExpectNear(Lorvane::ToMatrix(Lorvane::Slerp(q1, q2, 0.5f)), Rx(kPi / 4), 1e-5f, "shorter arc");
        ExpectNear(Lorvane::ToMatrix(Lorvane::Slerp(q1, q2, 1.0f)), Rx(kPi / 2), 1e-5f, "end");
    }

    Mat3 Rows(float a, float b, float c, float d, float e, float f, float g, float h, float i)
    {
        Mat3 m;
        const float v[9] = {a, b, c, d, e, f, g, h, i};
        for (int k = 0; k < 9; ++k)
            m.m[k] = v[k];
        return m;
    }
    Mat3 Diagonal(float x, float y, float z) { return Rows(x, 0, 0, 0, y, 0, 0, 0, z); }

    // Local rotations of the camera node that are not orthonormal (the
    // transpose is not their inverse), and one that is.
    struct LocalRotationCase
    {
        const char* name;
        Mat3 local;
    };
    const LocalRotationCase kLocalRotations[] = {
        {"RotationTimesNonUniformScale", Rz(0.7) * Rx(-0.3) * Diagonal(1.5f, 0.8f, 1.2f)},
        {"Shear", Ry(0.4) * Rows(1.0f, 0.3f, 0.0f, 0.0f, 1.0f, 0.0f, 0.2f, 0.0f, 1.0f)},
        {"Rotation", Rx(0.9) * Rz(-1.3)},
    };

    TEST(CameraRotation, InverseTimesTheMatrixIsTheIdentity)
    {
        std::vector<Mat3> matrices = {Mat3{}, Rows(2, -1, 0, 1, 3, 2, 0, 1, 4), Diagonal(0.01f, 50.0f, -2.0f),
                                      Rows(0, 1, 0, 0, 0, 1, 1, 0, 0)};
        for (const LocalRotationCase& c : kLocalRotations)
            matrices.push_back(c.local);
        for (const Mat3& a : matrices)
        {
            const Mat3 inverse = Lorvane::Inverse(a);
            ExpectNear(a * inverse, Mat3{}, 1e-5f, "A * inverse(A)");
            ExpectNear(inverse * a, Mat3{}, 1e-5f, "inverse(A) * A");
        }
    }

    // A singular matrix has no inverse: the transpose stands in.
    TEST(CameraRotation, InverseOfASingularMatrixIsTheTranspose)
    {
        const Mat3 singular[] = {Rows(1, 2, 3, 2, 4, 6, 0, 1, 0), Rows(0, 0, 0, 0, 0, 0, 0, 0, 0),
                                 Rx(0.5) * Diagonal(1.0f, 0.0f, 1.0f)};
        for (const Mat3& a : singular)
            ExpectNear(Lorvane::Inverse(a), Lorvane::Transpose(a), 0.0f, "singular");
    }

    // ---- placement ---------------------------------------------------------------------

    class CameraPlacementTest : public CameraTest
    {
    protected:
        void HeadBobOff()
        {
            SetHeadBobPosition(config, false);
        }

        // The camera offset of the settings, times T's world scale.
        Vec3 Offset(float x, float y, float z) const
        {
            const float s = Game::Node::WorldScale(host.ThirdPersonRoot());
            return Vec3{x, y, z} * s;
        }

        void ExpectCameraAt(Vec3 p, const char* what)
        {
            ExpectNear(LocalT(host.CameraRoot()), p, 1e-3f, what);
            ExpectNear(WorldT(host.CameraRoot()), p, 1e-3f, what);
            ExpectNear(WorldT(host.CameraNode()), p, 1e-3f, what);
        }

        void* Head() const { return host.ThirdPersonNode("NPC Head [Head]"); }
    };

    TEST_F(CameraPlacementTest, NoHeadBobKeepsTheCameraNodeAndPullsBack)
    {
        HeadBobOff();
        config.fCameraPosX = 1.0f;
        config.fCameraPosY = 4.0f;
        config.fCameraPosZ = 2.0f;
        host.SetHeading(0.7f);
        Frames(2);
        for (unsigned sitSleep : {0u, 3u})
        {
            host.SetSitSleep(sitSleep);
            Lorvane::StoreVec3(Game::Node::WorldTranslation(host.CameraNode()), {10.0f, 20.0f, 30.0f});
            const float s = Game::Node::WorldScale(host.ThirdPersonRoot());
            const Vec3 v = Offset(1.0f, 4.0f, 2.0f);
            const float y = v.y - 30.0f * s + (sitSleep ? s * 4.0f : 0.0f);
            const Vec3 expected = Vec3{10.0f, 20.0f, 30.0f} + WorldR(host.ThirdPersonRoot()) * Vec3{v.x, y, v.z};
            host.ResetRecords();
            controller.PlaceCamera();
            ExpectCameraAt(expected, sitSleep ? "seated" : "standing");
            EXPECT_EQ(host.Nodes().cameraNodeCalls, 1u);
        }
    }

    TEST_F(CameraPlacementTest, HeadBobPutsTheCameraAtTheHeadAndTurnsItTowardsTheHead)
    {
        config.bEnableHeadBobPositionIdle = true;
        config.fHeadBobRotationIdle = 1.0f;  // all the way: the camera takes the head's rotation
        config.fCameraPosY = 3.0f;
        host.SetHeading(-0.4f);
        host.SetLookAngle(0.3f);
        Frames(2);
        const Vec3 v = Offset(config.fCameraPosX, 3.0f, config.fCameraPosZ);
        const Vec3 expected = WorldT(Head()) + WorldR(host.ThirdPersonRoot()) * v;
        controller.PlaceCamera();
        ExpectCameraAt(expected, "head bob");
        const Mat3 target = WorldR(Head()) * (Rx(-0.3) * Ry(kPi / 2) * Rz(kPi / 2));
        ExpectNear(WorldR(host.CameraNode()), target, 1e-4f, "camera node");
        const Mat3 root = WorldR(host.CameraNode()) * Lorvane::Transpose(LocalR(host.CameraNode()));
        ExpectNear(LocalR(host.CameraRoot()), root, 1e-5f, "camera root local");
        ExpectNear(WorldR(host.CameraRoot()), root, 1e-5f, "camera root world");
    }

    // Seated with head bob on: the weight is 0, the camera keeps its rotation.
    TEST_F(CameraPlacementTest, SeatedHeadBobKeepsTheCameraRotation)
    {
        config.fHeadBobRotationWalk = 1.0f;
        host.SitOnChair();
        Frames(2);
        host.Walk();  // the walk row of the head bob, seated
        const Mat3 before = Rz(0.5) * Rx(0.2);
        Lorvane::StoreMat3(Game::Node::WorldRotation(host.CameraNode()), before);
        ASSERT_TRUE(controller.GetHeadBob().on);
        controller.PlaceCamera();
        ExpectNear(WorldR(host.CameraNode()), before, 1e-5f, "seated");
        host.SetSitSleep(0);
        Lorvane::StoreMat3(Game::Node::WorldRotation(host.CameraNode()), before);
        controller.PlaceCamera();
        const Mat3 target = WorldR(Head()) * (Rx(0.0) * Ry(kPi / 2) * Rz(kPi / 2));
        ExpectNear(WorldR(host.CameraNode()), target, 1e-4f, "standing: all the way to the head");
    }

    TEST_F(CameraPlacementTest, AtTheHeadTheCameraFollowsTheAnchor)
    {
        config.fCameraPosY = 2.5f;
        host.SitInScriptedScene();
        Frames(3);
        ASSERT_TRUE(controller.m_CameraAtHead);
        const Vec3 v = Offset(config.fCameraPosX, 2.5f, config.fCameraPosZ);
        const Vec3 expected = WorldT(Head()) + WorldR(Head()) * v;
        const Mat3 rotation = WorldR(host.CameraNode());
        controller.PlaceCamera();
        ExpectCameraAt(expected, "anchor head");
        ExpectNear(WorldR(host.CameraNode()), rotation, 1e-5f, "no rotation rule applies in sub-state 14");
    }

    // The camera root takes the camera node's world rotation times the
    // inverse of its local rotation, so that the node's world update (root
    // times local) gives back the world rotation the placement chose, also
    // for a local rotation with scale or shear in it.
    TEST_F(CameraPlacementTest, CameraRootTimesTheLocalRotationIsTheNodesWorldRotation)
    {
        for (const bool atHead : {false, true})
        {
            host.Reset();
            Lorvane::StoreMat3(Game::Node::LocalRotation(host.CameraNode()), Mat3{});
            if (atHead)
                host.SitInScriptedScene();  // at the head, no rotation rule: the node keeps its rotation
            else
            {
                config.bEnableHeadBobPositionIdle = true;
                config.fHeadBobRotationIdle = 1.0f;  // head bob all the way to the head's rotation
            }
            Frames(3);
            ASSERT_EQ(controller.m_CameraAtHead, atHead);
            for (const LocalRotationCase& c : kLocalRotations)
            {
                const Mat3 kept = Rz(0.5) * Rx(0.2);
                Lorvane::StoreMat3(Game::Node::WorldRotation(host.CameraNode()), kept);
                Lorvane::StoreMat3(Game::Node::LocalRotation(host.CameraNode()), c.local);
                const Mat3 wanted = atHead ? kept : WorldR(Head()) * (Ry(kPi / 2) * Rz(kPi / 2));
                controller.PlaceCamera();
                const std::string what = std::string(c.name) + (atHead ? ", at the head" : ", head bob");
                ExpectNear(LocalR(host.CameraRoot()) * c.local, wanted, 1e-4f, what.c_str());
                ExpectNear(WorldR(host.CameraNode()), wanted, 1e-4f, (what + ", node after its update").c_str());
                ExpectNear(WorldR(host.CameraRoot()), LocalR(host.CameraRoot()), 0.0f, (what + ", root").c_str());
            }
        }
    }

    TEST_F(CameraPlacementTest, FirstPersonSubStates1To4AnchorAtTheNeck)
    {
        Frames(2);
        ASSERT_EQ(ActiveSub(), 2);
        controller.m_CameraAtHead = true;
        void* neck = host.ThirdPersonNode("NPC Neck [Neck]");
        const Vec3 v = Offset(config.fCameraPosX, config.fCameraPosY, config.fCameraPosZ);
        controller.PlaceCamera();
        ExpectCameraAt(WorldT(neck) + WorldR(neck) * v, "neck");
    }

    TEST_F(CameraPlacementTest, WerewolfSprintingAnchorsAtCamera3rdLowered)
    {
        config.fWerewolfCameraPosY = 6.0f;
        config.fWerewolfCameraPosZ = 1.0f;
        host.BecomeWerewolf();
        Frames(3);
        ASSERT_EQ(ActiveSub(), 19);
        ASSERT_TRUE(controller.m_CameraAtHead);
        void* cam3 = host.ThirdPersonNode("Camera3rd [Cam3]");
        for (bool sprinting : {false, true})
        {
            if (sprinting)
                host.Sprint();
            const float s = Game::Node::WorldScale(host.ThirdPersonRoot());
            Vec3 v = Offset(config.fWerewolfCameraPosX, 6.0f, 1.0f);
            if (sprinting)
                v.z += -45.0f * s;
            controller.PlaceCamera();
            ExpectCameraAt(WorldT(cam3) + WorldR(cam3) * v, sprinting ? "sprinting" : "walking");
        }
    }

    TEST_F(CameraPlacementTest, ScriptedSceneTurnsTheCameraByTheFreeLook)
    {
        host.ScriptedScene();
        host.SetCameraId(9);
        Frames(3);
        ASSERT_EQ(ActiveSub(), 13);
        host.SetLookAngle(0.1f);
        Game::CameraState::FreeLookD4(host.CurrentState()) = 0.2f;
        Game::CameraState::FreeLookD8(host.CurrentState()) = -0.3f;
        controller.PlaceCamera();
        const Mat3 expected = WorldR(Head()) * (Rx(kPi / 2 - 0.1) * Ry(kPi / 2 - 0.2) * Rz(-0.3));
        ExpectNear(WorldR(host.CameraNode()), expected, 1e-5f, "free look");
    }

    TEST_F(CameraPlacementTest, TheWeaponNodeGoesToTheCameraWithTheBodysArms)
    {
        config.fCameraPosZ = 4.0f;
        void* weapon = host.FirstPersonNode("WEAPON");
        Frames(2);
        Lorvane::StoreVec3(Game::Node::WorldTranslation(weapon), {-1.0f, -1.0f, -1.0f});
        controller.PlaceCamera();
        const Vec3 camera = WorldT(host.CameraNode());
        ExpectNear(WorldT(weapon), camera - Vec3{0.0f, 0.0f, 4.0f}, 1e-4f, "sheathed: body arms");

        host.DrawWeapon();  // sword, first-person arms: the weapon stays
        Frame();
        Lorvane::StoreVec3(Game::Node::WorldTranslation(weapon), {-1.0f, -1.0f, -1.0f});
        controller.PlaceCamera();
        ExpectNear(WorldT(weapon), {-1.0f, -1.0f, -1.0f}, 0.0f, "first-person arms");
    }

    // A frame whose anchor is missing does not move the camera.
    TEST_F(CameraPlacementTest, MissingHeadLeavesTheCameraWhereItWas)
    {
        LorvaneModel::Skeleton headless = LorvaneModel::BuildHeadless();
        host.UseThirdPersonTree(headless);
        config.fHeadBobRotationIdle = 0.5f;  // head bob on: the head is needed
        Frames(2);
        void* root = host.CameraRoot();
        void* node = host.CameraNode();
        const Vec3 rootLocal = LocalT(root), rootWorld = WorldT(root), nodeWorld = WorldT(node);
        const Mat3 nodeRotation = WorldR(node), rootRotation = LocalR(root);
        host.ResetRecords();
        Frame();
        ExpectNear(LocalT(root), rootLocal, 0.0f, "camera root");
        ExpectNear(WorldT(root), rootWorld, 0.0f, "camera root world");
        ExpectNear(WorldT(node), nodeWorld, 0.0f, "camera node");
        ExpectNear(WorldR(node), nodeRotation, 0.0f, "camera node rotation");
        ExpectNear(LocalR(root), rootRotation, 0.0f, "camera root rotation");
        EXPECT_EQ(host.Nodes().cameraNodeCalls, 0u);
        // The head-bob push-back needs no node and still moves the body; the
        // first-person skeleton is not aligned (and the shipped lift is 0).
        ASSERT_EQ(config.fBodyHeightOffset, 0.0f);
        const float s = Game::Node::WorldScale(host.ThirdPersonRoot());
        // The actor put both roots at the player this frame.
        const LorvaneModel::Vec3 p = host.PlayerPosition();
        const Vec3 player{p.x, p.y, p.z};
        ExpectNear(LocalT(host.ThirdPersonRoot()), player + WorldR(host.ThirdPersonRoot()) * Vec3{0.0f, -30.0f * s, 0.0f},
                   1e-4f, "third person");
        ExpectNear(LocalT(host.FirstPersonRoot()), player, 0.0f, "first person");
        const LorvaneModel::Vec3 game = host.GameCamera();
        ExpectNear(LocalT(root), Vec3{game.x, game.y, game.z}, 0.0f, "where the game put the camera");
        host.Reset();
    }

    // Without a head the frame leaves out only what the head anchors (the
    // placement, the offset that puts head plus offset on the camera, the
    // first-person alignment); the rest of the body pass still runs: at the
    // head the body stays, with head bob it is pushed back, and both roots
    // get fBodyHeightOffset.
    struct HeadlessCase
    {
        const char* name;
        bool headBob;
        bool atHead;
    };

    void PrintTo(const HeadlessCase& c, std::ostream* os) { *os << c.name; }

    class CameraHeadlessBodyTest : public CameraPlacementTest, public ::testing::WithParamInterface<HeadlessCase>
    {
    };

    TEST_P(CameraHeadlessBodyTest, LiftsAndPushBackWithoutTheHead)
    {
        const HeadlessCase& c = GetParam();
        LorvaneModel::Skeleton headless = LorvaneModel::BuildHeadless();
        host.UseThirdPersonTree(headless);
        config.fBodyHeightOffset = 2.5f;
        if (!c.headBob)
            HeadBobOff();
        host.SetHeading(0.6f);
        if (c.atHead)
        {
            host.SitInScriptedScene();
            if (c.headBob)
                host.Walk();  // seated the idle row does not apply; the walk row does
        }
        Frames(3);
        ASSERT_EQ(controller.m_CameraAtHead, c.atHead);
        ASSERT_EQ(controller.GetHeadBob().on, c.headBob);
        ASSERT_TRUE(controller.m_FirstPersonActive);

        void* third = host.ThirdPersonRoot();
        void* first = host.FirstPersonRoot();
        Frame();
        // The actor put both roots at the player this frame; the body pass
        // moved them from there.
        const LorvaneModel::Vec3 p = host.PlayerPosition();
        const Vec3 player{p.x, p.y, p.z};
        const float s = Game::Node::WorldScale(third);
        const Vec3 pushedBack =
            (c.headBob && !c.atHead) ? WorldR(third) * Vec3{0.0f, -30.0f * s, 0.0f} : Vec3{};
        const Vec3 lift{0.0f, 0.0f, 2.5f};
        ExpectNear(LocalT(third), player + pushedBack + lift, 1e-3f, "third-person root");
        ExpectNear(LocalT(first), player + lift, 1e-3f, "first-person root");
        host.Reset();
    }

    INSTANTIATE_TEST_SUITE_P(HeadBobAndHead, CameraHeadlessBodyTest,
                             ::testing::Values(HeadlessCase{"HeadBobAwayFromTheHead", true, false},
                                               HeadlessCase{"HeadBobAtTheHead", true, true},
                                               HeadlessCase{"NoHeadBobAwayFromTheHead", false, false},
                                               HeadlessCase{"NoHeadBobAtTheHead", false, true}),
                             [](const auto& info) { return std::string(info.param.name); });

    // ---- body offset and skeleton alignment ---------------------------------------------

    struct BobOffsetCase
    {
        const char* name;
        void (Host::*move)();
        unsigned sitSleep;
        float y;  // times T's world scale
    };

    TEST_F(CameraPlacementTest, HeadBobBodyOffset)
    {
        for (bool* key : {&config.bEnableHeadBobPositionIdle, &config.bEnableHeadBobPositionSneak,
                          &config.bEnableHeadBobPositionSprint, &config.bEnableHeadBobPositionWalk})
            *key = true;
        const BobOffsetCase cases[] = {
            {"Standing", &Host::Stand, 0, -30.0f},
            {"Walking", &Host::Walk, 0, -30.0f},
            {"Sneaking", &Host::Sneak, 0, -40.0f},
            {"Sprinting", &Host::Sprint, 0, -40.0f},
            {"SittingWalk", &Host::Walk, 3, 0.0f},
            {"SittingSneak", &Host::Sneak, 3, -40.0f},
        };
        host.SetHeading(1.2f);
        Frames(2);
        for (const BobOffsetCase& c : cases)
        {
            (host.*c.move)();
            host.SetSitSleep(c.sitSleep);
            Frame();
            // The actor put the root at the player this frame; the body
            // offset pushed it back from there, and the lift raised it.
            const float s = Game::Node::WorldScale(host.ThirdPersonRoot());
            const LorvaneModel::Vec3 p = host.PlayerPosition();
            ExpectNear(LocalT(host.ThirdPersonRoot()),
                       Vec3{p.x, p.y, p.z + config.fBodyHeightOffset} +
                           WorldR(host.ThirdPersonRoot()) * Vec3{0, c.y * s, 0},
                       1e-3f, c.name);
        }
    }

    // Without head bob the body is moved so that the head plus the offset
    // lands on the camera root; then the first-person skeleton is aligned.
    TEST_F(CameraPlacementTest, BodyFollowsTheCameraAndTheArmsFollowTheBody)
    {
        HeadBobOff();
        config.fCameraPosY = 5.0f;
        host.SetHeading(0.3f);
        Frames(3);
        void* third = host.ThirdPersonRoot();
        void* first = host.FirstPersonRoot();
        const Vec3 firstWorldBefore = WorldT(first), firstLocalBefore = LocalT(first);
        Frame();
        const Vec3 v = Offset(config.fCameraPosX, 5.0f, config.fCameraPosZ);
        const Vec3 w = WorldR(third) * v;
        const Vec3 camera = WorldT(host.CameraRoot());
        ExpectNear(WorldT(Head()) + w, camera, 1e-3f, "head plus offset at the camera");
        const Vec3 a = camera - firstWorldBefore;
        const Vec3 b = (WorldT(Head()) + w) - WorldT(third);
        const Vec3 c = LocalT(third) - firstLocalBefore;
        ExpectNear(LocalT(first), firstLocalBefore + ((b - a) + c), 1e-3f, "first-person skeleton");
    }
}
