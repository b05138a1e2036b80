// Whole situations played for 600 frames on the model's game frame (the actor
// moves, its roots go back to its position, its head bobs, the game places its
// own camera from the player), with head bob on and off: nothing the camera
// adds once per frame may accumulate. In the first-person situations the
// camera stays where the placement puts it relative to the head (head bob) or
// to the game's camera (no head bob); in every situation the body's roots stay
// within one frame's offsets of the player; standing or sitting still, the
// head and the camera move no more than the idle bob.
#include "CameraTest.h"
#include "Situations.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
    using namespace CameraTesting;
    using LorvaneModel::Vec3;

    constexpr int kFrames = 600;

    Vec3 Minus(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    float Length(Vec3 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

    // The largest spread of one component of `values`.
    float Spread(const std::vector<Vec3>& values)
    {
        float spread = 0.0f;
        for (float Vec3::*c : {&Vec3::x, &Vec3::y, &Vec3::z})
        {
            const auto [lo, hi] = std::minmax_element(values.begin(), values.end(),
                                                      [c](const Vec3& a, const Vec3& b) { return a.*c < b.*c; });
            spread = std::max(spread, (*hi).*c - (*lo).*c);
        }
        return spread;
    }

    class CameraDriftTest : public CameraTest
    {
    protected:
        // Plays a situation as the stand-in does: from standing in first
        // person, its steps from its second frame on. "map" and "talk" open
        // their menu over standing. Returns one sample per frame.
        std::vector<FrameSample> Play(const std::string& name)
        {
            host.Reset();
            host.CloseAllMenus();
            Frames(2);
            if (name == "map")
                host.OpenMap();
            else if (name == "talk")
                host.OpenDialogue();
            const LorvaneModel::Situation* situation = LorvaneModel::FindSituation(name);
            EXPECT_NE(situation, nullptr) << name;
            std::vector<FrameSample> samples(kFrames);
            for (int k = 0; k < kFrames; ++k)
            {
                if (situation)
                    for (const LorvaneModel::SituationStep& step : situation->steps)
                        if (step.at == k)
                            step.apply(host);
                Frame(&samples[static_cast<std::size_t>(k)]);
            }
            return samples;
        }

        // The camera offset of the settings in the world: the third-person
        // root's rotation and scale applied to it, with `back` added to y.
        Lorvane::Vec3 WorldOffset(float back) const
        {
            void* third = host.ThirdPersonRoot();
            const float s = Game::Node::WorldScale(third);
            const Lorvane::Vec3 v{config.fCameraPosX * s, (config.fCameraPosY + back) * s, config.fCameraPosZ * s};
            return Lorvane::LoadMat3(Game::Node::WorldRotation(third)) * v;
        }
    };

    // Situations in which the first-person state keeps the view at the eyes.
    bool FirstPerson(const std::string& name)
    {
        for (const char* n : {"stand", "walk", "run", "sprint", "sneak", "draw", "bow"})
            if (name == n)
                return true;
        return false;
    }

    TEST_F(CameraDriftTest, NothingAccumulatesInAnySituation)
    {
        for (bool headBob : {true, false})
        {
            for (const LorvaneModel::Situation& situation : LorvaneModel::Situations())
            {
                const std::string name = situation.name;
                if (name == "load")
                    continue;  // the stand-in's saved game; the same frames as standing
                SCOPED_TRACE(name + (headBob ? ", head bob on" : ", head bob off"));
                SetHeadBobPosition(config, headBob);
                const std::vector<FrameSample> samples = Play(name);
                const float scale = Game::Node::WorldScale(host.ThirdPersonRoot());

                float worstCamera = 0.0f, worstBody = -1e9f, worstFirst = 0.0f;
                float worstPlacement = 0.0f;
                const Lorvane::Vec3 offset = WorldOffset(0.0f);
                const float offsetLength = std::sqrt(offset.x * offset.x + offset.y * offset.y + offset.z * offset.z);
                for (std::size_t k = 0; k < samples.size(); ++k)
                {
                    const FrameSample& f = samples[k];
                    worstCamera = std::max(worstCamera, Length(Minus(f.camera, f.player)));
                    // One frame's body offset: pushed back at most 40 units
                    // (scaled), or moved so that the head plus the offset
                    // lands on the camera; and the lift.
                    const Vec3 lifted{f.player.x, f.player.y, f.player.z + config.fBodyHeightOffset};
                    const float oneFrame = 40.0f * scale + Length(Minus(f.camera, f.head)) + offsetLength;
                    worstBody = std::max(worstBody, Length(Minus(f.thirdRoot, lifted)) - oneFrame);
                    worstFirst = std::max(worstFirst, Length(Minus(f.firstRoot, f.player)));
                    if (FirstPerson(name) && k >= 2)
                    {
                        // Head bob: the camera at the head plus the offset;
                        // without: the game's camera plus the offset, pushed
                        // back 30 units.
                        const Lorvane::Vec3 off = WorldOffset(headBob ? 0.0f : -30.0f);
                        const Vec3 base = headBob ? f.head : f.gameCamera;
                        const Vec3 expected{base.x + off.x, base.y + off.y, base.z + off.z};
                        worstPlacement = std::max(worstPlacement, Length(Minus(f.camera, expected)));
                    }
                }
                // The game's third-person camera is 150 units behind the eyes.
                EXPECT_LT(worstCamera, 250.0f) << "the camera runs away from the player";
                EXPECT_LE(worstBody, 1.0f) << "the body runs away from the player";
                EXPECT_LT(worstFirst, 200.0f) << "the first-person skeleton runs away";
                if (FirstPerson(name))
                    EXPECT_LT(worstPlacement, 1.0f) << "the camera leaves its place";
            }
        }
    }

    // Standing and sitting still: whatever the plug-in does, the head and the
    // camera move no more than the idle bob (0.4 units up and down) and the
    // game's own camera not at all.
    TEST_F(CameraDriftTest, StillPlayerStillView)
    {
        const float idle = LorvaneModel::GaitOf(LorvaneModel::GaitKind::Stand).bobHeight;
        for (bool headBob : {true, false})
        {
            for (const char* name : {"stand", "sit", "sleep"})
            {
                SCOPED_TRACE(std::string(name) + (headBob ? ", head bob on" : ", head bob off"));
                SetHeadBobPosition(config, headBob);
                const std::vector<FrameSample> samples = Play(name);
                std::vector<Vec3> head, camera;
                for (std::size_t k = 100; k < samples.size(); ++k)
                {
                    head.push_back(Minus(samples[k].head, samples[k].player));
                    camera.push_back(Minus(samples[k].camera, samples[k].player));
                }
                EXPECT_LE(Spread(head), 2.0f * idle + 0.01f);
                EXPECT_LE(Spread(camera), 2.0f * idle + 0.5f);
                EXPECT_EQ(Length(Minus(samples.back().player, samples[100].player)), 0.0f) << "the player moved";
            }
        }
    }

    // Walking, running and sprinting with head bob on: the player moves at
    // its gait's speed, the head bobs by the gait's amplitude, and the camera
    // follows the head exactly (its offset from the head never changes while
    // the heading stays).
    TEST_F(CameraDriftTest, CameraFollowsTheBobbingHead)
    {
        SetHeadBobPosition(config, true);
        const struct
        {
            const char* name;
            LorvaneModel::GaitKind gait;
            float rotation;  // the part of the head's turn the camera takes
        } cases[] = {{"walk", LorvaneModel::GaitKind::Walk, config.fHeadBobRotationWalk},
                     {"run", LorvaneModel::GaitKind::Run, config.fHeadBobRotationRun},
                     {"sprint", LorvaneModel::GaitKind::Sprint, config.fHeadBobRotationSprint}};
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            const std::vector<FrameSample> samples = Play(c.name);
            const LorvaneModel::Gait& gait = LorvaneModel::GaitOf(c.gait);
            std::vector<Vec3> head, cameraFromHead;
            for (std::size_t k = 10; k < samples.size(); ++k)
            {
                head.push_back(Minus(samples[k].head, samples[k].player));
                cameraFromHead.push_back(Minus(samples[k].camera, samples[k].head));
            }
            const float seconds = host.NodeUpdateTime() * static_cast<float>(samples.size() - 11);
            EXPECT_NEAR(Length(Minus(samples.back().player, samples[10].player)), gait.speed * seconds, 0.5f);
            // 600 frames hold several bob periods: the head goes all the way up and down.
            float lo = head.front().z, hi = lo;
            for (const Vec3& h : head)
            {
                lo = std::min(lo, h.z);
                hi = std::max(hi, h.z);
            }
            EXPECT_NEAR(hi - lo, 2.0f * gait.bobHeight, 0.1f);
            EXPECT_LT(Spread(cameraFromHead), 0.01f) << "the camera does not follow the head";
            // The camera turns by its part of the head's turn, frame by frame.
            int turned = 0;
            for (std::size_t k = 10; k < samples.size(); ++k)
            {
                if (samples[k].headTurn < 0.5f)
                    continue;
                ++turned;
                EXPECT_NEAR(samples[k].cameraTurn / samples[k].headTurn, c.rotation, 0.01f) << "frame " << k;
            }
            EXPECT_GT(turned, 100) << "the head hardly turned";
        }
    }
}
