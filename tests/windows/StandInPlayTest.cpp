// The plug-in played in the stand-in game: scenarios run frame by frame
// through the patched game code, and their traces checked against what the
// camera must do in each situation.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "HostProcess.h"
#include "ModelHost.h"
#include "TestSupport.h"
#include "plugin/Plugin.h"

#include "StandInPlay.h"

namespace
{
    using namespace StandInTest;

    constexpr float kTolerance = 1e-3f;

    // The settings both situation runs share: a head that is hidden, and a
    // value of its own for every key a situation selects.
    const char* const kDistinctSettings = R"(settings settings.ini
set bEnableHead 0
set bEnableHeadWerewolf 0
set bEnableHeadHorse 1
set bEnableHeadDragon 1
set bEnableBody 0
set fCameraPosX 1
set fCameraPosY 2
set fCameraPosZ 3
set fHorseCameraPosX 0
set fHorseCameraPosY 4
set fHorseCameraPosZ 1
set fDragonCameraPosX 0.5
set fDragonCameraPosY 6
set fDragonCameraPosZ 0
set fFOVFirstPerson 91
set fFOVFirstPersonHands 81
set fFOVCrafting 93
set fFOVHorse 94
set fFOVDragon 95
set fFOVKillmove 96
set fFOVRagdoll 97
set fFOVDeath 98
set fNearDistanceSitting 3
set fNearDistanceCrafting 6
set fNearDistanceHorse 7
set fNearDistanceDragon 8
set fNearDistanceKillmove 9
set fNearDistanceRagdoll 11
set fNearDistanceDeath 12
set fControllerBuffer1st 0.1
set fControllerBuffer3rd 0.4
set fSittingMaxLookingDown 37
set fMountedMaxLookingUp 33
set fMountedMaxLookingDown 34
set fFlyingMaxLookingUp 35
set fFlyingMaxLookingDown 36
)";

    // The shipped values the runs leave alone.
    constexpr float kGameFOV = 75.0f;          // DefaultFOVVar
    constexpr float kGameNear = 15.0f;         // NearDistanceVar
    constexpr float kDialogueFOV = 60.0f;      // the stand-in's zoom while talking

    const Played& Situations()
    {
        static const Played played = Play(std::string(kDistinctSettings) + R"(
stand 10
sit 20
craft 15
ride 20
walk 5
dragon 20
killmove 15
ragdoll 15
death 15
werewolf 20
stand 5
map 10
talk 10
stand 5
bow 10
load 5
)");
        return played;
    }

    const Played& OverridesAndEventsOff()
    {
        static const Played played = Play(std::string(kDistinctSettings) + R"(
set bEnableFOVOverride 0
set bEnableNearDistanceOverride 0
set bEventKillmove 0
set bEventRagdoll 0
set bEventDeath 0
set bEnableThirdPersonArmsBowAim 1
stand 10
sit 20
ride 20
killmove 15
ragdoll 15
death 15
bow 10
)");
        return played;
    }

    void ExpectPlayedCleanly(const Played& p)
    {
        ASSERT_EQ(p.exitCode, 0u) << p.err;
        ASSERT_FALSE(p.rows.empty()) << p.err;
        EXPECT_EQ(p.ReportValue("load"), "1") << p.report;
        for (const Row& r : p.rows)
        {
            EXPECT_EQ(r.Text("scales_restored"), "1") << "frame " << r.Text("frame") << " left a local scale changed";
            EXPECT_EQ(r.Text("nop_ran"), "0") << "frame " << r.Text("frame");
        }
        for (const auto& line : p.log)
            EXPECT_EQ(line.find("not installed"), std::string::npos) << line;
    }
}

TEST(StandInPlayTest, SituationsWithOverridesAndEventsOn)
{
    const Played& p = Situations();
    ExpectPlayedCleanly(p);
    if (p.rows.empty())
        return;

    // Field of view and near distance of each situation's own keys.
    struct View
    {
        const char* situation;
        int cameraId;
        float worldFOV, nearDistance;
    };
    const View views[] = {
        {"stand", 0, 91, kGameNear},  // the pitch threshold keeps the game's near distance standing
        {"sit", 0, 91, 3},            {"craft", 9, 93, 6},     {"ride", 10, 94, 7}, {"dragon", 12, 95, 8},
        {"killmove", 2, 96, 9},       {"ragdoll", 11, 97, 11}, {"death", 11, 98, 12},
    };
    for (const View& v : views)
    {
        SCOPED_TRACE(v.situation);
        const Row& r = p.Last(v.situation);
        EXPECT_EQ(static_cast<int>(r.Num("camera_id")), v.cameraId);
        EXPECT_FLOAT_EQ(r.Num("world_fov"), v.worldFOV);
        EXPECT_FLOAT_EQ(r.Num("near"), v.nearDistance);
        EXPECT_FLOAT_EQ(r.Num("fp_fov"), 81.0f);
    }

    // The camera at the head with the situation's offset (the skeletons
    // stand unturned at scale 1, so the offset is the settings triple).
    // With bEnableHead off the head is hidden wherever the first-person
    // treatment holds, except when riding: bEnableHeadHorse and
    // bEnableHeadDragon (on) keep it then.
    struct Place
    {
        const char* situation;
        float x, y, z;
        bool headHidden;
    };
    const Place places[] = {
        {"stand", 1, 2, 3, true},         // head bob while standing still: the head plus the offset
        {"sit", 1, 2 - 30 + 2, 3, true},  // seated: the game's camera (at the eyes), the offset, 30 back, fCameraPosY on
        {"craft", 1, 2, 3, true},        {"ride", 0, 4, 1, false},    {"dragon", 0.5f, 6, 0, false},
        {"killmove", 1, 2, 3, true},     {"ragdoll", 1, 2, 3, true},  {"death", 1, 2, 3, true},
    };
    // The animation turns the head up to half a degree and bobs the body by
    // 0.4 units while still: the offsets hold to that.
    constexpr float kAnimated = 0.3f;
    for (const Place& place : places)
    {
        SCOPED_TRACE(place.situation);
        const Row& r = p.Last(place.situation);
        EXPECT_NEAR(r.Offset('x'), place.x, kAnimated);
        EXPECT_NEAR(r.Offset('y'), place.y, kAnimated);
        EXPECT_NEAR(r.Offset('z'), place.z, kAnimated);
        EXPECT_EQ(r.Hid("NPC Head [Head]"), place.headHidden) << r.Text("hidden");
    }
    EXPECT_EQ(p.Last("stand").Text("body_drawn"), "0") << "bEnableBody off hides the body in first person";
    EXPECT_EQ(p.Last("ride").Text("body_drawn"), "1");

    // The werewolf's neck is hidden, not its head.
    const Row& wolf = p.Last("werewolf");
    EXPECT_TRUE(wolf.Hid("NPC Neck [Neck]")) << wolf.Text("hidden");
    EXPECT_FALSE(wolf.Hid("NPC Head")) << wolf.Text("hidden");

    // Pitch limits: written in the steady riding, flying and seated states,
    // and kept after the situation ends.
    EXPECT_FLOAT_EQ(p.Last("sit").Num("sitting_max_down"), 37);
    EXPECT_FLOAT_EQ(p.Last("ride").Num("mounted_max_up"), 33);
    EXPECT_FLOAT_EQ(p.Last("ride").Num("mounted_max_down"), 34);
    EXPECT_FLOAT_EQ(p.Last("walk").Num("mounted_max_up"), 33);
    EXPECT_FLOAT_EQ(p.Last("ride").Num("flying_max_up"), 0) << "not flown yet";
    EXPECT_FLOAT_EQ(p.Last("dragon").Num("flying_max_up"), 35);
    EXPECT_FLOAT_EQ(p.Last("dragon").Num("flying_max_down"), 36);

    // The gamepad threshold: first person's in first person, third person's otherwise.
    EXPECT_FLOAT_EQ(p.Last("stand").Num("pad_threshold"), 0.1f);
    EXPECT_EQ(p.Last("stand").Text("stick_moved"), "1");
    EXPECT_FLOAT_EQ(p.Last("craft").Num("pad_threshold"), 0.4f);
    EXPECT_EQ(p.Last("craft").Text("stick_moved"), "0");

    // Aiming a bow in first person with bEnableThirdPersonArmsBowAim off:
    // the first-person arms show, the body's upper arms are hidden, and the
    // arm queries at VirtualCall388Site2/3 answer so; VirtualCall388Site1
    // answers control bit 0 in first person, true elsewhere.
    EXPECT_FLOAT_EQ(p.Last("bow").Num("fp_arm_l"), 1.0f);
    EXPECT_TRUE(p.Last("bow").Hid("NPC L UpperArm [LUar]"));
    for (const char* column : {"arm_query2", "arm_query3"})
    {
        EXPECT_EQ(p.Last("bow").Text(column), "0") << column;
        EXPECT_EQ(p.Last("stand").Text(column), "1") << column << ": weapon sheathed, the body's arms";
    }
    EXPECT_EQ(p.Last("bow").Text("arm_query1"), "1");
    EXPECT_EQ(p.Last("ride").Text("arm_query1"), "1");

    // The effect attached as each situation begins: bit 0 of the player's
    // byte +0xBDB set for the shader effects in first person with the weapon
    // sheathed, for none with a bow drawn on first-person arms, for none
    // outside first person.
    EXPECT_EQ(p.Frames("stand").at(0)->Text("effects"), "0011");
    EXPECT_EQ(p.Frames("bow").at(1)->Text("effects"), "0000");
    EXPECT_EQ(p.Frames("ride").at(1)->Text("effects"), "0000");
}

// Every situation for 600 frames, with head bob on and off: the stand-in's
// frame resets the actor, animates the head and places the game's camera from
// the player, so nothing the plug-in adds once a frame may accumulate.
TEST(StandInPlayTest, NothingAccumulatesOverLongSituations)
{
    const char* const situations[] = {"stand", "walk",  "run",        "sprint",   "sneak",        "draw",
                                      "bow",   "third-person", "sit", "craft",    "sleep",        "ride",
                                      "horse-draw", "dragon", "killmove", "ragdoll", "death",     "werewolf",
                                      "vampire-lord", "lich", "scripted"};
    const char* const firstPerson[] = {"stand", "walk", "run", "sprint", "sneak", "draw", "bow"};
    constexpr float kOffset[3] = {0.0f, 5.0f, 2.0f};  // fCameraPosX/Y/Z of these runs
    constexpr float kLargestScale = 1.25f;           // the werewolf's
    for (const char* bob : {"1", "0"})
    {
        SCOPED_TRACE(std::string("head bob ") + bob);
        std::string scenario = "settings settings.ini\nset fCameraPosX 0\nset fCameraPosY 5\nset fCameraPosZ 2\n";
        for (const char* key : {"Idle", "Walk", "Run", "Sprint", "Combat", "Sneak", "SneakRoll"})
            scenario += std::string("set bEnableHeadBobPosition") + key + " " + bob + "\n";
        scenario += "window-size 160 90\n";   // a small window: 13,820 frames are presented
        for (const char* name : situations)
            scenario += std::string(name) + " 600\n";
        scenario += "stand 10\nmap 600\nstand 10\ntalk 600\n";
        const Played p = Play(scenario);
        ASSERT_EQ(p.exitCode, 0u) << p.err;
        ASSERT_EQ(p.rows.size(), 21u * 600u + 1220u);

        const bool headBob = bob[0] == '1';
        for (const Segment& segment : p.segments)
        {
            SCOPED_TRACE(segment.situation);
            const bool inFirstPerson =
                std::find_if(std::begin(firstPerson), std::end(firstPerson), [&](const char* n) {
                    return segment.situation == n;
                }) != std::end(firstPerson);
            float worstCamera = 0, worstBody = -1e9f, worstPlacement = 0;
            for (std::size_t i = segment.first + 2; i <= segment.last; ++i)
            {
                const Row& r = p.rows[i];
                auto v = [&r](const char* stem) {
                    const std::string s(stem);
                    return std::array<float, 3>{r.Num(s + "_x"), r.Num(s + "_y"), r.Num(s + "_z")};
                };
                auto distance = [](const std::array<float, 3>& a, const std::array<float, 3>& b) {
                    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                                     (a[2] - b[2]) * (a[2] - b[2]));
                };
                const auto camera = v("cam"), head = v("head"), player = v("player"), body = v("body");
                worstCamera = std::max(worstCamera, r.Num("cam_player"));
                // One frame's body offset: pushed back at most 40 units
                // (scaled), or moved so that the head plus the offset lands
                // on the camera.
                const float oneFrame = 40.0f * kLargestScale + distance(camera, head) + kLargestScale * 5.4f;
                worstBody = std::max(worstBody, distance(body, player) - oneFrame);
                if (inFirstPerson)
                {
                    // Unturned at scale 1: head bob puts the camera at the head
                    // plus the offset, no head bob at the game's camera plus the
                    // offset, 30 units back.
                    const auto base = headBob ? head : v("game_cam");
                    const std::array<float, 3> expected = {base[0] + kOffset[0],
                                                           base[1] + kOffset[1] - (headBob ? 0.0f : 30.0f),
                                                           base[2] + kOffset[2]};
                    worstPlacement = std::max(worstPlacement, distance(camera, expected));
                }
            }
            EXPECT_LT(worstCamera, 250.0f) << "the camera runs away from the player";
            EXPECT_LE(worstBody, 1.0f) << "the body runs away from the player";
            if (inFirstPerson)
                EXPECT_LT(worstPlacement, 1.0f) << "the camera leaves its place";
        }
        // Standing and sitting still: the head and the camera keep to the idle bob.
        for (const char* still : {"stand", "sit"})
        {
            SCOPED_TRACE(still);
            const std::vector<const Row*> frames = p.Frames(still);
            ASSERT_GT(frames.size(), 500u);
            float spread = 0;
            for (const char* stem : {"cam_", "head_"})
                for (const char* axis : {"x", "y", "z"})
                {
                    float lo = 1e9f, hi = -1e9f;
                    for (std::size_t i = 100; i < 600; ++i)
                    {
                        const float rel = frames[i]->Num(std::string(stem) + axis) - frames[i]->Num(std::string("player_") + axis);
                        lo = std::min(lo, rel);
                        hi = std::max(hi, rel);
                    }
                    spread = std::max(spread, hi - lo);
                }
            EXPECT_LE(spread, 1.5f) << "more than the idle bob";
        }
    }
}

// The camera's two notification routines run at moments of their own: the
// map opening over a ride takes the view from the head (FlagHookFn1 clears
// m_CameraAtHead) and, with the camera update stopped while the map is open,
// the body pass then treats the body as away from the head: without head bob
// it moves the body so that head plus offset meet the game's camera behind
// the rider. Riding at the head the body stays where the actor put it.
TEST(StandInPlayTest, MapOverARideTakesTheViewFromTheHead)
{
    std::string scenario = "settings settings.ini\n";
    for (const char* key : {"Idle", "Walk", "Run", "Sprint", "Combat", "Sneak", "SneakRoll"})
        scenario += std::string("set bEnableHeadBobPosition") + key + " 0\n";
    scenario += "ride 60\nmap 20\n";
    const Played p = Play(scenario);
    ASSERT_EQ(p.exitCode, 0u) << p.err;
    auto bodyFromPlayer = [](const Row& r) {
        const float dx = r.Num("body_x") - r.Num("player_x"), dy = r.Num("body_y") - r.Num("player_y"),
                    dz = r.Num("body_z") - r.Num("player_z");
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    };
    EXPECT_EQ(p.Last("ride").Text("camera_id"), "10");
    EXPECT_LT(bodyFromPlayer(p.Last("ride")), 0.01f) << "at the head the body stays where the actor put it";
    for (const Row* r : p.Frames("map"))
        EXPECT_GT(bodyFromPlayer(*r), 100.0f) << "frame " << r->Text("frame");
    // Once as the horse takes the view from first person, once as the map opens;
    // the view never came back to the eyes.
    EXPECT_NE(p.report.find("function FlagHookFn1 calls=2 "), std::string::npos) << p.report;
    EXPECT_NE(p.report.find("function FlagHookFn2 calls=0 "), std::string::npos) << p.report;
}

// The gaits scenario: walking, running and sprinting with the shipped head-bob
// settings. The head bobs by the gait's amplitude, the camera keeps its
// offset from the bobbing head, and it takes the gait's fHeadBobRotation part
// of the head's turn.
TEST(StandInPlayTest, GaitsCameraFollowsTheBobbingHead)
{
    const std::string scenario = FullPath(TestSupport::SourceDir() + "/tools/standin/scenarios/gaits.txt");
    const Played p = Play("", {}, scenario);
    ASSERT_EQ(p.exitCode, 0u) << p.err;
    const struct
    {
        const char* situation;
        LorvaneModel::GaitKind gait;
        float rotation;  // fHeadBobRotation... of the shipped settings
    } gaits[] = {{"walk", LorvaneModel::GaitKind::Walk, 0.2f},
                 {"run", LorvaneModel::GaitKind::Run, 0.2f},
                 {"sprint", LorvaneModel::GaitKind::Sprint, 0.3f}};
    for (const auto& g : gaits)
    {
        SCOPED_TRACE(g.situation);
        const std::vector<const Row*> frames = p.Frames(g.situation);
        ASSERT_EQ(frames.size(), 240u);
        float lo = 1e9f, hi = -1e9f, offsetLo = 1e9f, offsetHi = -1e9f;
        int turned = 0;
        for (std::size_t i = 2; i < frames.size(); ++i)
        {
            const Row& r = *frames[i];
            const float head = r.Num("head_z") - r.Num("player_z");
            lo = std::min(lo, head);
            hi = std::max(hi, head);
            offsetLo = std::min(offsetLo, r.Offset('z'));
            offsetHi = std::max(offsetHi, r.Offset('z'));
            if (r.Num("head_turn") < 0.5f)
                continue;
            ++turned;
            EXPECT_NEAR(r.Num("cam_turn") / r.Num("head_turn"), g.rotation, 0.01f) << "frame " << r.Text("frame");
        }
        EXPECT_NEAR(hi - lo, 2.0f * LorvaneModel::GaitOf(g.gait).bobHeight, 0.2f) << "the head's bob";
        EXPECT_LT(offsetHi - offsetLo, 0.01f) << "the camera does not follow the head";
        EXPECT_GT(turned, 100);
    }
}

TEST(StandInPlayTest, MapAndDialogueLeaveTheView)
{
    const Played& p = Situations();
    if (p.rows.empty())
        GTEST_SKIP() << "no trace";
    // Map: no state is updated; the view stays as the frame before left it,
    // the camera where the game put it.
    const Row& before = p.Last("stand", 1);
    for (const Row* r : p.Frames("map"))
    {
        EXPECT_FLOAT_EQ(r->Num("world_fov"), before.Num("world_fov"));
        EXPECT_FLOAT_EQ(r->Num("near"), before.Num("near"));
        EXPECT_TRUE(r->CameraIsTheGames()) << "frame " << r->Text("frame");
    }
    // Dialogue: the game's zoom is not overwritten; afterwards the override returns.
    for (const Row* r : p.Frames("talk"))
        EXPECT_FLOAT_EQ(r->Num("world_fov"), kDialogueFOV) << "frame " << r->Text("frame");
    EXPECT_FLOAT_EQ(p.Last("stand", 2).Num("world_fov"), 91);
}

TEST(StandInPlayTest, SaveLoadedResetsTheController)
{
    const Played& p = Situations();
    if (p.rows.empty())
        GTEST_SKIP() << "no trace";
    // The loaded game's body is drawn until message 3's refresh hides it
    // again (bEnableBody off, first person).
    const std::string line = p.ReportValue("message3-frame");
    EXPECT_NE(line.find("body-drawn-after=0"), std::string::npos) << p.report;
    EXPECT_EQ(p.Last("load").Text("camera_id"), "0");
    EXPECT_FLOAT_EQ(p.Last("load").Num("world_fov"), 91);
}

TEST(StandInPlayTest, OverridesAndEventsOff)
{
    const Played& p = OverridesAndEventsOff();
    ExpectPlayedCleanly(p);
    if (p.rows.empty())
        return;
    for (const char* situation : {"stand", "sit", "ride", "killmove", "ragdoll", "death", "bow"})
    {
        SCOPED_TRACE(situation);
        const Row& r = p.Last(situation);
        EXPECT_FLOAT_EQ(r.Num("world_fov"), kGameFOV);
        EXPECT_FLOAT_EQ(r.Num("near"), kGameNear);
        // The first-person FOV follows fFOVFirstPersonHands with the override off too.
        EXPECT_FLOAT_EQ(r.Num("fp_fov"), 81.0f);
    }
    // Still at the head while riding (the head turns a little under the animation).
    EXPECT_NEAR(p.Last("ride").Offset('y'), 4, 0.3f);
    // Kill move, ragdoll and death with their events off: the game's own third-person view.
    for (const char* situation : {"killmove", "ragdoll", "death"})
    {
        SCOPED_TRACE(situation);
        const Row& r = p.Last(situation);
        EXPECT_TRUE(r.CameraIsTheGames());
        EXPECT_GT(r.Num("cam_head"), 100.0f);
        EXPECT_EQ(r.Text("hidden"), "");
    }
    // Bow aim with bEnableThirdPersonArmsBowAim on: the body's arms, the
    // first-person arms hidden; both kinds of effect get the flag.
    EXPECT_FLOAT_EQ(p.Last("bow").Num("fp_arm_l"), 0.001f);
    EXPECT_FLOAT_EQ(p.Last("bow").Num("fp_arm_r"), 0.001f);
    EXPECT_FALSE(p.Last("bow").Hid("NPC L UpperArm [LUar]"));
    EXPECT_EQ(p.Last("bow").Text("arm_query2"), "1");
    EXPECT_EQ(p.Frames("bow").at(1)->Text("effects"), "1111");
}

TEST(StandInPlayTest, DefaultScenarioRunsEveryPatchedSiteAndFunction)
{
    const std::string scenario = FullPath(TestSupport::SourceDir() + "/tools/standin/scenarios/default.txt");
    const Played loaded = Play("", {}, scenario);
    ExpectPlayedCleanly(loaded);
    // Every site was reached and the game's code behind it ran on.
    const char* const sites[] = {
        "MainUpdateCallSite",        "UpdateCameraSite",          "NodeUpdateCallSite",         "BothRootsCallSite",
        "VirtualCall468Site",        "VirtualCall388Site1",       "VirtualCall388Site2",        "VirtualCall388Site3",
        "ControllerBufferSite",      "ModelReferenceEffect1Site", "ModelReferenceEffect2Site",
        "ShaderReferenceEffect1Site", "ShaderReferenceEffect2Site", "NopPatchSite1",            "NopPatchSite2",
        "NopPatchSite3",             "LoadPatchSite1",            "LoadPatchSite2",
    };
    for (const char* site : sites)
    {
        const std::string key = std::string("site ") + site + " arrived";
        std::string counts;
        for (const auto& line : Lines(loaded.report))
            if (line.rfind(std::string("site ") + site + " ", 0) == 0)
                counts = line;
        unsigned long long arrived = 0, passed = 0;
        ASSERT_EQ(std::sscanf(counts.c_str(), "%*s %*s arrived=%llu passed=%llu", &arrived, &passed), 2) << site;
        EXPECT_GE(arrived, 1u) << site;
        EXPECT_EQ(passed, arrived) << site;
    }
    // The detoured functions were called and their bodies ran through the
    // detours; every game function the camera calls ran. (SlotRefreshFn is
    // the editor's.)
    for (const auto& line : Lines(loaded.report))
    {
        if (line.rfind("function ", 0) != 0 || line.find("SlotRefreshFn") != std::string::npos)
            continue;
        unsigned long long calls = 0, body = 0;
        char name[64] = {};
        ASSERT_EQ(std::sscanf(line.c_str(), "function %63s calls=%llu body=%llu", name, &calls, &body), 3) << line;
        EXPECT_GE(body, 1u) << line;
        if (std::string(name) == "GatedFn" || std::string(name) == "FlagHookFn1" || std::string(name) == "FlagHookFn2")
            EXPECT_GE(calls, 1u) << line;
    }
    EXPECT_EQ(loaded.ReportValue("lock-balanced"), "1");
    // A picture of every situation's last frame, named after it, and the sheet of them all.
    EXPECT_EQ(loaded.ReportValue("pictures"), std::to_string(loaded.segments.size()));
    EXPECT_EQ(loaded.ReportValue("picture-errors"), "0");
    {
        std::map<std::string, int> seen;
        for (const auto& s : loaded.segments)
        {
            const int n = ++seen[s.situation];
            const std::string name = s.situation + (n > 1 ? "-" + std::to_string(n) : std::string()) + ".png";
            EXPECT_EQ(loaded.pngs.count(name), 1u) << name;
        }
        EXPECT_EQ(loaded.pngs.count("pictures.png"), 1u);
    }
    // The load patches as the game's code runs them (MenuMode 2 in the shipped settings).
    EXPECT_EQ(loaded.rows.front().Text("load_imm1"), "6");
    EXPECT_EQ(loaded.rows.front().Text("load_imm2"), "6");
    std::size_t frames = 0;
    for (const auto& s : loaded.segments)
        frames += s.last - s.first + 1;
    EXPECT_EQ(frames, loaded.rows.size());
    // The default scenario walks through every situation there is.
    {
        TestSupport::TempFolder folder;
        const std::string listing = folder.Path() + "situations.txt";
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE out = ::CreateFileA(listing.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = out;
        startup.hStdError = out;
        PROCESS_INFORMATION process{};
        std::string command = "\"" + StandIn() + "\" --situations";
        ASSERT_TRUE(::CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                                     &process));
        ::CloseHandle(out);
        ::WaitForSingleObject(process.hProcess, 60000);
        ::CloseHandle(process.hProcess);
        ::CloseHandle(process.hThread);
        const auto names = Lines(ReadText(listing));
        ASSERT_GE(names.size(), 20u);
        for (const auto& line : names)
        {
            const std::string name = line.substr(0, line.find(' '));
            bool played = false;
            for (const auto& s : loaded.segments)
                played = played || s.situation == name;
            EXPECT_TRUE(played) << name << " is not in the default scenario";
        }
    }

    // The same frames with the plug-in refusing to load: its cost per frame.
    const Played refused = Play("", {"--set", "ApplicationMaxVersion=1.6.340.0"}, scenario);
    ASSERT_EQ(refused.rows.size(), loaded.rows.size());
    const double with = std::atof(loaded.ReportValue("frame-us-mean").c_str());
    const double without = std::atof(refused.ReportValue("frame-us-mean").c_str());
    ASSERT_GT(without, 0.0);
    std::printf("plug-in cost in the stand-in: %.2f us per frame loaded, %.2f us refused (%.2fx)\n", with, without,
                with / without);
    ::testing::Test::RecordProperty("frame_us_loaded", std::to_string(with));
    ::testing::Test::RecordProperty("frame_us_refused", std::to_string(without));
}

TEST(StandInPlayTest, RefusingSettingsLeaveTheGameUnchanged)
{
    struct Case
    {
        const char* name;
        std::string settings;
        const char* logLine;
    };
    const Case cases[] = {
        {"missing", "settings none\n",
         "ConfigSystem Failed:\t\tm_ConfigFile not found, please make sure LorvaneAE.ini is inside the correct folder."},
        {"unsupported version", "settings settings.ini\nset ApplicationMaxVersion 1.6.340.0\n",
         "FileSystem Failed:\t\t\tm_ApplicationVersion not supported: v1.6.353.0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Played p = Play(c.settings + "stand 3\nsit 10\nride 10\nkillmove 5\ntalk 3\n");
        ASSERT_EQ(p.exitCode, 0u) << p.err;
        EXPECT_EQ(p.ReportValue("load"), "0");
        EXPECT_TRUE(p.Logged(c.logLine)) << [&] {
            std::string text;
            for (const auto& line : p.log)
                text += line + "\n";
            return text;
        }();
        ASSERT_FALSE(p.rows.empty());
        for (const Row& r : p.rows)
        {
            SCOPED_TRACE("frame " + r.Text("frame"));
            const bool talking = r.Text("situation") == "talk";
            // The game's own values: its FOVs, near distance, dead zone, camera; nothing hidden, nothing patched.
            EXPECT_FLOAT_EQ(r.Num("world_fov"), talking ? kDialogueFOV : 70.0f);
            EXPECT_FLOAT_EQ(r.Num("fp_fov"), 65.0f);
            EXPECT_FLOAT_EQ(r.Num("near"), kGameNear);
            EXPECT_FLOAT_EQ(r.Num("pad_threshold"), 0.2f);
            EXPECT_TRUE(r.CameraIsTheGames());
            EXPECT_EQ(r.Text("hidden"), "");
            EXPECT_EQ(r.Text("body_drawn"), "1");
            EXPECT_EQ(r.Text("nop_ran"), "3");
            EXPECT_EQ(r.Text("load_imm1"), "5");
            EXPECT_EQ(r.Text("load_imm2"), "5");
            EXPECT_FLOAT_EQ(r.Num("mounted_max_up"), 0.0f);
            EXPECT_EQ(r.Text("arm_query1"), "0") << "the game's own arm query";
            EXPECT_TRUE(r.Text("effects") == "" || r.Text("effects") == "0000") << r.Text("effects");
        }
    }
}

TEST(StandInPlayTest, BadScenarioStopsWithOneLine)
{
    struct Case
    {
        const char* scenario;
        const char* error;  // after "<file>:"
    };
    const Case cases[] = {
        {"settings settings.ini\nwalk 10\nfly 20\n", "3: unknown situation \"fly\"; expected one of: stand, walk,"},
        {"settings settings.ini\nwalk ten\n", "2: bad number of frames \"ten\"; expected a whole number from 1 to "},
        {"settings settings.ini\n# a comment\nwalk 0\n", "3: bad number of frames \"0\""},
        {"settings missing.ini\nwalk 10\n", "1: settings file \""},
        {"settings settings.ini\nset bNoSuchKey 1\nwalk 10\n", "2: no key \"bNoSuchKey\" in "},
        {"walk 10\n", "1: \"walk\" before the settings line; expected \"settings FILE\" or \"settings none\" first"},
        {"settings settings.ini\n", " no situation; expected at least one line"},
        {"settings settings.ini\nstand 5\nkey down NOPE\nstand 5\n", "3: unknown key \"NOPE\"; expected \"key down|up|press KEY\""},
        {"settings settings.ini\nkey hold W\nstand 5\n", "2: expected \"key down|up|press KEY\""},
        {"settings settings.ini\nmouse click back\nstand 5\n", "2: expected \"mouse move DX DY\", \"mouse down|up|click"},
        {"settings settings.ini\nmouse move 3\nstand 5\n", "2: expected \"mouse move DX DY\""},
        {"settings settings.ini\nscreenshot a.png\nstand 5\n", "2: screenshot before the first situation"},
        {"settings settings.ini\nstand 5\nscreenshot\n", "3: expected \"screenshot FILE\""},
        {"settings settings.ini\nstand 5\nkey press W\n", "3: nothing plays after this line"},
        {"settings settings.ini\nstand 5\nresize 100 0\nstand 5\n", "3: expected \"resize WIDTH HEIGHT\""},
        {"settings settings.ini\nwindow-size 640\nstand 5\n", "2: expected \"window-size WIDTH HEIGHT\""},
        {"settings settings.ini\nwindow-delay soon\nstand 5\n", "2: expected \"window-delay SECONDS\""},
        {"settings settings.ini\nstand 5\nwindow-delay 1\n", "3: window-delay after the timeline started"},
        {"settings settings.ini\nkey down W\nset bEnableHead 1\nstand 5\n", "3: set after the timeline started"},
        {"settings settings.ini\nmouse to 5\nstand 5\n", "2: expected \"mouse to X Y\", a point of the client area"},
        {"settings settings.ini\nmouse to -1 5\nstand 5\n", "2: expected \"mouse to X Y\""},
        {"settings settings.ini\nstand 5\nwait 61\nstand 5\n", "3: expected \"wait SECONDS\", from 0 to 60"},
        {"settings settings.ini\nfocus-other now\nstand 5\n", "2: expected \"focus-other\" alone on its line"},
        {"settings settings.ini\nstand 5\nfont a.ttf\nstand 5\n", "3: font after the timeline started"},
        {"settings none\nfont a.ttf\nstand 5\n", "2: font with \"settings none\""},
        {"settings settings.ini\nframe-rate 0\nstand 5\n", "2: expected \"frame-rate FRAMES\""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.scenario);
        const Played p = Play(c.scenario);
        EXPECT_EQ(p.exitCode, 2u);
        const auto lines = Lines(p.err);
        ASSERT_EQ(lines.size(), 1u) << p.err;
        const std::size_t at = lines[0].find("scenario.txt:");
        ASSERT_NE(at, std::string::npos) << lines[0];
        EXPECT_EQ(lines[0].compare(at + 13, std::strlen(c.error), c.error), 0) << lines[0];
        // Nothing ran: no trace, no report, the plug-in never loaded.
        EXPECT_TRUE(p.rows.empty());
        EXPECT_EQ(p.report, "");
        EXPECT_TRUE(p.log.empty());
    }
}
