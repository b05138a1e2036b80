// View adjustments: the near distance and both fields of view written each
// frame, when they are left alone, and the gamepad threshold.
#include "CameraTest.h"

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace
{
    using namespace CameraTesting;
    using LorvaneModel::Host;

    constexpr float kUntouched = -123.0f;  // written into the camera before the frame

    using Setup = std::function<void(Host&)>;

    struct ViewCase
    {
        const char* name;
        std::function<void(Host&, ConfigSystem&)> setup;
        float ConfigSystem::*nearKey;  // null: the game's near distance
        float ConfigSystem::*fovKey;   // null: the game's field of view
        bool worldWritten;
        bool handsWritten;
    };

    void PrintTo(const ViewCase& c, std::ostream* os) { *os << c.name; }

    // Settings that tell every key apart.
    void DistinctSettings(ConfigSystem& c)
    {
        float fov = 60.0f;
        float nearDistance = 3.0f;
        for (float* key : {&c.fFOVFirstPerson, &c.fFOVFurniture, &c.fFOVCrafting, &c.fFOVKillmove, &c.fFOVRagdoll,
                           &c.fFOVDeath, &c.fFOVHorse, &c.fFOVHorseCombat, &c.fFOVHorseTransition, &c.fFOVDragon,
                           &c.fFOVDragonTransition, &c.fFOVVampireLord, &c.fFOVWerewolf, &c.fFOVScripted})
            *key = fov++;
        for (float* key : {&c.fNearDistanceFirstPerson, &c.fNearDistanceSitting, &c.fNearDistanceFurniture,
                           &c.fNearDistanceCrafting, &c.fNearDistanceKillmove, &c.fNearDistanceRagdoll,
                           &c.fNearDistanceDeath, &c.fNearDistanceHorse, &c.fNearDistanceHorseTransition,
                           &c.fNearDistanceDragon, &c.fNearDistanceDragonTransition, &c.fNearDistanceWerewolf,
                           &c.fNearDistanceScripted})
            *key = nearDistance++;
        c.fFOVFirstPersonHands = 81.0f;
        // At the model's zoomed-in distance (+0x74 = 0) the first-person near
        // distance applies.
        c.fNearDistancePitchThreshold = 0.5f;
    }

    const std::vector<ViewCase> kViewCases = {
        {"FirstPerson", [](Host&, ConfigSystem&) {}, &ConfigSystem::fNearDistanceFirstPerson,
         &ConfigSystem::fFOVFirstPerson, true, true},
        // Below the pitch threshold the game's near distance stays.
        {"FirstPersonPitchThreshold", [](Host&, ConfigSystem& c) { c.fNearDistancePitchThreshold = -0.5f; },
         nullptr, &ConfigSystem::fFOVFirstPerson, true, true},
        {"FirstPersonSeated", [](Host& h, ConfigSystem&) { h.SitOnChair(); }, &ConfigSystem::fNearDistanceSitting,
         &ConfigSystem::fFOVFirstPerson, true, true},
        {"OverridesOff",
         [](Host&, ConfigSystem& c) {
             c.bEnableFOVOverride = false;
             c.bEnableNearDistanceOverride = false;
         },
         nullptr, nullptr, true, true},
        // The situation's event switch off: the game's defaults.
        {"EventOff", [](Host&, ConfigSystem& c) { c.bEventFirstPerson = false; }, nullptr, nullptr, true, true},
        // In a dialogue the world field of view is not written.
        {"Dialogue", [](Host& h, ConfigSystem&) { h.OpenDialogue(); }, &ConfigSystem::fNearDistanceFirstPerson,
         &ConfigSystem::fFOVFirstPerson, false, true},
        {"Riding",
         [](Host& h, ConfigSystem&) {
             h.MountHorse();
             h.RideHorse();
         },
         &ConfigSystem::fNearDistanceHorse, &ConfigSystem::fFOVHorse, true, false},
        {"Crafting", [](Host& h, ConfigSystem&) { h.Craft(); }, &ConfigSystem::fNearDistanceCrafting,
         &ConfigSystem::fFOVCrafting, true, false},
        // At id 9 Refresh clears first person before the view step and only the
        // zoom step after it sets it again: the view step goes by the last
        // frame's flag, so a zoomed-in beast form gets its own keys.
        {"Werewolf", [](Host& h, ConfigSystem&) { h.BecomeWerewolf(); }, &ConfigSystem::fNearDistanceWerewolf,
         &ConfigSystem::fFOVWerewolf, true, false},
        {"VampireLord", [](Host& h, ConfigSystem&) { h.BecomeVampireLord(); }, &ConfigSystem::fNearDistanceVampireLord,
         &ConfigSystem::fFOVVampireLord, true, false},
        // Actor flag 14 keeps first person on at id 9: the kill-move keys apply.
        {"VampireLordKillMove",
         [](Host& h, ConfigSystem&) {
             h.BecomeVampireLord();
             h.SetActorFlag(Game::Player::kFlagBit14, true);
         },
         &ConfigSystem::fNearDistanceKillmove, &ConfigSystem::fFOVKillmove, true, false},
        // Third person zoomed out: first person is off, the defaults apply.
        {"ThirdPerson", [](Host& h, ConfigSystem&) { h.ThirdPerson(true); }, nullptr, nullptr, true, false},
    };

    class CameraViewTest : public CameraTest, public ::testing::WithParamInterface<ViewCase>
    {
    };

    TEST_P(CameraViewTest, NearDistanceAndFieldsOfView)
    {
        const ViewCase& c = GetParam();
        DistinctSettings(config);
        host.DefaultFOV() = 71.0f;
        host.NearDistance() = 13.0f;
        c.setup(host, config);
        Frames(3);
        host.CameraNodeNearDistance() = kUntouched;
        Game::Camera::WorldFOV(host.Camera()) = kUntouched;
        Game::Camera::FirstPersonFOV(host.Camera()) = kUntouched;
        Frame();
        const float nearDistance = c.nearKey ? config.*c.nearKey : 13.0f;
        const float fov = c.fovKey ? config.*c.fovKey : 71.0f;
        EXPECT_EQ(host.CameraNodeNearDistance(), nearDistance);
        EXPECT_EQ(Game::Camera::WorldFOV(host.Camera()), c.worldWritten ? fov : kUntouched);
        EXPECT_EQ(Game::Camera::FirstPersonFOV(host.Camera()), c.handsWritten ? 81.0f : kUntouched);
    }

    INSTANTIATE_TEST_SUITE_P(Situations, CameraViewTest, ::testing::ValuesIn(kViewCases),
                             [](const auto& info) { return std::string(info.param.name); });

    using CameraViewEdgeTest = CameraTest;

    // First-person sub-state 15: 2.0 whatever the settings say, while the override applies.
    TEST_F(CameraViewEdgeTest, SubState15NearDistance)
    {
        host.SitInScriptedScene();
        Frames(2);
        host.SetControls(0);
        Frame();
        ASSERT_EQ(ActiveSub(), 15);
        host.CameraNodeNearDistance() = kUntouched;
        Frame();
        EXPECT_EQ(host.CameraNodeNearDistance(), 2.0f);
        config.bEnableNearDistanceOverride = false;
        Frame();
        EXPECT_EQ(host.CameraNodeNearDistance(), host.NearDistance());
    }

    TEST_F(CameraViewEdgeTest, CameraId3LeavesTheWorldFieldOfViewAlone)
    {
        Frames(3);
        host.SetCameraId(3);
        Game::Camera::WorldFOV(host.Camera()) = kUntouched;
        Frame();
        EXPECT_EQ(Game::Camera::WorldFOV(host.Camera()), kUntouched);
    }

    TEST_F(CameraViewEdgeTest, HandsFollowTheSettingWithTheOverrideOff)
    {
        config.bEnableFOVOverride = false;
        config.fFOVFirstPersonHands = 66.0f;
        Frame();
        EXPECT_EQ(Game::Camera::FirstPersonFOV(host.Camera()), 66.0f);
    }

    // An unordered pair counts as equal: nothing is written.
    TEST_F(CameraViewEdgeTest, NaNOnEitherSideWritesNothing)
    {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        Frames(2);
        Game::Camera::WorldFOV(host.Camera()) = nan;
        host.CameraNodeNearDistance() = nan;
        Frame();
        EXPECT_TRUE(std::isnan(Game::Camera::WorldFOV(host.Camera())));
        EXPECT_TRUE(std::isnan(host.CameraNodeNearDistance()));

        Game::Camera::WorldFOV(host.Camera()) = 50.0f;
        config.fFOVFirstPerson = nan;
        config.fFOVFirstPersonHands = nan;
        Game::Camera::FirstPersonFOV(host.Camera()) = 40.0f;
        Frame();
        EXPECT_EQ(Game::Camera::WorldFOV(host.Camera()), 50.0f);
        EXPECT_EQ(Game::Camera::FirstPersonFOV(host.Camera()), 40.0f);
    }

    TEST_F(CameraViewEdgeTest, ValuesAreWrittenOnlyWhenTheyDiffer)
    {
        Frames(2);
        host.ResetRecords();
        Frame();  // the camera holds the values already: no menu query for the world FOV
        EXPECT_EQ(host.Calls().isMenuOpen, 1u) << "only the map test";
        Game::Camera::WorldFOV(host.Camera()) = 1.0f;
        host.ResetRecords();
        Frame();
        EXPECT_EQ(host.Calls().isMenuOpen, 2u) << "the map and the dialogue test";
        EXPECT_EQ(host.Calls().isMenuOpenFaults, 0u);
    }

    TEST_F(CameraViewEdgeTest, NoCameraNodeSkipsTheNearDistanceOnly)
    {
        Frames(2);
        host.SetCameraNodePresent(false);
        host.CameraNodeNearDistance() = kUntouched;
        Game::Camera::WorldFOV(host.Camera()) = kUntouched;
        Frame();
        EXPECT_EQ(host.CameraNodeNearDistance(), kUntouched);
        EXPECT_EQ(Game::Camera::WorldFOV(host.Camera()), config.fFOVFirstPerson);
    }

    TEST_F(CameraViewEdgeTest, DefaultsComeBackWhenTheSituationEnds)
    {
        host.MountHorse();
        host.RideHorse();
        Frames(3);
        ASSERT_EQ(Game::Camera::WorldFOV(host.Camera()), config.fFOVHorse);
        const float up = host.MountedMaxLookingUp();
        host.ThirdPerson(true);
        Frames(2);
        EXPECT_EQ(Game::Camera::WorldFOV(host.Camera()), host.DefaultFOV());
        EXPECT_EQ(host.CameraNodeNearDistance(), host.NearDistance());
        EXPECT_EQ(host.MountedMaxLookingUp(), up) << "the limits written stay";
    }

    // At id 9 Refresh clears first person every frame and only the flag step
    // sets it again. The frames with the map open stop before that step, so
    // they must not count as "the previous frame" of the view step: closing
    // the map keeps the situation's keys, with no frame at the game's
    // defaults (shipped settings: world FOV 95 / near 10 against 75 / 15).
    struct MapCase
    {
        const char* name;
        Setup setup;
        float ConfigSystem::*fovKey;
        float ConfigSystem::*nearKey;
    };

    void PrintTo(const MapCase& c, std::ostream* os) { *os << c.name; }

    class CameraViewMapTest : public CameraTest, public ::testing::WithParamInterface<MapCase>
    {
    };

    TEST_P(CameraViewMapTest, ClosingTheMapKeepsTheFieldOfView)
    {
        const MapCase& c = GetParam();
        c.setup(host);
        Frames(3);
        const float fov = config.*c.fovKey;
        const float nearDistance = config.*c.nearKey;
        ASSERT_NE(fov, host.DefaultFOV());
        ASSERT_NE(nearDistance, host.NearDistance());
        ASSERT_EQ(Game::Camera::WorldFOV(host.Camera()), fov);
        ASSERT_EQ(host.CameraNodeNearDistance(), nearDistance);

        host.OpenMap();
        Frames(2);
        host.CloseAllMenus();
        for (int frame = 1; frame <= 3; ++frame)
        {
            Frame();
            EXPECT_EQ(Game::Camera::WorldFOV(host.Camera()), fov) << "frame " << frame << " after the map";
            EXPECT_EQ(host.CameraNodeNearDistance(), nearDistance) << "frame " << frame << " after the map";
        }
    }

    INSTANTIATE_TEST_SUITE_P(
        Situations, CameraViewMapTest,
        ::testing::Values(MapCase{"Werewolf", [](Host& h) { h.BecomeWerewolf(); }, &ConfigSystem::fFOVWerewolf,
                                  &ConfigSystem::fNearDistanceWerewolf},
                          MapCase{"VampireLord", [](Host& h) { h.BecomeVampireLord(); },
                                  &ConfigSystem::fFOVVampireLord, &ConfigSystem::fNearDistanceVampireLord},
                          MapCase{"ThirdPersonScriptedScene",
                                  [](Host& h) {
                                      h.ScriptedScene();
                                      h.SetCameraId(9);
                                  },
                                  &ConfigSystem::fFOVScripted, &ConfigSystem::fNearDistanceScripted}),
        [](const auto& info) { return std::string(info.param.name); });

    TEST_F(CameraViewEdgeTest, GamepadThreshold)
    {
        config.fControllerBuffer1st = 0.3f;
        config.fControllerBuffer3rd = 0.7f;
        EXPECT_EQ(Hooks::ControllerBufferHook::thunk(), 0.3f);
        host.ThirdPerson();
        EXPECT_EQ(Hooks::ControllerBufferHook::thunk(), 0.7f);
    }
}
