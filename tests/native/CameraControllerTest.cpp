// The camera controller driven frame by frame through the real hooks on the
// model host: which state becomes active in which sub-state, the two flags,
// the frames it skips, the editor requests and the saved-game reset.
#include "CameraTest.h"

#include "camera/Host.h"
#include "game/EntryPoints.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace
{
    using namespace CameraTesting;
    using LorvaneModel::Host;

    // The change is applied first and the frames run after it. With 0 frames the next step's
    // change is added before the controller sees either of them.
    struct Step
    {
        std::function<void(Host&, ConfigSystem&)> change;
        int frames;
    };

    // The expected values describe the moment after the last step. What the earlier steps led to
    // is not checked.
    struct Scenario
    {
        const char* name;
        std::vector<Step> steps;
        // The id of the state that is active, which can differ from the camera's id: in CameraId1
        // the camera is at 1 while state 9 stays active.
        int activeId;
        int sub;
        bool firstPersonActive;
        bool cameraAtHead;
    };

    // Lets GoogleTest show the scenario by name when a check fails.
    void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

    // Turns a Host member function without arguments into a step's change. The settings are
    // ignored, so scenarios that alter a switch write their own lambda.
    auto Do(void (Host::*situation)()) { return [situation](Host& h, ConfigSystem&) { (h.*situation)(); }; }
    // Changes only the camera id and leaves the rest of the situation, which is how a scene is
    // moved to another camera.
    auto Id(int id) { return [id](Host& h, ConfigSystem&) { h.SetCameraId(id); }; }
    auto None() { return [](Host&, ConfigSystem&) {}; }

    // Many scenarios begin with two idle frames so that a special camera is entered from settled
    // first person. RidingAHorse runs 2 + 1 + 3 frames: the frame after mounting gives sub-state
    // 1, as MountingAHorse shows, and riding then gives 3.
    const std::vector<Scenario> kScenarios = {
        {"StandingFirstPerson", {{None(), 3}}, 0, 2, true, false},
        {"WeaponDrawnFirstPerson", {{Do(&Host::DrawWeapon), 3}}, 0, 4, true, false},
        {"SittingOnAChair", {{Do(&Host::SitOnChair), 3}}, 0, 6, true, false},
        // First-person sub-state 13 and above: both flags, camera at the head.
        {"ScriptedSeat", {{Do(&Host::SitInScriptedScene), 3}}, 0, 14, true, true},
        {"Crafting", {{Do(&Host::Craft), 3}}, 9, 8, true, true},
        {"ThirdPersonZoomedOut", {{[](Host& h, ConfigSystem&) { h.ThirdPerson(true); }, 3}}, 9, 2, false, false},
        {"Werewolf", {{Do(&Host::BecomeWerewolf), 3}}, 9, 19, true, true},
        {"VampireLord", {{Do(&Host::BecomeVampireLord), 3}}, 9, 17, true, true},
        {"Lich", {{Do(&Host::BecomeLich), 3}}, 9, 21, true, true},
        // The vampire-lord race with actor flag 14 takes the kill-move sub-state.
        {"VampireLordKillMove",
         {{Do(&Host::BecomeVampireLord), 0},
          {[](Host& h, ConfigSystem&) { h.SetActorFlag(Game::Player::kFlagBit14, true); }, 3}},
         9, 11, true, true},
        {"ScriptedSceneThirdPerson", {{Do(&Host::ScriptedScene), 0}, {Id(9), 3}}, 9, 13, true, true},
        {"ScriptedSceneFirstPerson", {{Do(&Host::ScriptedScene), 3}}, 0, 10, true, false},
        {"MountingAHorse", {{None(), 2}, {Do(&Host::MountHorse), 1}}, 10, 1, true, true},
        {"RidingAHorse", {{None(), 2}, {Do(&Host::MountHorse), 1}, {Do(&Host::RideHorse), 3}}, 10, 3, true, true},
        {"HorseCombat",
         {{None(), 2}, {Do(&Host::MountHorse), 1}, {Do(&Host::RideHorse), 3}, {Do(&Host::DrawOnHorseback), 4}},
         10, 5, true, true},
        // An event switched off: the horse state is active, the flags are cleared.
        {"HorseEventOff",
         {{None(), 2},
          {Do(&Host::MountHorse), 1},
          {[](Host& h, ConfigSystem& c) {
               // The event is switched off only after the mounting frame has run with it on. The
               // state still reaches sub-state 3 as in RidingAHorse, and only the two flags
               // differ.
               h.RideHorse();
               c.bEventHorse = false;
           },
           3}},
         10, 3, false, false},
        {"FlyingADragon", {{None(), 2}, {Do(&Host::MountDragon), 1}, {Do(&Host::FlyDragon), 3}}, 12, 3, true, true},
        {"KillCamera", {{None(), 2}, {Do(&Host::KillMove), 1}}, 2, 1, true, true},
        // A kill move while aiming a bow in first person leaves first person off.
        {"KillCameraWhileAiming",
         {{None(), 2},
          {[](Host& h, ConfigSystem&) {
               // The same path as KillCamera, with the attack state set before the single frame
               // runs. State and sub-state come out the same, and both flags turn from true to
               // false.
               h.KillMove();
               h.SetAttackState(9);
           },
           1}},
         2, 1, false, false},
        {"Ragdoll", {{None(), 2}, {Do(&Host::Ragdoll), 2}}, 11, 1, true, true},
        {"PairedKillMove", {{None(), 2}, {Do(&Host::PairedKillMove), 2}}, 6, 3, true, true},
        // The transition state's plain sub-state 1 clears both flags.
        {"PlainTransition", {{None(), 2}, {Id(6), 2}}, 6, 1, false, false},
        {"SittingDownThroughFurniture", {{None(), 2}, {Do(&Host::EnterFurniture), 2}}, 5, 2, true, true},
        // Ids 1 and 3 clear both flags whatever state is active.
        {"CameraId1", {{Do(&Host::Craft), 3}, {Id(1), 1}}, 9, 0, false, false},
        {"CameraId3", {{Do(&Host::SitInScriptedScene), 3}, {Id(3), 1}}, 0, 0, false, false},
    };

    class CameraScenarioTest : public CameraTest, public ::testing::WithParamInterface<Scenario>
    {
    };

    // Runs every step in order on one controller, so each step starts from the states and flags
    // that the one before it left.
    TEST_P(CameraScenarioTest, ActiveStateAndFlags)
    {
        const Scenario& s = GetParam();
        for (const Step& step : s.steps)
        {
            step.change(host, config);
            Frames(step.frames);
        }
        // Must hold before the active state's id and sub-state are looked at, so a missing state
        // ends the test here.
        ASSERT_NE(Active(), nullptr);
        EXPECT_EQ(ActiveId(), s.activeId);
        EXPECT_EQ(ActiveSub(), s.sub);
        EXPECT_EQ(controller.m_FirstPersonActive, s.firstPersonActive);
        EXPECT_EQ(controller.m_CameraAtHead, s.cameraAtHead);
        // Each lock taken on the host during all these frames must have been released again.
        EXPECT_TRUE(host.LockBalanced());
    }

    INSTANTIATE_TEST_SUITE_P(Frames, CameraScenarioTest, ::testing::ValuesIn(kScenarios),
                             [](const auto& info) { return std::string(info.param.name); });

    // ---- frames that are skipped ------------------------------------------------------

    using CameraControllerTest = CameraTest;

    // Going from camera id 0 to id 7 is the one step that makes the controller leave out its
    // states for a frame. The next test reaches id 7 from id 9 and gets an ordinary frame.
    TEST_F(CameraControllerTest, CameraId7EnteredFromFirstPersonSkipsTheFrame)
    {
        Frames(3);
        ASSERT_EQ(ActiveSub(), 2);
        // The id is set again after SitOnChair so that it is 7 whatever the chair situation sets.
        // The chair is there as bait: had the first-person state been updated, its sub-state would
        // not have stayed at 2.
        host.SetCameraId(7);
        host.SitOnChair();
        host.SetCameraId(7);
        // Clears the counts of the three frames above, so the calls checked below are those of the
        // skipped frame alone.
        host.ResetRecords();
        controller.m_FirstPersonActive = false;  // Refresh leaves it at id 7
        Frame();
        // The ids are still recorded in a skipped frame: 7 is the current one and 0 the one before
        // it.
        EXPECT_EQ(controller.m_CurrentCameraID, 7);
        EXPECT_EQ(controller.m_PreviousCameraID, 0);
        // No state saw the new id: the first-person state kept its sub-state.
        EXPECT_EQ(State(0)->GetState(), 2);
        EXPECT_EQ(host.Calls().makeName, 0u) << "the map test runs after the id 7 test";
        // The node pass still treats the frame as first person.
        EXPECT_EQ(host.Nodes().thirdPersonRootCalls, 2u);
    }

    TEST_F(CameraControllerTest, CameraId7FromAnotherIdIsAFrameLikeAnyOther)
    {
        // Crafting makes the third-person state active, so the previous id is 9 when 7 arrives and
        // the rule for leaving first person does not apply.
        host.Craft();
        Frames(3);
        host.SetCameraId(7);
        Frame();
        EXPECT_EQ(controller.m_PreviousCameraID, 9);
        EXPECT_EQ(State(9)->GetState(), 0) << "the third-person state saw id 7 and went idle";
    }

    TEST_F(CameraControllerTest, OpenMapSkipsTheStatesAndKeepsTheActiveOne)
    {
        Frames(3);
        // Kept as a pointer, because the check is that the very same state object stays active.
        Systems::ICamera* before = Active();
        host.OpenMap();
        // Crafting would bring up state 9 with sub-state 8. With the map open, two frames pass and
        // neither state notices.
        host.Craft();
        Frames(2);
        EXPECT_EQ(Active(), before);
        EXPECT_EQ(State(0)->GetState(), 2);
        EXPECT_EQ(State(9)->GetState(), 0);
        // The crafting situation is still in place, so closing the menus is enough for it to be
        // picked up, without setting it again.
        host.CloseAllMenus();
        Frames(2);
        EXPECT_EQ(ActiveId(), 9);
        EXPECT_EQ(ActiveSub(), 8);
    }

    // Two states can be active in one frame: one that is on its way out and one that is starting.
    // The controller must then settle on the one that starts.
    TEST_F(CameraControllerTest, TheLaterOfTwoActiveStatesWins)
    {
        Frames(2);
        host.EnterFurniture();
        Frames(2);
        // Both checks have to hold first, since only a seated furniture state goes through
        // sub-state 3 when it is left.
        ASSERT_EQ(ActiveId(), 5);
        ASSERT_EQ(ActiveSub(), 2);
        // Leaving id 5 seated: the furniture state goes to 3 in the same frame
        // in which the first-person state starts.
        host.SitOnChair();
        // Exactly one frame, to catch the overlap. That is also why the chair shows sub-state 5
        // here, while SittingOnAChair has reached 6 after three frames.
        Frame();
        EXPECT_EQ(State(5)->GetState(), 3);
        EXPECT_EQ(ActiveId(), 0);
        EXPECT_EQ(ActiveSub(), 5);
        EXPECT_EQ(controller.m_LastEventID, 0) << "the first-person event came after the furniture one";
    }

    TEST_F(CameraControllerTest, NoActiveStateStopsBeforeTheViewStep)
    {
        host.SetCameraId(8);  // no state claims id 8
        // Read before any frame runs, so that a view step that ran after all could be seen by a
        // changed field of view.
        const float fov = Game::Camera::WorldFOV(host.Camera());
        Frames(2);
        EXPECT_EQ(Active(), nullptr);
        EXPECT_EQ(Game::Camera::WorldFOV(host.Camera()), fov);
        EXPECT_FALSE(controller.m_CameraAtHead);
    }

    // ---- Refresh -------------------------------------------------------------------------

    struct RefreshCase
    {
        const char* name;
        int cameraId;
        // True writes 0 to the byte and false writes 1. At camera id 9 the zero alone is enough to
        // make Refresh set the flag.
        bool byte28Zero;
        bool actorFlag14;
        // The flag's value before the call. Where Refresh must write, it is the opposite of the
        // expected result, so doing nothing would fail.
        bool before;
        bool after;
    };

    class CameraRefreshTest : public CameraTest, public ::testing::WithParamInterface<RefreshCase>
    {
    };

    // Refresh is called directly and no frame runs, so the result depends only on the camera id,
    // the byte, the actor flag and the flag's earlier value.
    TEST_P(CameraRefreshTest, FirstPersonActive)
    {
        const RefreshCase& c = GetParam();
        host.SetCameraId(c.cameraId);
        Game::CameraState::Byte28(host.CurrentState()) = c.byte28Zero ? 0 : 1;
        host.SetActorFlag(Game::Player::kFlagBit14, c.actorFlag14);
        controller.m_FirstPersonActive = c.before;
        controller.Refresh();
        EXPECT_EQ(controller.m_FirstPersonActive, c.after);
    }

    // OtherIdKeepsClear has both the zero byte and actor flag 14, each of which sets the flag at
    // id 9. That it stays clear at id 5 shows that they count only in third person.
    INSTANTIATE_TEST_SUITE_P(Ids, CameraRefreshTest,
                             ::testing::Values(RefreshCase{"FirstPersonSets", 0, false, false, false, true},
                                               RefreshCase{"ThirdPersonClears", 9, false, false, true, false},
                                               RefreshCase{"ThirdPersonByte28", 9, true, false, false, true},
                                               RefreshCase{"ThirdPersonFlag14", 9, false, true, false, true},
                                               RefreshCase{"OtherIdKeepsSet", 10, false, false, true, true},
                                               RefreshCase{"OtherIdKeepsClear", 5, true, true, false, false}),
                             [](const auto& info) { return std::string(info.param.name); });

    TEST_F(CameraControllerTest, RefreshHidesTheBodyRootOnlyInFirstPersonWithTheBodyOff)
    {
        void* root = host.ThirdPersonRoot();
        struct Case
        {
            int id;
            bool body;
            bool hidden;
        } cases[] = {{0, false, true}, {0, true, false}, {9, false, false}, {10, false, false}};
        // The row with id 9 and the body off is the important one: the switch alone does not hide
        // the body, the camera has to be in first person as well.
        for (const Case& c : cases)
        {
            host.SetCameraId(c.id);
            config.bEnableBody = c.body;
            // Bit 0 starts opposite to what is expected, so Refresh has to write it in each row:
            // 0x10 must become 0x11, or 0x11 must become 0x10. The 0x10 bit must survive both
            // ways.
            Game::Node::Flags(root) = c.hidden ? 0x10u : 0x11u;  // the other bits stay
            controller.Refresh();
            EXPECT_EQ(Game::Node::Flags(root), c.hidden ? 0x11u : 0x10u) << "id " << c.id << " body " << c.body;
        }
    }

    // ---- reset and requests ------------------------------------------------------------------

    TEST_F(CameraControllerTest, SavedGameLoadedLeavesTheHeadAndRefreshes)
    {
        host.SitInScriptedScene();
        Frames(3);
        // Makes sure the flag was really set, or finding it clear after the load would prove
        // nothing.
        ASSERT_TRUE(controller.m_CameraAtHead);
        // Cleared by hand while the camera is still in first person. Only a refresh can set it
        // again, so the last check shows that loading runs one.
        controller.m_FirstPersonActive = false;
        controller.OnSaveGameLoaded();
        EXPECT_FALSE(controller.m_CameraAtHead);
        EXPECT_TRUE(controller.m_FirstPersonActive);
    }

    // One row holds the argument of ResetState, the starting value of status byte 4D, and the game
    // values expected afterwards.
    struct ResetCase
    {
        bool full;
        bool status4D;
        std::uint8_t byte28;
        // Both status bytes in one number, 4C in the low half and 4D in the high half. 0x0101
        // means both are set and 0x0001 means only 4C.
        std::uint16_t word4C;
        std::uint32_t controls;
    };

    class CameraResetTest : public CameraTest, public ::testing::WithParamInterface<ResetCase>
    {
    };

    // The controller's own flag is cleared in every row. The game's byte, status and controls may
    // change only in a full reset.
    TEST_P(CameraResetTest, ResetStateTouchesTheGameOnlyWhenFull)
    {
        const ResetCase& c = GetParam();
        host.SitInScriptedScene();  // 4C set, controls 0x02
        Frames(3);
        host.SetStatus(true, c.status4D);
        // Starts at 0 so that the 1 written by a full reset can be told from an untouched byte.
        Game::CameraState::Byte28(host.CurrentState()) = 0;
        controller.ResetState(c.full);
        EXPECT_FALSE(controller.m_CameraAtHead);
        EXPECT_EQ(Game::CameraState::Byte28(host.CurrentState()), c.byte28);
        EXPECT_EQ(Game::Status::Byte4C(host.Status()) | (Game::Status::Byte4D(host.Status()) << 8), c.word4C);
        EXPECT_EQ(Game::Controls::Flags(host.Controls()), c.controls);
    }

    // The last two rows differ only in byte 4D. With it clear, the full reset clears 4C and the
    // controls go from 0x02 to 0x63. With it set, status and controls stay as they were and only
    // byte 28 is written.
    INSTANTIATE_TEST_SUITE_P(Full, CameraResetTest,
                             ::testing::Values(ResetCase{false, false, 0, 0x0001, 0x02},
                                               ResetCase{true, false, 1, 0x0000, 0x63},
                                               ResetCase{true, true, 1, 0x0101, 0x02}));

    TEST_F(CameraControllerTest, EditorRequestsRunAtTheStartOfTheNextCameraUpdate)
    {
        host.SitInScriptedScene();
        Frames(3);
        ASSERT_TRUE(controller.m_CameraAtHead);
        // Byte 4C set and 4D clear is the starting point from which a full reset changes the
        // controls as well, so its effect can be seen in several places.
        host.SetStatus(true, false);
        Game::CameraState::Byte28(host.CurrentState()) = 0;
        host.ResetRecords();

        // Requested from another thread: nothing happens there.
        std::thread editor([this] {
            controller.RequestResetState(true);
            controller.RequestThirdPersonArms();
        });
        // The thread has ended before anything is checked, so the requests are certainly made, and
        // whatever has not happened yet is waiting for the camera update.
        editor.join();
        EXPECT_TRUE(controller.HasPendingRequests());
        EXPECT_TRUE(controller.m_CameraAtHead);
        EXPECT_EQ(Game::CameraState::Byte28(host.CurrentState()), 0);
        EXPECT_EQ(host.Calls().slotRefresh[0], 0u);

        // The main thread runs them when the camera next updates.
        Hooks::UpdateCameraHook::thunk(host.CurrentState(), nullptr, nullptr, nullptr);
        EXPECT_FALSE(controller.HasPendingRequests());
        // The byte and the controls show the full reset, and the slots below show the arms
        // request, so both requests ran in the same camera update.
        EXPECT_EQ(Game::CameraState::Byte28(host.CurrentState()), 1);
        EXPECT_EQ(Game::Controls::Flags(host.Controls()), 0x63u);
        for (int i = 0; i < Game::Player::kSlotCount; ++i)
            EXPECT_EQ(host.Calls().slotRefresh[static_cast<std::size_t>(i)], 1u) << "slot " << i;
        EXPECT_EQ(host.Calls().slotRefreshOther, 0u);

        // Once only.
        Hooks::UpdateCameraHook::thunk(host.CurrentState(), nullptr, nullptr, nullptr);
        // Still 1 after a second update: a request is used up when it runs.
        EXPECT_EQ(host.Calls().slotRefresh[0], 1u);
    }

    // Requests made while the frames run: each is run on the main thread,
    // at most once per request and never lost at the end.
    TEST_F(CameraControllerTest, RequestsMadeWhileFramesRunAreRunOnTheMainThread)
    {
        host.ResetRecords();
        // Enough requests for some to fall between and during camera updates. Several made before
        // one update may be run as a single one.
        constexpr int kRequests = 2000;
        // Atomic because one thread writes it while the other reads it in the loop condition.
        std::atomic<bool> done{false};
        std::thread editor([&] {
            for (int i = 0; i < kRequests; ++i)
                controller.RequestThirdPersonArms();
            done.store(true);
        });
        int frames = 0;
        // At least two updates run even when the thread finishes before the loop begins.
        while (!done.load() || frames < 2)
        {
            Hooks::UpdateCameraHook::thunk(host.CurrentState(), nullptr, nullptr, nullptr);
            ++frames;
        }
        editor.join();
        // A request can arrive after the loop's last update has looked for one. After the join no
        // more can come, so this update must leave none waiting.
        Hooks::UpdateCameraHook::thunk(host.CurrentState(), nullptr, nullptr, nullptr);
        EXPECT_FALSE(controller.HasPendingRequests());
        const auto runs = host.Calls().slotRefresh[0];
        EXPECT_GE(runs, 1u);
        // Each update runs the request at most once, and there are frames + 1 updates with the one
        // after the join. With 500 frames the limit is 501, and it can never exceed the 2000
        // requests.
        EXPECT_LE(runs, static_cast<std::uint32_t>(std::min(kRequests, frames + 1)));
    }

    TEST_F(CameraControllerTest, ThirdPersonArmsRequestSkipsNullSlots)
    {
        // Empty slots are placed between filled ones, so a loop that stopped at the first null
        // would miss slot 2.
        Game::Player::SlotArray(host.Player())[1] = nullptr;
        Game::Player::SlotArray(host.Player())[3] = nullptr;
        controller.RequestThirdPersonArms();
        Hooks::UpdateCameraHook::thunk(host.CurrentState(), nullptr, nullptr, nullptr);
        EXPECT_EQ(host.Calls().slotRefresh[0], 1u);
        EXPECT_EQ(host.Calls().slotRefresh[1], 0u);
        EXPECT_EQ(host.Calls().slotRefresh[2], 1u);
        EXPECT_EQ(host.Calls().slotRefresh[3], 0u);
    }

    TEST_F(CameraControllerTest, FirstPersonBodyRequestRefreshesOnTheMainThread)
    {
        Frames(3);
        // Set by hand because standing in first person leaves it false, and the request could then
        // not be seen to clear it.
        controller.m_CameraAtHead = true;
        config.bEnableBody = false;  // the editor's switch, then its request
        controller.RequestFirstPersonBody();
        // Bit 0 of the root's flags is the hidden bit. Changing the setting and making the request
        // must not touch it on their own.
        EXPECT_EQ(Game::Node::Flags(host.ThirdPersonRoot()) & 1u, 0u) << "not before the frame";
        EXPECT_TRUE(controller.m_CameraAtHead);
        // Not the main update: the request alone refreshes.
        Hooks::UpdateCameraHook::thunk(host.CurrentState(), nullptr, nullptr, nullptr);
        EXPECT_EQ(Game::Node::Flags(host.ThirdPersonRoot()) & 1u, 1u);
        EXPECT_FALSE(controller.m_CameraAtHead);
    }

    TEST_F(CameraControllerTest, RequestsWaitForTheSettingsRecord)
    {
        LorvaneSE bare;  // no settings record yet
        // The request is made and the camera updated, yet nothing is refreshed: the id is still -1
        // and the flag still false, as they are before a first refresh.
        bare.RequestRefresh();
        bare.UpdateCamera();
        EXPECT_EQ(bare.m_CurrentCameraID, -1);
        EXPECT_FALSE(bare.m_FirstPersonActive);
    }

    // ---- missing game objects ---------------------------------------------------------------

    struct MissingCase
    {
        const char* name;
        // Runs after the situation is set up, so it takes one object out of a scene that is
        // otherwise complete.
        std::function<void(Host&)> remove;
    };

    class CameraMissingObjectTest : public CameraTest, public ::testing::WithParamInterface<MissingCase>
    {
    };

    // Every situation, every missing object: frames run, nothing is dereferenced.
    TEST_P(CameraMissingObjectTest, FramesSkipTheSteps)
    {
        // Each of these 16 situations is tried with each missing object, because every camera
        // state reads different parts of the game.
        const std::vector<void (Host::*)()> situations = {
            &Host::Stand,         &Host::SitOnChair,  &Host::SitInScriptedScene, &Host::Craft,
            &Host::MountHorse,    &Host::RideHorse,   &Host::MountDragon,        &Host::FlyDragon,
            &Host::KillMove,      &Host::Ragdoll,     &Host::Die,                &Host::BecomeWerewolf,
            &Host::BecomeVampireLord, &Host::ScriptedScene, &Host::BeginTransformation, &Host::Cannibal,
        };
        for (auto situation : situations)
        {
            // Brings back the object removed in the round before. The loop does not reset the
            // controller, so it also has to cope with whatever state that round left it in.
            host.Reset();
            (host.*situation)();
            // Must follow the situation, which could otherwise put the object back or need it
            // while setting up.
            GetParam().remove(host);
            Frames(3);
            // The frames alone would not reach the full reset or the slot refresh, so both are
            // asked for here. The refresh then runs in the frame that follows.
            controller.ResetState(true);
            controller.RequestThirdPersonArms();
            Frames(1);
            // Even a frame that leaves steps out must not end with nodes still shrunk.
            EXPECT_EQ(Lorvane::HiddenNodeList::Get().Size(), 0u);
            EXPECT_TRUE(host.LockBalanced());
        }
    }

    INSTANTIATE_TEST_SUITE_P(
        Objects, CameraMissingObjectTest,
        ::testing::Values(MissingCase{"Player", [](Host& h) { h.SetPlayerPresent(false); }},
                          MissingCase{"Camera", [](Host& h) { h.SetCameraPresent(false); }},
                          MissingCase{"CameraState", [](Host& h) { Game::Camera::CurrentState(h.Camera()) = nullptr; }},
                          MissingCase{"ThirdPersonState",
                                      [](Host& h) { Game::Camera::ThirdPersonState(h.Camera()) = nullptr; }},
                          MissingCase{"CameraNode", [](Host& h) { h.SetCameraNodePresent(false); }},
                          MissingCase{"CameraNodeEntry",
                                      [](Host& h) { Game::Node::Children(h.CameraRoot())[0] = nullptr; }},
                          MissingCase{"CameraRoot", [](Host& h) { Game::Camera::Root(h.Camera()) = nullptr; }},
                          MissingCase{"ThirdPersonRoot", [](Host& h) { h.SetRootsPresent(false, true); }},
                          MissingCase{"FirstPersonRoot", [](Host& h) { h.SetRootsPresent(true, false); }},
                          MissingCase{"BothRoots", [](Host& h) { h.SetRootsPresent(false, false); }},
                          MissingCase{"MenuManager", [](Host& h) { h.SetMenuManagerPresent(false); }},
                          MissingCase{"Race", [](Host& h) { Game::Player::Race(h.Player()) = nullptr; }},
                          MissingCase{"RaceText", [](Host& h) { h.SetRace(nullptr); }},
                          MissingCase{"Object148", [](Host& h) { Game::Player::Object148(h.Player()) = nullptr; }},
                          MissingCase{"HeadNode",
                                      [](Host& h) {
                                          // Static because the host goes on using the tree in the
                                          // frames after this lambda returns. A plain local would
                                          // be gone by then. It is built once and shared by all
                                          // situations.
                                          static LorvaneModel::Skeleton headless = LorvaneModel::BuildHeadless();
                                          h.UseThirdPersonTree(headless);
                                      }}),
        [](const auto& info) { return std::string(info.param.name); });

    // The chair would move the first-person state off sub-state 2 if the frame were processed.
    // Both the state and the recorded id must keep the values of the last frame that had a camera.
    TEST_F(CameraControllerTest, WithoutACameraNothingIsUpdated)
    {
        Frames(2);
        host.SetCameraPresent(false);
        host.SitOnChair();
        Frames(2);
        EXPECT_EQ(State(0)->GetState(), 2);
        EXPECT_EQ(controller.m_CurrentCameraID, 0);
    }
}
