// The fixture the camera tests share: a model host, a settings record filled
// from the shipped settings file, a controller built and published as the
// hook installation does it, the hooks' saved entries pointed at the model's
// routines, and one frame driven through the real hooks in the game's order
// (main update, camera update, node update).
#pragma once

#include "ModelHost.h"
#include "TestSupport.h"

#include "camera/Body.h"
#include "camera/Controller.h"
#include "config/ConfigSystem.h"
#include "game/GameLayout.h"
#include "wiring/Hooks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace CameraTesting
{
    // The shipped settings file, read the way the plug-in reads it, then the
    // head switches these tests were written against (all on: heads drawn
    // unless a case switches one off), whatever the shipped defaults are.
    inline void LoadShippedSettings(ConfigSystem& config)
    {
        config.m_ConfigFile = TestSupport::SourceDir() + "/dist/LorvaneAE.ini";
        config.ReadSettings();
        ASSERT_TRUE(config.bEnableBody) << "shipped settings file not read";
        config.bEnableHead = true;
        config.bEnableHeadHorse = true;
        config.bEnableHeadDragon = true;
        config.bEnableHeadVampireLord = true;
        config.bEnableHeadWerewolf = true;
        config.bEnableHeadScripted = true;
    }

    // All seven bEnableHeadBobPosition keys on or off.
    inline void SetHeadBobPosition(ConfigSystem& config, bool on)
    {
        for (bool* key : {&config.bEnableHeadBobPositionIdle, &config.bEnableHeadBobPositionWalk,
                          &config.bEnableHeadBobPositionRun, &config.bEnableHeadBobPositionSprint,
                          &config.bEnableHeadBobPositionCombat, &config.bEnableHeadBobPositionSneak,
                          &config.bEnableHeadBobPositionSneakRoll})
            *key = on;
    }

    class CameraTest : public ::testing::Test
    {
    protected:
        CameraTest()
        {
            LoadShippedSettings(config);
            controller.SetConfig(&config);
            controller.SetupCameras();
            LorvaneSE::Publish(&controller);
            Hooks::MainUpdateHook::original = &LorvaneModel::Host::MainUpdateTarget;
            Hooks::BothRootsHook::original = &LorvaneModel::Host::BothRootsTarget;
            Hooks::GatedHook::original = &LorvaneModel::Host::Gated;
            Hooks::FlagHook1::original = &LorvaneModel::Host::FlagHook1;
            Hooks::FlagHook2::original = &LorvaneModel::Host::FlagHook2;
        }

        ~CameraTest() override
        {
            LorvaneSE::Publish(nullptr);
            Hooks::MainUpdateHook::original = nullptr;
            Hooks::BothRootsHook::original = nullptr;
            Hooks::GatedHook::original = nullptr;
            Hooks::FlagHook1::original = nullptr;
            Hooks::FlagHook2::original = nullptr;
        }

        // Where things stood in one frame: after the camera update (the
        // game's camera, the plug-in's camera, the head as the animation put
        // it) and at the end of the frame (the two skeleton roots).
        struct FrameSample
        {
            LorvaneModel::Vec3 player, gameCamera, camera, head, thirdRoot, firstRoot;
            bool hasHead = false;
            float headTurn = 0.0f, cameraTurn = 0.0f;  // degrees away from the game's camera
        };

        // One frame of the game: its main update (in which the actor moves,
        // its roots go back to its position and the animation runs), the
        // camera state's update (which places the game's camera from the
        // player) and the player's scene update. `sample` (may be null)
        // receives where things stood.
        void Frame(FrameSample* sample = nullptr)
        {
            Hooks::MainUpdateHook::thunk(nullptr, nullptr, nullptr, nullptr);
            Hooks::UpdateCameraHook::thunk(host.CurrentState(), m_Stack, nullptr, nullptr);
            if (sample)
            {
                sample->player = host.PlayerPosition();
                sample->gameCamera = host.GameCamera();
                sample->camera = At(Game::Node::WorldTranslation(host.CameraNode()));
                void* head = host.ThirdPersonNode("NPC Head [Head]");
                if (!head)
                    head = host.ThirdPersonNode("NPC Head");
                sample->hasHead = head != nullptr;
                sample->headTurn = host.HeadTurnDegrees();
                sample->cameraTurn = host.CameraTurnDegrees();
                if (head)
                    sample->head = At(Game::Node::WorldTranslation(head));
            }
            Game::NodeUpdateRecord record{host.NodeUpdateTime(), 1};
            Hooks::NodeUpdateHook::thunk(host.ThirdPersonTree().Root(), &record);
            if (sample)
            {
                sample->thirdRoot = At(Game::Node::WorldTranslation(host.ThirdPersonTree().Root()));
                sample->firstRoot = At(Game::Node::WorldTranslation(host.FirstPersonTree().Root()));
            }
        }

        static LorvaneModel::Vec3 At(const float* v) { return {v[0], v[1], v[2]}; }

        void Frames(int count)
        {
            for (int i = 0; i < count; ++i)
                Frame();
        }

        Systems::ICamera* Active() const { return controller.m_pActiveCamera; }
        int ActiveId() const { return Active() ? Active()->GetID() : -1; }
        int ActiveSub() const { return Active() ? Active()->GetState() : -1; }

        // The state object of a game camera id.
        Systems::ICamera* State(int id) const
        {
            for (const auto& camera : controller.m_Cameras)
                if (camera->GetID() == id)
                    return camera.get();
            return nullptr;
        }

        // Whether the last world update of the third-person root saw the node hidden.
        bool HiddenInLastUpdate(const char* name) const
        {
            const LorvaneModel::ThirdPersonUpdate* update = host.Nodes().LastThirdPerson();
            return update && update->Saw(name);
        }
        int HiddenCountInLastUpdate() const
        {
            const LorvaneModel::ThirdPersonUpdate* update = host.Nodes().LastThirdPerson();
            return update ? update->hiddenCount : -1;
        }

        LorvaneModel::Host host;
        ConfigSystem config;
        LorvaneSE controller;

    private:
        alignas(16) unsigned char m_Stack[64] = {};
    };

    // The settings a state's GetData points at.
    inline const Systems::CameraData& Data(Systems::ICamera* state) { return *state->GetData(); }
}
