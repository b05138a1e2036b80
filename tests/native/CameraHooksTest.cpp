// Every hook: what it chains to, with which arguments, what it passes back,
// and the decision it adds; and what each does before the controller is
// published.
#include "CameraTest.h"

#include <cmath>
#include <functional>
#include <vector>

namespace
{
    using namespace CameraTesting;
    using LorvaneModel::Host;
    using CameraHooksTest = CameraTest;

    // Makes a recognisable pointer from a small number. It points at no object, so it suits only
    // arguments that are compared or passed on.
    void* P(std::uintptr_t v) { return reinterpret_cast<void*>(v); }

    TEST_F(CameraHooksTest, MainUpdateCallsTheGameThenRefreshes)
    {
        // Cleared by hand first, so that finding it true after the call shows the hook refreshed
        // the controller as well as calling the game.
        controller.m_FirstPersonActive = false;
        Hooks::MainUpdateHook::thunk(P(1), P(2), P(3), P(4));
        EXPECT_EQ(host.Calls().mainUpdateTarget, 1u);
        EXPECT_TRUE(controller.m_FirstPersonActive) << "Refresh ran";
    }

    TEST_F(CameraHooksTest, UpdateCameraMakesTheReplacedCallThenUpdates)
    {
        // Only the address of this buffer matters: the replaced call must receive this very
        // pointer. Its bytes stay unset.
        unsigned char stack[16];
        Hooks::UpdateCameraHook::thunk(host.CurrentState(), stack, P(3), P(4));
        EXPECT_EQ(host.Calls().stateUpdate, 1u);
        EXPECT_EQ(host.Calls().lastStateUpdated, host.CurrentState());
        EXPECT_EQ(host.Calls().lastStateUpdateStack, stack);
        // The same field is still -1 in UnpublishedHooksOnlyDoTheGamesWork after the same hook, so
        // 0 here shows that the controller's own update ran.
        EXPECT_EQ(controller.m_CurrentCameraID, 0);
    }

    TEST_F(CameraHooksTest, NodeUpdatePassesTheGamesArguments)
    {
        // The counters are cleared just before the hook runs, so the counts below belong to this
        // single call. One update of the camera node brings one update of the first-person root
        // with it.
        Game::NodeUpdateRecord record{host.NodeUpdateTime(), 1};
        host.ResetRecords();
        Hooks::NodeUpdateHook::thunk(host.CameraNode(), &record);
        EXPECT_EQ(host.Nodes().cameraNodeCalls, 1u);
        EXPECT_EQ(host.Nodes().badRecords, 0u);
        EXPECT_EQ(host.Nodes().firstPersonRootCalls, 1u);
    }

    TEST_F(CameraHooksTest, VirtualCall468ForwardsAndReturns)
    {
        // Four different values, so a dropped, repeated or swapped argument shows in the recorded
        // array.
        EXPECT_EQ(Hooks::VirtualCall468Hook::thunk(P(11), P(22), P(33), P(44)), Host::kVirtualCall468Result);
        EXPECT_EQ(host.Calls().virtualCall468, 1u);
        EXPECT_EQ(host.Calls().virtualCall468Args, (std::array<void*, 4>{P(11), P(22), P(33), P(44)}));
    }

    TEST_F(CameraHooksTest, BothRootsCallsTheRoutineForFirstThenThirdPersonRoot)
    {
        // The first argument, 0x99, is replaced by each root in turn, while the other three must
        // arrive unchanged in both calls.
        Hooks::BothRootsHook::thunk(P(0x99), P(0x55), 7, 9);
        EXPECT_EQ(host.Calls().bothRootsTarget, 2u);
        EXPECT_EQ(host.Calls().bothRootsFirstArgs[0], host.FirstPersonRoot());
        EXPECT_EQ(host.Calls().bothRootsFirstArgs[1], host.ThirdPersonRoot());
        EXPECT_EQ(host.Calls().bothRootsA, P(0x55));
        EXPECT_EQ(host.Calls().bothRootsB, 7);
        EXPECT_EQ(host.Calls().bothRootsC, 9);
    }

    TEST_F(CameraHooksTest, BothRootsWithoutOneRootOrThePlayer)
    {
        // With one root absent the hook calls the routine once instead of passing a null root.
        // Index 1 is read after one call as well as after two: it holds the first argument of the
        // latest call.
        host.SetRootsPresent(true, false);
        Hooks::BothRootsHook::thunk(P(0x99), P(0x55), 1, 2);
        EXPECT_EQ(host.Calls().bothRootsTarget, 1u);
        EXPECT_EQ(host.Calls().bothRootsFirstArgs[1], host.ThirdPersonRoot());
        // Without a player there are no roots to put in, so the hook makes a single call with the
        // original first argument. The total goes from 1 to 2.
        host.SetPlayerPresent(false);
        Hooks::BothRootsHook::thunk(P(0x99), P(0x55), 1, 2);
        EXPECT_EQ(host.Calls().bothRootsTarget, 2u);
        EXPECT_EQ(host.Calls().bothRootsFirstArgs[1], P(0x99)) << "the game's own call";
    }

    struct ArmQueryCase
    {
        int cameraId;
        bool smooth;
        bool bit0;
        bool expected;
    };

    TEST_F(CameraHooksTest, ArmQueryAfterTheReplacedCall)
    {
        // Camera 9 keeps the game's answer whatever the other inputs are. Camera 0 keeps it only
        // with both smooth transitions and control bit 0: {0, true, true} gives true, and taking
        // away either one gives false.
        const ArmQueryCase cases[] = {
            {9, false, false, true}, {9, true, false, true}, {0, false, true, false},
            {0, true, true, true},   {0, true, false, false},
        };
        // The game answers true for every row, so each false in the table is the hook's own
        // decision.
        host.SetArmQueryResult(true);
        for (const ArmQueryCase& c : cases)
        {
            host.SetCameraId(c.cameraId);
            config.bSmoothAnimationTransitions = c.smooth;
            host.SetControlBits(Game::Controls::kBit0, c.bit0);
            // The counter runs on from row to row, so each row compares with its value just before
            // the call. It must grow by one even where the hook overrides the answer.
            const std::uint32_t calls = host.Calls().armQuery;
            EXPECT_EQ(Hooks::VirtualCall388Hook1::thunk(host.Player()), c.expected)
                << c.cameraId << " " << c.smooth << " " << c.bit0;
            EXPECT_EQ(host.Calls().armQuery, calls + 1);
        }
    }

    TEST_F(CameraHooksTest, ArmQueryReplacementDoesNotCallTheGame)
    {
        // Three states in a row, each built on the one before: sheathed gives true, drawn gives
        // false, and still drawn but with body arms enabled gives true again. The query counter
        // stays at 0 because this hook decides alone.
        EXPECT_TRUE(Hooks::VirtualCall388Hook2::thunk(host.Player())) << "sheathed";
        host.DrawWeapon();
        EXPECT_FALSE(Hooks::VirtualCall388Hook2::thunk(host.Player()));
        config.bEnableThirdPersonArms = true;
        EXPECT_TRUE(Hooks::VirtualCall388Hook2::thunk(host.Player()));
        EXPECT_EQ(host.Calls().armQuery, 0u);
    }

    // One row of inputs for the gated routine. A skipped row means two things together: the game's
    // routine is not called, and the hook returns 0 in place of the game's result.
    struct GatedCase
    {
        const char* name;
        int lastEvent;
        int cameraId;
        bool firstPersonActive;
        bool riding;
        unsigned sitSleep;
        bool skipped;
    };

    TEST_F(CameraHooksTest, GatedRoutine)
    {
        // Event 1 is skipped with camera 0 although the first-person flag is clear, and event 2
        // with camera 9 because the flag is set; with camera 9 and a clear flag, event 2 goes
        // through. With camera 10 the skip needs riding and sit state 3 together: state 2, or no
        // mount, lets the call through.
        const GatedCase cases[] = {
            {"Furniture event in first person", 1, 0, false, false, 0, true},
            {"Crafting event, first person active", 2, 9, true, false, 0, true},
            {"Crafting event, third person", 2, 9, false, false, 0, false},
            {"Other event in first person", 0, 0, true, false, 0, false},
            {"Riding seated", 7, 10, false, true, 3, true},
            {"Riding, another sit state", 7, 10, false, true, 2, false},
            {"Seated, not riding", 7, 10, false, false, 3, false},
        };
        for (const GatedCase& c : cases)
        {
            // Event and flag are written straight into the controller, so a row can combine them
            // freely with the host's camera, mount and sit state.
            controller.m_LastEventID = c.lastEvent;
            controller.m_FirstPersonActive = c.firstPersonActive;
            host.SetCameraId(c.cameraId);
            host.SetMount(c.riding ? LorvaneModel::MountKind::Horse : LorvaneModel::MountKind::None);
            host.SetSitSleep(c.sitSleep);
            const std::uint32_t calls = host.Calls().gated;
            const std::uint64_t result = Hooks::GatedHook::thunk(P(1), P(2), P(3));
            EXPECT_EQ(host.Calls().gated, calls + (c.skipped ? 0u : 1u)) << c.name;
            EXPECT_EQ(result, c.skipped ? 0u : Host::kGatedResult) << c.name;
        }
        // Checked after all the rows, so both the skipping and the chaining path have to leave the
        // lock balanced.
        EXPECT_TRUE(host.LockBalanced());
    }

    TEST_F(CameraHooksTest, FlagHooksChainAndMoveTheCamera)
    {
        // The flag starts clear and the second hook runs first, so each call has a change to show:
        // clear to set, then set to clear. Each hook still returns the game's own result.
        controller.m_CameraAtHead = false;
        EXPECT_EQ(Hooks::FlagHook2::thunk(host.Camera()), Host::kFlagHook2Result);
        EXPECT_TRUE(controller.m_CameraAtHead);
        EXPECT_EQ(Hooks::FlagHook1::thunk(host.Camera()), Host::kFlagHook1Result);
        EXPECT_FALSE(controller.m_CameraAtHead);
        EXPECT_EQ(host.Calls().flagHook1, 1u);
        EXPECT_EQ(host.Calls().flagHook2, 1u);
    }

    // FlagHookFn1 as the map opens over a ride: the camera update stops while
    // the map is open, so the flag stays clear and the body pass treats the
    // body as away from the head (without head bob it is moved towards the
    // game's camera behind the rider); FlagHookFn2 as it closes sets it again.
    TEST_F(CameraHooksTest, FlagHookOneClearsTheHeadForTheMapFrames)
    {
        SetHeadBobPosition(config, false);
        // Mounting gets three frames and riding five before the flag is checked, so the map opens
        // over a settled ride and not over the mounting.
        host.MountHorse();
        Frames(3);
        host.RideHorse();
        Frames(5);
        ASSERT_TRUE(controller.m_CameraAtHead);
        // Distance from the body's root to the player in the world. It reads both afresh at each
        // call, so it can be compared before, during and after the map.
        auto bodyFromPlayer = [this] {
            const float* t = Game::Node::WorldTranslation(host.ThirdPersonRoot());
            const LorvaneModel::Vec3 p = host.PlayerPosition();
            return std::sqrt((t[0] - p.x) * (t[0] - p.x) + (t[1] - p.y) * (t[1] - p.y) + (t[2] - p.z) * (t[2] - p.z));
        };
        EXPECT_LT(bodyFromPlayer(), 0.01f);

        host.OpenMap();
        Hooks::FlagHook1::thunk(host.Camera());
        // The hook ran once, before the loop. The flag has to stay clear and the body has to stay
        // away in each of the three frames, without a further call.
        for (int i = 0; i < 3; ++i)
        {
            Frame();
            EXPECT_FALSE(controller.m_CameraAtHead);
            EXPECT_GT(bodyFromPlayer(), 100.0f);
        }
        host.CloseAllMenus();
        Hooks::FlagHook2::thunk(host.Camera());
        EXPECT_TRUE(controller.m_CameraAtHead);
        // One frame is enough to bring the body back within 0.01 units of the player, so nothing
        // of the distance of over 100 units remains.
        Frame();
        EXPECT_TRUE(controller.m_CameraAtHead) << "the ride keeps the view at the head";
        EXPECT_LT(bodyFromPlayer(), 0.01f);
    }

    // ---- effects -------------------------------------------------------------------------

    using EffectHook = std::uint64_t(GAME_CALL*)(void*, void*);

    // One situation for the four effect hooks. The two flags at the end say whether the hook must
    // set bit 0 of the player's byte while the game's function runs.
    struct EffectCase
    {
        const char* name;
        bool player;        // the target is the player
        int cameraId;
        int weapon;         // 0 sheathed, 1 sword, 2 sword with body arms
        bool modelFlag;     // bit 0 set during a model reference effect
        bool shaderFlag;    // ... during a shader reference effect
    };

    TEST_F(CameraHooksTest, EffectHooksSetThePlayerBitAroundTheCall)
    {
        struct Hook
        {
            EffectHook thunk;
            // Selects the record of the game function this hook chains to, so that one loop can
            // check all four hooks. The flag after it picks the expected column of EffectCase.
            LorvaneModel::EffectCall LorvaneModel::CallCounts::*record;
            bool model;
        } hooks[] = {
            {&Hooks::ModelReferenceEffect1Hook::thunk, &LorvaneModel::CallCounts::modelReferenceEffect1, true},
            {&Hooks::ModelReferenceEffect2Hook::thunk, &LorvaneModel::CallCounts::modelReferenceEffect2, true},
            {&Hooks::ShaderReferenceEffect1Hook::thunk, &LorvaneModel::CallCounts::shaderReferenceEffect1, false},
            {&Hooks::ShaderReferenceEffect2Hook::thunk, &LorvaneModel::CallCounts::shaderReferenceEffect2, false},
        };
        // Bit 0 is set only for the player with camera 0. Shader effects get it when the weapon is
        // sheathed or body arms are on, model effects only with a drawn sword and body arms. The
        // last row has the camera and weapon of the third but another target, and expects no bit.
        const EffectCase cases[] = {
            {"FirstPersonSheathed", true, 0, 0, false, true},
            {"FirstPersonSword", true, 0, 1, false, false},
            {"FirstPersonSwordBodyArms", true, 0, 2, true, true},
            {"ThirdPersonSword", true, 9, 1, false, false},
            {"OtherTarget", false, 0, 2, false, false},
        };
        for (const EffectCase& c : cases)
        {
            // Each row starts from a reset host, because a row may draw the weapon and nothing in
            // the loop sheathes it.
            host.Reset();
            host.SetEffectResult(0x5A5A);
            host.SetCameraId(c.cameraId);
            if (c.weapon)
                host.DrawWeapon();
            config.bEnableThirdPersonArms = c.weapon == 2;
            // Each hook runs with bit 0 clear (0x80) and already set (0x81). Where the flag is
            // expected, the game sees 0x81 both times; otherwise it sees the previous value, so a
            // set bit is not cleared. The high bit shows that the rest of the byte survives, and
            // afterwards the byte must equal the previous value.
            for (const Hook& h : hooks)
                for (std::uint8_t previous : {std::uint8_t{0x80}, std::uint8_t{0x81}})
                {
                    Game::Player::ByteBDB(host.Player()) = previous;
                    void* target = c.player ? host.Player() : host.OtherActor();
                    EXPECT_EQ(h.thunk(host.EffectObject(), target), 0x5A5Au) << c.name;
                    const LorvaneModel::EffectCall& call = host.Calls().*h.record;
                    EXPECT_EQ(call.lastEffect, host.EffectObject()) << c.name;
                    const bool flag = h.model ? c.modelFlag : c.shaderFlag;
                    EXPECT_EQ(call.byteBDBAtLastCall, flag ? (previous | 1) : previous)
                        << c.name << (h.model ? " model" : " shader");
                    EXPECT_EQ(Game::Player::ByteBDB(host.Player()), previous) << "the previous value is back";
                }
        }
    }

    // ---- before the controller is published ---------------------------------------------

    TEST_F(CameraHooksTest, UnpublishedHooksOnlyDoTheGamesWork)
    {
        // From here on the hooks find no controller. Each must still make the game's call and
        // return its result, and leave the fixture's controller untouched.
        LorvaneSE::Publish(nullptr);
        controller.m_FirstPersonActive = false;
        Hooks::MainUpdateHook::thunk(nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(host.Calls().mainUpdateTarget, 1u);
        EXPECT_FALSE(controller.m_FirstPersonActive);

        Hooks::UpdateCameraHook::thunk(host.CurrentState(), nullptr, nullptr, nullptr);
        EXPECT_EQ(host.Calls().stateUpdate, 1u);
        EXPECT_EQ(controller.m_CurrentCameraID, -1);

        Game::NodeUpdateRecord record{host.NodeUpdateTime(), 1};
        host.ResetRecords();
        // A single update in total: without a controller the hook adds none of its own.
        Hooks::NodeUpdateHook::thunk(host.ThirdPersonRoot(), &record);
        EXPECT_EQ(host.Nodes().calls, 1u);

        host.SetArmQueryResult(true);
        EXPECT_TRUE(Hooks::VirtualCall388Hook1::thunk(host.Player()));
        // With a published controller this hook answers true for a sheathed weapon without asking
        // the game. The false here therefore shows that it falls back to the game's answer.
        host.SetArmQueryResult(false);
        EXPECT_FALSE(Hooks::VirtualCall388Hook2::thunk(host.Player()));
        EXPECT_EQ(Hooks::GatedHook::thunk(nullptr, nullptr, nullptr), Host::kGatedResult);
        EXPECT_EQ(Hooks::FlagHook2::thunk(host.Camera()), Host::kFlagHook2Result);
        EXPECT_FALSE(controller.m_CameraAtHead);
        EXPECT_EQ(Hooks::ModelReferenceEffect1Hook::thunk(host.EffectObject(), host.Player()), 1u);
        EXPECT_EQ(host.Calls().modelReferenceEffect1.byteBDBAtLastCall, 0);
    }

    TEST_F(CameraHooksTest, HooksWithNullObjects)
    {
        // A null state has no update to call, so the counter stays at 0.
        Hooks::UpdateCameraHook::thunk(nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(host.Calls().stateUpdate, 0u);
        // Without a player the game is not asked, and the answer rests on the camera and settings
        // alone.
        EXPECT_TRUE(Hooks::VirtualCall388Hook1::thunk(nullptr)) << "first person, smooth transitions, control bit 0";
        EXPECT_EQ(host.Calls().armQuery, 0u);
        // A null effect gives 0 even though the target is the real player.
        EXPECT_EQ(Hooks::ShaderReferenceEffect2Hook::thunk(nullptr, host.Player()), 0u);
    }
}
