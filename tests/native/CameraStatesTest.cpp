// The camera states' sub-state machines, the settings they point at, their
// event ids and the view limits they apply, through frames on the model host.
#include "CameraTest.h"

#include "camera/CameraState.h"

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace
{
    using namespace CameraTesting;
    using LorvaneModel::Host;
    using CameraStatesTest = CameraTest;

    // Computes in double and rounds to float once, the same way the clamp must. That lets the
    // tests below compare limits with EXPECT_EQ instead of a tolerance; doing the sum in float
    // would miss by one float step at some angles.
    float Radians(double degrees) { return static_cast<float>(degrees * 3.14159265358979323846 / 180.0); }

    // ---- the limit clamp ------------------------------------------------------------

    struct ClampCase
    {
        float v;
        float degrees;
        float expected;
        // Set when the result must be -0.0f. The expected value alone cannot say so, because 0.0f
        // and -0.0f compare equal.
        bool negativeZero;
    };

    // Covers a value inside the range, one beyond each end, and one exactly on each end, which has
    // to come back unchanged. 2.0 rad by 90 degrees, for example, comes back as about 1.5708.
    TEST(CameraLimitClamp, ClampsToPlusMinusTheAngle)
    {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const ClampCase cases[] = {
            {0.5f, 90.0f, 0.5f, false},
            {2.0f, 90.0f, Radians(90.0), false},
            {-2.0f, 90.0f, -Radians(90.0), false},
            {Radians(90.0), 90.0f, Radians(90.0), false},
            {-Radians(90.0), 90.0f, -Radians(90.0), false},
            // NaN is not above -L.
            {nan, 45.0f, -Radians(45.0), false},
            // A clamp by 0 pins to 0 and leaves -0 (0 > -0 is false).
            {0.3f, 0.0f, 0.0f, true},
            {-0.3f, 0.0f, 0.0f, true},
            {0.0f, 0.0f, 0.0f, true},
        };
        for (const ClampCase& c : cases)
        {
            float v = c.v;
            Lorvane::LimitClamp(v, c.degrees);
            EXPECT_EQ(v, c.expected) << c.v << " by " << c.degrees;
            // EXPECT_EQ accepts either zero, so the sign is checked apart. For a zero result
            // negativeZero decides; for the others the sign of the expected value does, so -2.0f
            // by 90 must come back with the bit set.
            EXPECT_EQ(std::signbit(v), c.negativeZero || c.expected < 0) << c.v << " by " << c.degrees;
        }
    }

    TEST(CameraLimitClamp, TheLimitIsConvertedInDoublePrecision)
    {
        // Angles whose limit computed in float lands on another float than
        // the double-precision value rounded once.
        int differing = 0;
        // Whole degrees up to 359 are exact in float, so the step adds no rounding of its own and
        // a difference comes from the conversion alone.
        for (float degrees = 1.0f; degrees < 360.0f; degrees += 1.0f)
        {
            const float inDouble = static_cast<float>(static_cast<double>(degrees) * 3.14159265358979323846 / 180.0);
            const float inFloat = degrees * 3.14159265f / 180.0f;
            // Where both computations give the same float, the angle proves nothing about the
            // precision used, so it is passed over.
            if (inDouble == inFloat)
                continue;
            ++differing;
            // 10 rad lies beyond the largest limit tried (359 degrees is about 6.27 rad), so the
            // clamp has to return the limit itself.
            float v = 10.0f;
            Lorvane::LimitClamp(v, degrees);
            EXPECT_EQ(v, inDouble) << degrees;
        }
        // Without this check the test would pass with nothing compared if the two computations
        // agreed at each angle.
        EXPECT_GT(differing, 0) << "no angle tells the two computations apart";
    }

    // ---- horse -----------------------------------------------------------------------

    // Entered straight from id 1, 7 or before any id was seen, the horse state
    // starts in 2 with the settings of its last pointer update.
    TEST_F(CameraStatesTest, HorseEntryWithoutAPointerUpdate)
    {
        for (int previous : {1, 7})
        {
            // Only the model host starts afresh in each round. The controller and its horse state
            // are the same objects in both, so the second round begins with whatever the first one
            // left in them.
            host.Reset();
            Frames(2);
            host.MountHorse();
            Frames(1);
            host.RideHorse();
            // Riding with the weapon out leads to sub-state 5, whose field of view key differs
            // from the one set at construction. That makes a pointer left over from this ride
            // recognisable after the next entry.
            host.DrawWeapon();
            Frames(3);
            Systems::ICamera* horse = State(10);
            ASSERT_EQ(horse->GetState(), 5);
            // Addresses are compared, not values, here and in the tests below: two settings that
            // hold the same number in the settings file would otherwise hide a wrong key.
            ASSERT_EQ(Data(horse).m_pFOV, &config.fFOVHorseCombat);
            host.SetCameraId(9);
            Frames(1);
            // The extra frame at this id makes it the previous id when the horse camera comes
            // back, which is what the entry depends on. Going from 9 straight to 10 would test
            // another path.
            host.SetCameraId(previous);
            Frames(1);
            host.SetCameraId(10);
            Frame();
            EXPECT_EQ(horse->GetState(), 2) << previous;
            EXPECT_EQ(Data(horse).m_pFOV, &config.fFOVHorseCombat) << "not re-pointed";
            EXPECT_EQ(horse->GetEventID(), 9);
            EXPECT_EQ(controller.m_LastEventID, 9);
            // The entry itself ignores the drawn weapon; the frame after it moves from 2 to 4.
            Frame();
            EXPECT_EQ(horse->GetState(), 4) << "weapon out";
            EXPECT_EQ(Data(horse).m_pFOV, &config.fFOVHorseCombat);
            // Putting the weapon away leads back to 3, and here the pointer does move from the
            // combat key to the plain horse key.
            host.SheatheWeapon();
            Frames(3);
            EXPECT_EQ(horse->GetState(), 3);
            EXPECT_EQ(Data(horse).m_pFOV, &config.fFOVHorse);
        }
    }

    TEST_F(CameraStatesTest, HorseAsTheFirstIdSeen)
    {
        // No frame runs before this, unlike in the other horse tests, so the controller has no
        // earlier id to compare with.
        host.RideHorse();
        Frame();  // previous id -1
        EXPECT_EQ(State(10)->GetState(), 2);
        EXPECT_EQ(Data(State(10)).m_pFOV, &config.fFOVHorse) << "the construction keys";
        Frame();
        EXPECT_EQ(State(10)->GetState(), 3);
    }

    struct HorseLimitCase
    {
        const char* name;
        std::vector<void (Host::*)()> situations;  // three frames each, after mounting
        bool zoomedIn;
        // The horse sub-state expected when the limits are checked; it is asserted first, so a
        // failure there is not mistaken for a limit fault.
        int sub;
        // True when the clamp and both look limits must be written, false when all three values
        // must stay as the test left them.
        bool limited;
    };

    // Adds the case parameter to the shared fixture, so each case gets a new host, settings record
    // and controller.
    class CameraHorseLimitTest : public CameraTest, public ::testing::WithParamInterface<HorseLimitCase>
    {
    };

    // The limits apply only in the steady sub-states 3 and 5 and only zoomed in.
    TEST_P(CameraHorseLimitTest, MountedLimits)
    {
        const HorseLimitCase& c = GetParam();
        Frames(2);
        host.MountHorse();
        Frame();
        for (auto situation : c.situations)
        {
            (host.*situation)();
            Frames(3);
        }
        // Zooming out comes after the situations, so the zoomed-out cases reach their sub-state in
        // the same way as the zoomed-in ones and differ only in the zoom.
        if (!c.zoomedIn)
            host.SetZoomedIn(false);
        // These three values show whether a write took place. 3.0 rad is about 172 degrees, so the
        // limited cases need fMountedRestrictAngle below that; -1 marks a look limit nobody has
        // written.
        Game::CameraState::FreeLookD4(host.CurrentState()) = 3.0f;
        host.MountedMaxLookingUp() = -1.0f;
        host.MountedMaxLookingDown() = -1.0f;
        Frame();
        ASSERT_EQ(State(10)->GetState(), c.sub);
        const float d4 = Game::CameraState::FreeLookD4(host.CurrentState());
        if (c.limited)
        {
            EXPECT_EQ(d4, Radians(config.fMountedRestrictAngle));
            EXPECT_EQ(host.MountedMaxLookingUp(), config.fMountedMaxLookingUp);
            EXPECT_EQ(host.MountedMaxLookingDown(), config.fMountedMaxLookingDown);
        }
        else
        {
            EXPECT_EQ(d4, 3.0f);
            EXPECT_EQ(host.MountedMaxLookingUp(), -1.0f);
            EXPECT_EQ(host.MountedMaxLookingDown(), -1.0f);
        }
    }

    // Riding and Combat each come in a zoomed-in and a zoomed-out form that end in the same
    // sub-state, which ties the difference to the zoom alone. Mounting and Dismounting stay zoomed
    // in, so there the sub-state alone, 1 or 6, keeps the limits off.
    INSTANTIATE_TEST_SUITE_P(
        SubStates, CameraHorseLimitTest,
        ::testing::Values(HorseLimitCase{"Mounting", {}, true, 1, false},
                          HorseLimitCase{"Riding", {&Host::RideHorse}, true, 3, true},
                          HorseLimitCase{"RidingZoomedOut", {&Host::RideHorse}, false, 3, false},
                          HorseLimitCase{"Combat", {&Host::DrawOnHorseback}, true, 5, true},
                          HorseLimitCase{"CombatZoomedOut", {&Host::DrawOnHorseback}, false, 5, false},
                          HorseLimitCase{"Dismounting", {&Host::RideHorse, &Host::DismountHorse}, true, 6, false}),
        [](const auto& info) { return std::string(info.param.name); });

    TEST_F(CameraStatesTest, ClampByZeroPinsTheFreeLookToNegativeZero)
    {
        // With a limit of 0, the 0.7 set below is first cut to 0; then 0 > -0 is false, so the
        // lower bound -0 is stored.
        config.fMountedRestrictAngle = 0.0f;
        Frames(2);
        host.MountHorse();
        Frame();
        host.RideHorse();
        Frames(2);
        // Written only once sub-state 3 is reached: the step into 2 copies the look angle into
        // this same field and would overwrite it.
        Game::CameraState::FreeLookD4(host.CurrentState()) = 0.7f;
        Frame();
        ASSERT_EQ(State(10)->GetState(), 3);
        const float d4 = Game::CameraState::FreeLookD4(host.CurrentState());
        EXPECT_EQ(d4, 0.0f);
        EXPECT_TRUE(std::signbit(d4));
    }

    TEST_F(CameraStatesTest, MountingCopiesTheLookAngleIntoTheFreeLook)
    {
        Frames(2);
        host.MountHorse();
        Frame();
        // Set between mounting and riding, because the copy happens in the frame that goes from 1
        // to 2. Sub-state 2 applies no limit, so the value must arrive unchanged.
        host.SetLookAngle(0.25f);
        host.RideHorse();
        Frame();
        EXPECT_EQ(State(10)->GetState(), 2);
        EXPECT_EQ(Game::CameraState::FreeLookD4(host.CurrentState()), 0.25f);
    }

    // ---- dragon ----------------------------------------------------------------------

    TEST_F(CameraStatesTest, DragonFlightAndLanding)
    {
        Frames(2);
        host.MountDragon();
        Frame();
        host.SetLookAngle(-0.5f);
        host.FlyDragon();
        Frame();
        Systems::ICamera* dragon = State(12);
        EXPECT_EQ(dragon->GetState(), 2);
        EXPECT_EQ(Game::CameraState::FreeLookD4(host.CurrentState()), -0.5f);
        EXPECT_EQ(dragon->GetEventID(), 12);
        EXPECT_EQ(Data(dragon).m_pFOV, &config.fFOVDragonTransition);
        // One more frame ends the take-off: the event id goes from 12 to 10, the settings pointer
        // moves, and the two flying look limits are written into the game's values.
        Frame();
        EXPECT_EQ(dragon->GetState(), 3);
        EXPECT_EQ(dragon->GetEventID(), 10);
        EXPECT_EQ(Data(dragon).m_pFOV, &config.fFOVDragon);
        EXPECT_EQ(host.FlyingMaxLookingUp(), config.fFlyingMaxLookingUp);
        EXPECT_EQ(host.FlyingMaxLookingDown(), config.fFlyingMaxLookingDown);
        host.DismountDragon();
        Frame();
        EXPECT_EQ(dragon->GetState(), 4);
        EXPECT_EQ(Data(dragon).m_pFOV, &config.fFOVDragonTransition);
    }

    // The counterpart of DragonFlightAndLanding: there MountDragon comes first and the flight
    // reaches 2, here it is left out and the state must stay at 0. The second frame would show an
    // entry that came one frame late.
    TEST_F(CameraStatesTest, DragonWithoutAMountTransitionStaysIdle)
    {
        Frames(2);
        host.FlyDragon();  // straight from id 0 with S = 3
        Frames(2);
        EXPECT_EQ(State(12)->GetState(), 0);
    }

    // ---- ragdoll -----------------------------------------------------------------------

    TEST_F(CameraStatesTest, RagdollTurningIntoDeathKeepsTheRagdollKeys)
    {
        Frames(2);
        host.Ragdoll();
        Frame();
        Systems::ICamera* ragdoll = State(11);
        ASSERT_EQ(ragdoll->GetState(), 1);
        EXPECT_EQ(ragdoll->GetEventID(), 4);
        host.Die();
        Frame();
        EXPECT_EQ(ragdoll->GetState(), 1);
        EXPECT_EQ(Data(ragdoll).m_pFOV, &config.fFOVRagdoll);
        EXPECT_EQ(Data(ragdoll).m_pEventFlag, &config.bEventRagdoll);
        EXPECT_EQ(ragdoll->GetEventID(), 5);
        EXPECT_EQ(host.Calls().isDeadAskedFalse, 0u);
    }

    // The same death without a ragdoll before it enters sub-state 2 and takes the death keys, so
    // the keys depend on where the state came from, while event id 5 is the same in both.
    TEST_F(CameraStatesTest, DeathFromIdleTakesTheDeathKeys)
    {
        Frames(2);
        host.Die();
        Frame();
        Systems::ICamera* ragdoll = State(11);
        EXPECT_EQ(ragdoll->GetState(), 2);
        EXPECT_EQ(Data(ragdoll).m_pFOV, &config.fFOVDeath);
        EXPECT_EQ(Data(ragdoll).m_pNearDistance, &config.fNearDistanceDeath);
        EXPECT_EQ(controller.m_LastEventID, 5);
    }

    // ---- transition --------------------------------------------------------------------

    struct TransitionCase
    {
        const char* name;
        // The settings are passed along with the host so that a case can also switch off an event
        // key.
        std::function<void(Host&, ConfigSystem&)> before;  // the situation the previous id leaves
        int sub;
        int eventId;
        // A pointer to member, because the table is built before a fixture and its settings exist;
        // the test applies it to its own config.
        float ConfigSystem::*fov;
    };

    class CameraTransitionTest : public CameraTest, public ::testing::WithParamInterface<TransitionCase>
    {
    };

    TEST_P(CameraTransitionTest, SubStateFromTheSituation)
    {
        const TransitionCase& c = GetParam();
        Frames(1);
        c.before(host, config);
        // Lets the controller see the situation under the previous id. The camera changes to id 6
        // only afterwards, so the sub-state is chosen from what that id left behind.
        Frames(1);
        host.SetCameraId(6);
        Frame();
        Systems::ICamera* transition = State(6);
        EXPECT_EQ(transition->GetState(), c.sub);
        EXPECT_EQ(transition->GetEventID(), c.eventId);
        EXPECT_EQ(controller.m_LastEventID, c.eventId);
        EXPECT_EQ(Data(transition).m_pFOV, &(config.*c.fov));
        // A second frame at id 6 must not choose again or move on to another sub-state.
        Frame();
        EXPECT_EQ(transition->GetState(), c.sub) << "entered once";
    }

    // Sub-state 1 with event 17 and the scripted field of view is the fallback: the plain
    // first-person case, third person without crafting, and the cases with their event switched
    // off all end there.
    INSTANTIATE_TEST_SUITE_P(
        Previous, CameraTransitionTest,
        ::testing::Values(
            TransitionCase{"Transform", [](Host& h, ConfigSystem&) { h.SetStatus(false, true); }, 2, 15,
                           &ConfigSystem::fFOVScripted},
            TransitionCase{"TransformOff",
                           [](Host& h, ConfigSystem& c) {
                               // The same status as in Transform; only the switch differs, and it
                               // turns 2 with event 15 into the fallback.
                               h.SetStatus(false, true);
                               c.bEventTransform = false;
                           },
                           1, 17, &ConfigSystem::fFOVScripted},
            TransitionCase{"KillMove",
                           [](Host& h, ConfigSystem&) {
                               // This status alone would give sub-state 2, as in Transform. Flag
                               // bit 14 on top gives 3, so the case also fixes which of the two
                               // wins.
                               h.SetStatus(false, true);
                               h.SetActorFlag(Game::Player::kFlagBit14, true);
                           },
                           3, 3, &ConfigSystem::fFOVKillmove},
            TransitionCase{"Furniture", [](Host& h, ConfigSystem&) { h.EnterFurniture(); }, 5, 1,
                           &ConfigSystem::fFOVFurniture},
            TransitionCase{"Crafting",
                           [](Host& h, ConfigSystem&) {
                               h.ThirdPerson();
                               // The one difference from ThirdPersonNotCrafting: with this byte at
                               // 0 the change counts as crafting, without it the fallback applies.
                               Game::CameraState::Byte28(h.CameraState(9)) = 0;
                           },
                           6, 2, &ConfigSystem::fFOVCrafting},
            TransitionCase{"ThirdPersonNotCrafting", [](Host& h, ConfigSystem&) { h.ThirdPerson(); }, 1, 17,
                           &ConfigSystem::fFOVScripted},
            TransitionCase{"Ragdoll", [](Host& h, ConfigSystem&) { h.Ragdoll(); }, 7, 4, &ConfigSystem::fFOVRagdoll},
            TransitionCase{"Horse", [](Host& h, ConfigSystem&) { h.RideHorse(); }, 8, 9,
                           &ConfigSystem::fFOVHorseTransition},
            TransitionCase{"HorseOff",
                           [](Host& h, ConfigSystem& c) {
                               // The previous id is still the horse camera here, so the id alone
                               // is not enough to get sub-state 8; the event switch must be on
                               // too.
                               h.RideHorse();
                               c.bEventHorse = false;
                           },
                           1, 17, &ConfigSystem::fFOVScripted},
            TransitionCase{"Dragon", [](Host& h, ConfigSystem&) { h.SetCameraId(12); }, 9, 12,
                           &ConfigSystem::fFOVDragonTransition},
            TransitionCase{"Cannibal",
                           [](Host& h, ConfigSystem&) { Game::Player::ByteBDB(h.Player()) = 1; }, 4, 6,
                           &ConfigSystem::fFOVCannibal},
            TransitionCase{"FirstPersonPlain", [](Host&, ConfigSystem&) {}, 1, 17, &ConfigSystem::fFOVScripted}),
        [](const auto& info) { return std::string(info.param.name); });

    TEST_F(CameraStatesTest, TransformationZeroesTheBodyRootWord)
    {
        Frames(1);
        // A nonzero start value, so that the zero checked below must have been written during the
        // frame.
        Game::Node::Word100(host.ThirdPersonRoot()) = 0xABCD;
        host.BeginTransformation();
        Frame();
        EXPECT_EQ(State(6)->GetState(), 2);
        EXPECT_EQ(Game::Node::Word100(host.ThirdPersonRoot()), 0u);
    }

    // ---- furniture -------------------------------------------------------------------

    TEST_F(CameraStatesTest, FurnitureSitAndStandUp)
    {
        Frames(1);
        host.EnterFurniture();
        Frame();
        Systems::ICamera* furniture = State(5);
        EXPECT_EQ(furniture->GetState(), 2);
        host.SitOnChair();
        Frame();
        EXPECT_EQ(furniture->GetState(), 3) << "left id 5 seated";
        Frame();
        EXPECT_EQ(furniture->GetState(), 3) << "still seated";
        // Standing up moves the state on to 4 instead of dropping it to 0, and the controller
        // reports event 1.
        host.StandUpFromFurniture();
        Frame();
        EXPECT_EQ(furniture->GetState(), 4);
        EXPECT_EQ(controller.m_LastEventID, 1);
    }

    // Going from id 5 to id 6 sets the furniture state back to 0, even with the sit value at 3.
    // Leaving by way of SitOnChair, as in the test above, keeps it at 3.
    TEST_F(CameraStatesTest, FurnitureLeftThroughTheTransitionCameraEnds)
    {
        Frames(1);
        host.EnterFurniture();
        Frame();
        host.SetSitSleep(3);
        host.SetCameraId(6);
        Frame();
        EXPECT_EQ(State(5)->GetState(), 0);
    }

    TEST_F(CameraStatesTest, FurnitureStandingUpFromSleepSetsControlBit1)
    {
        Frames(1);
        host.EnterFurniture();
        Frame();
        host.SitOnChair();
        Frame();
        ASSERT_EQ(State(5)->GetState(), 3);
        // Cleared beforehand, so the bit found set at the end must come from the frame that stands
        // the player up.
        host.SetControlBits(Game::Controls::kBit1, false);
        // The camera had left id 5 when the player sat down. It goes back there together with the
        // new sit value, and that frame takes the state from 3 to 4.
        host.SetCameraId(5);
        host.SetSitSleep(8);
        Frame();
        EXPECT_EQ(State(5)->GetState(), 4);
        EXPECT_NE(Game::Controls::Flags(host.Controls()) & Game::Controls::kBit1, 0u);
    }

    // ---- third person ----------------------------------------------------------------

    TEST_F(CameraStatesTest, VampireLordWithFlag14TakesTheKillMoveKeys)
    {
        host.BecomeVampireLord();
        host.SetActorFlag(Game::Player::kFlagBit14, true);
        Frames(2);
        Systems::ICamera* third = State(9);
        EXPECT_EQ(third->GetState(), 11);
        EXPECT_EQ(Data(third).m_pFOV, &config.fFOVKillmove);
        EXPECT_EQ(Data(third).m_pEventFlag, &config.bEventKillmove);
        EXPECT_EQ(third->GetEventID(), 3);
        host.SetActorFlag(Game::Player::kFlagBit14, false);
        Frame();
        EXPECT_EQ(third->GetState(), 0) << "the kill move ended";
    }

    TEST_F(CameraStatesTest, VampireLordResetsWhenFlag14Appears)
    {
        host.BecomeVampireLord();
        Frames(2);
        ASSERT_EQ(State(9)->GetState(), 17);
        EXPECT_EQ(Data(State(9)).m_pFOV, &config.fFOVVampireLord);
        // The flag comes up while 17 is already running. The state does not switch straight to the
        // kill-move sub-state 11 but first falls back to 0.
        host.SetActorFlag(Game::Player::kFlagBit14, true);
        Frame();
        EXPECT_EQ(State(9)->GetState(), 0);
    }

    struct BeastCase
    {
        void (Host::*become)();
        int sub;
        // The setting that limits this form, given as a member pointer and read from the fixture's
        // config in the loop.
        float ConfigSystem::*angle;
        bool pitchToo;
    };

    TEST_F(CameraStatesTest, BeastAndScriptedLimitsAndTheirExits)
    {
        const BeastCase cases[] = {
            {&Host::BecomeWerewolf, 19, &ConfigSystem::fWerewolfRestrictAngle, false},
            {&Host::BecomeVampireLord, 17, &ConfigSystem::fVampireLordRestrictAngle, false},
            {&Host::BecomeLich, 21, &ConfigSystem::fNecroLichRestrictAngle, false},
        };
        // Three different angles, so a form that used another form's key would fail. All lie well
        // below the 3 rad used as input: 30 degrees is about 0.524 rad, 50 about 0.873.
        config.fWerewolfRestrictAngle = 30.0f;
        config.fVampireLordRestrictAngle = 40.0f;
        config.fNecroLichRestrictAngle = 50.0f;
        for (const BeastCase& c : cases)
        {
            host.BecomeHuman();
            host.Reset();
            Frames(1);
            (host.*c.become)();
            Frames(2);
            ASSERT_EQ(State(9)->GetState(), c.sub);
            // Both angles go far out of range, but only the first may be clamped: the werewolf
            // case gives about -0.524 for it and leaves 3.0 in the second.
            Game::CameraState::FreeLookD4(host.CurrentState()) = -3.0f;
            Game::CameraState::FreeLookD8(host.CurrentState()) = 3.0f;
            Frame();
            EXPECT_EQ(Game::CameraState::FreeLookD4(host.CurrentState()), -Radians(config.*c.angle)) << c.sub;
            EXPECT_EQ(Game::CameraState::FreeLookD8(host.CurrentState()), 3.0f) << c.sub;
            host.SetStatus(false, false);  // 4D cleared: the form ends
            Frame();
            EXPECT_EQ(State(9)->GetState(), 0) << c.sub;
        }
    }

    // Unlike the beast forms, a scripted scene limits both angles. The inputs have opposite signs,
    // so one check uses the upper bound and the other the lower.
    TEST_F(CameraStatesTest, ScriptedSceneClampsAngleAndPitchUntilItEnds)
    {
        host.ScriptedScene();
        host.SetCameraId(9);
        Frames(2);
        ASSERT_EQ(State(9)->GetState(), 13);
        Game::CameraState::FreeLookD4(host.CurrentState()) = 3.0f;
        Game::CameraState::FreeLookD8(host.CurrentState()) = -3.0f;
        Frame();
        EXPECT_EQ(Game::CameraState::FreeLookD4(host.CurrentState()), Radians(config.fScriptedRestrictAngle));
        EXPECT_EQ(Game::CameraState::FreeLookD8(host.CurrentState()), -Radians(config.fScriptedRestrictPitch));
        // The end of the scene shows one frame later as sub-state 0.
        host.EndScriptedScene();
        Frame();
        EXPECT_EQ(State(9)->GetState(), 0);
    }

    TEST_F(CameraStatesTest, CraftingEndsWhenTheStateByteComesBack)
    {
        host.Craft();
        Frames(2);
        ASSERT_EQ(State(9)->GetState(), 8);
        host.StopCrafting();
        Frame();
        EXPECT_EQ(State(9)->GetState(), 0);
    }

    // The first frame enters 5 with the third-person keys and the second moves on to 6, after
    // which control bit 1 must be set. It is cleared beforehand to make that visible.
    TEST_F(CameraStatesTest, SleepingInThirdPersonSetsControlBit1)
    {
        host.ThirdPerson();
        host.Sleep();
        host.SetControlBits(Game::Controls::kBit1, false);
        Frame();
        EXPECT_EQ(State(9)->GetState(), 5);
        EXPECT_EQ(Data(State(9)).m_pFOV, &config.fFOVThirdPerson);
        Frame();
        EXPECT_EQ(State(9)->GetState(), 6);
        EXPECT_NE(Game::Controls::Flags(host.Controls()) & Game::Controls::kBit1, 0u);
    }

    TEST_F(CameraStatesTest, NoControlsSubStateSetsControlBit5)
    {
        host.ThirdPerson();
        // With this byte at 0 the state goes through 14 to 15 and sets bit 5. It stays on that
        // path until the byte is nonzero again, which returns it to 0.
        Game::Object148::Byte1C0(host.Object148()) = 0;
        host.SetControlBits(Game::Controls::kBit5, false);
        Frame();
        EXPECT_EQ(State(9)->GetState(), 14);
        Frame();
        EXPECT_EQ(State(9)->GetState(), 15);
        EXPECT_NE(Game::Controls::Flags(host.Controls()) & Game::Controls::kBit5, 0u);
        Game::Object148::Byte1C0(host.Object148()) = 1;
        Frame();
        EXPECT_EQ(State(9)->GetState(), 0);
    }

    // Sheathing does not lead straight from 4 to the undrawn sub-state: one frame falls back to 0,
    // and the frames after it settle on 2.
    TEST_F(CameraStatesTest, ThirdPersonDrawnWeaponFallsBackWhenSheathed)
    {
        host.ThirdPerson();
        host.DrawWeapon();
        Frames(2);
        EXPECT_EQ(State(9)->GetState(), 4);
        host.SheatheWeapon();
        Frame();
        EXPECT_EQ(State(9)->GetState(), 0);
        Frames(2);
        EXPECT_EQ(State(9)->GetState(), 2);
    }

    // ---- first person ----------------------------------------------------------------

    TEST_F(CameraStatesTest, SeatedLimits)
    {
        host.SitOnChair();
        Frames(2);
        ASSERT_EQ(State(0)->GetState(), 6);
        // -4 rad is about -229 degrees, beyond the seat's turning limit, and the look angle of -2
        // rad below is about -115. Both must be pulled back to the negative limit.
        Game::CameraState::Angle68(host.CurrentState()) = -4.0f;
        host.SetLookAngle(-2.0f);
        // Looking up is limited by clamping the player's angle. For looking down the test checks
        // that the configured limit is written into the game's own value, so that starts from 0.
        host.SittingMaxLookingDown() = 0.0f;
        Frame();
        EXPECT_EQ(Game::CameraState::Angle68(host.CurrentState()), -Radians(config.fSittingRestrictAngle));
        EXPECT_EQ(Game::Player::LookAngle(host.Player()), -Radians(config.fSittingMaxLookingUp));
        EXPECT_EQ(host.SittingMaxLookingDown(), config.fSittingMaxLookingDown);
        // About -5.7 degrees, inside the upward limit, so the clamp must leave it exactly as it
        // is.
        host.SetLookAngle(-0.1f);
        Frame();
        EXPECT_EQ(Game::Player::LookAngle(host.Player()), -0.1f) << "above the limit: left alone";
    }

    TEST_F(CameraStatesTest, SeatEndsWhenAControlBitDrops)
    {
        host.SitOnChair();
        Frames(2);
        // Dropping bit 0 alone is enough to take the ordinary seat from 6 to 0. The scripted seat
        // below behaves differently when its bits drop.
        host.SetControlBits(Game::Controls::kBit0, false);
        Frame();
        EXPECT_EQ(State(0)->GetState(), 0);
    }

    TEST_F(CameraStatesTest, ScriptedSeatGoesTo15WhenBothControlBitsDrop)
    {
        host.SitInScriptedScene();
        // Hides the body first, so that the flag found cleared after two frames shows that the
        // step from 13 to 14 did it.
        Game::Node::Flags(host.ThirdPersonRoot()) |= Game::Node::kNotDrawn;
        Frames(2);
        ASSERT_EQ(State(0)->GetState(), 14);
        EXPECT_EQ(Game::Node::Flags(host.ThirdPersonRoot()) & Game::Node::kNotDrawn, 0u) << "13 -> 14 shows the body";
        // Clears all control bits at once. The scripted seat goes on to 15 instead of ending, and
        // the repeated frame shows that it stays there while they are clear.
        host.SetControls(0);
        Frame();
        EXPECT_EQ(State(0)->GetState(), 15);
        Frame();
        EXPECT_EQ(State(0)->GetState(), 15);
        // One of the two bits is enough to end 15; bit 0 is still clear here.
        host.SetControlBits(Game::Controls::kBit1, true);
        Frame();
        EXPECT_EQ(State(0)->GetState(), 0) << "15 ends when a control bit is back";
    }

    // First person treats sleep the other way round from third person: after going through 16 to
    // 17, bit 1 must be clear, whereas there it must be set.
    TEST_F(CameraStatesTest, SleepingInFirstPersonClearsControlBit1)
    {
        host.Sleep();
        Frame();
        EXPECT_EQ(State(0)->GetState(), 16);
        Frame();
        EXPECT_EQ(State(0)->GetState(), 17);
        EXPECT_EQ(Game::Controls::Flags(host.Controls()) & Game::Controls::kBit1, 0u);
    }

    TEST_F(CameraStatesTest, FirstPersonSeatRecheckLeavesTheStandingSubState)
    {
        Frames(2);
        ASSERT_EQ(State(0)->GetState(), 2);
        // The change takes two frames: the first only leaves 2 for 0, and the second chooses 7
        // from there.
        host.SetStatus(true, false);  // 4C set: a more specific sub-state applies
        Frame();
        EXPECT_EQ(State(0)->GetState(), 0);
        Frame();
        EXPECT_EQ(State(0)->GetState(), 7);
    }
}
