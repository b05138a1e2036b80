#include "PlayWorld.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "skse/Interfaces.h"

namespace StandIn
{
    namespace
    {
        using LorvaneModel::Host;

        // The game's own values.
        constexpr float kStick = 0.3f;           // the stick deflection tested every frame
        constexpr float kGameDeadZone = 0.2f;    // the constant ControllerBufferSite compares with
        constexpr float kDialogueFOV = 60.0f;    // the game's zoom while talking
        // Node update record flags, as the game passes them.
        constexpr std::uint32_t kRecordFlags = 1;

        // The node operation the planted UpdateNodeFn calls first (call [rax+0x160]).
        constexpr unsigned kNodeUpdateSlot = 0x160 / 8;
        // The operations the routines call on their objects.
        constexpr unsigned kAfterNodeUpdateSlot = 0x2A8 / 8;
        constexpr unsigned kVirtualCall468Slot = 0x468 / 8;

        const char* const kHeadNames[] = {"NPC Head [Head]", "NPC Head"};

        World* s_World = nullptr;

        Vec At(const float* v) { return {v[0], v[1], v[2]}; }
        Vec Of(const LorvaneModel::Vec3& v) { return {v.x, v.y, v.z}; }

        const LorvaneModel::Situation& ScriptOf(const std::string& name)
        {
            if (const LorvaneModel::Situation* s = LorvaneModel::FindSituation(name))
                return *s;
            Die("no script for the situation " + name);
        }

        // What the stand-in draws: no scene, its back buffer cleared to a
        // colour of the situation's own.
        void SituationColour(int situation, float colour[4])
        {
            static const unsigned char palette[][3] = {
                {40, 70, 110}, {60, 110, 60}, {120, 80, 40}, {140, 40, 40}, {50, 50, 90}, {100, 100, 30},
                {30, 100, 100}, {90, 40, 100}, {160, 120, 90}, {70, 70, 70}, {20, 20, 50}, {110, 70, 20},
            };
            const auto& c = palette[static_cast<std::size_t>(situation) % (sizeof palette / sizeof palette[0])];
            for (int i = 0; i < 3; ++i)
                colour[i] = static_cast<float>(c[i]) / 255.0f;
            colour[3] = 1.0f;
        }

        // ---- functions the planted code goes on into --------------------------------

        void GAME_CALL GameMainUpdate(void* a, void* b, void* c, void* d);
        void* GAME_CALL BothRootsNext(void* object) { return object; }
        void GAME_CALL NodeVirtualUpdate(void* node, Game::NodeUpdateRecord* record, std::uint32_t)
        {
            Host::UpdateNode(node, record);
        }
        std::uint64_t s_AfterNodeUpdates = 0;
        void GAME_CALL AfterNodeUpdate(void*) { ++s_AfterNodeUpdates; }

        // The main update's routine: the model's (the actor moves, its roots
        // go back to where it stands, the animation moves the head), then the
        // rest of the game's update.
        void GAME_CALL GameMainUpdate(void* a, void* b, void* c, void* d)
        {
            Host::MainUpdateTarget(a, b, c, d);
            if (s_World)
                s_World->MainUpdateWork();
        }
    }

    [[noreturn]] void Die(const std::string& what)
    {
        std::fprintf(stderr, "stand-in: %s\n", what.c_str());
        std::fflush(stderr);
        std::exit(3);
    }

    void GAME_CALL UnexpectedVirtual(void* self)
    {
        std::fprintf(stderr, "stand-in: unexpected virtual call on a game object (%p)\n", self);
        std::fflush(stderr);
        std::abort();
    }

    World::World()
    {
        m_Image = Platform::MainModule();
        m_Base = m_Image.base;
        m_Links = reinterpret_cast<LinkBlock*>(m_Base + kLinkOffset);
        m_Far = reinterpret_cast<FarData*>(m_Base + kFarDataOffset);
        const auto* directory = reinterpret_cast<const Directory*>(m_Base + kDirectoryOffset);
        if (std::memcmp(directory->magic, kDirectoryMagic, sizeof kDirectoryMagic) != 0)
            Die("this image has no game routines");
        for (std::uint32_t r = 0; r < kRoutineCount; ++r)
            m_Routines[r] = m_Base + directory->routine[r];

        using namespace EntryPoints;
        Host::GlobalPlacement at;
        at.player = Variable<void*>(PlayerVar);
        at.camera = Variable<void*>(CameraVar);
        at.menuManager = Variable<void*>(MenuManagerVar);
        at.status = Variable<void*>(StatusObjectVar);
        at.controls = Variable<void*>(ControlsObjectVar);
        at.gameBoolVar = Variable<std::uint8_t>(GameBoolVar);
        at.nodeUpdateTime = Variable<float>(NodeUpdateTimeVar);
        at.defaultFOV = Variable<float>(DefaultFOVVar);
        at.nearDistance = Variable<float>(NearDistanceVar);
        at.cameraDistanceBase = Variable<float>(CameraDistanceBaseVar);
        at.sittingMaxLookingDown = Variable<float>(SittingMaxLookingDownVar);
        at.mountedMaxLookingUp = Variable<float>(MountedMaxLookingUpVar);
        at.mountedMaxLookingDown = Variable<float>(MountedMaxLookingDownVar);
        at.flyingMaxLookingUp = Variable<float>(FlyingMaxLookingUpVar);
        at.flyingMaxLookingDown = Variable<float>(FlyingMaxLookingDownVar);
        m_Host = std::make_unique<Host>(at);
        Host& h = *m_Host;

        // Where the planted code goes on in C++.
        auto link = [&](Link l, auto function) { m_Links->link[l] = reinterpret_cast<std::uint64_t>(function); };
        link(kLinkMainUpdate, &GameMainUpdate);
        link(kLinkBothRootsTarget, &Host::BothRootsTarget);
        link(kLinkBothRootsNext, &BothRootsNext);
        link(kLinkAcquireLock, &Host::AcquireLock);
        link(kLinkReleaseLock, &Host::ReleaseLock);
        link(kLinkIsMenuOpen, &Host::IsMenuOpenQuery);
        link(kLinkMakeName, &Host::MakeName);
        link(kLinkGameBool, &Host::GameBool);
        link(kLinkClassifyObject, &Host::ClassifyObject);
        link(kLinkSlotRefresh, &Host::SlotRefresh);
        link(kLinkGated, &Host::Gated);
        link(kLinkFlagHook1, &Host::FlagHook1);
        link(kLinkFlagHook2, &Host::FlagHook2);
        link(kLinkVirtualCall468Target, &Host::VirtualCall468Target);
        link(kLinkModelReferenceEffect1, &Host::ModelReferenceEffect1);
        link(kLinkModelReferenceEffect2, &Host::ModelReferenceEffect2);
        link(kLinkShaderReferenceEffect1, &Host::ShaderReferenceEffect1);
        m_Links->gamepadThreshold = kGameDeadZone;
        m_Links->pitchScale = 3.14159265f / 180.0f;
        m_Links->pitchScale2 = 1.0f;
        m_Far->tlsIndex = 0;

        // The globals the load-and-jump sequences load: the camera for
        // the two flag functions, the player for GameBoolFn.
        *ThunkGlobal(FlagHookFn1) = h.Camera();
        *ThunkGlobal(FlagHookFn2) = h.Camera();
        *ThunkGlobal(GameBoolFn) = h.Player();

        // Scene nodes answer the game's type identities and the
        // planted UpdateNodeFn's first call.
        LorvaneModel::SetParentTypeIdentities(reinterpret_cast<const void*>(Resolve(NodeTypeId1)),
                                              reinterpret_cast<const void*>(Resolve(NodeTypeId2)),
                                              reinterpret_cast<const void*>(Resolve(NodeTypeId3)));
        LorvaneModel::SetNodeSlot(kNodeUpdateSlot, reinterpret_cast<void*>(&NodeVirtualUpdate));
        m_OwnerTable.slots[kAfterNodeUpdateSlot] = reinterpret_cast<void*>(&AfterNodeUpdate);
        m_NodeOwner.table = m_OwnerTable.slots;
        m_ArmTable.slots[kVirtualCall468Slot] = reinterpret_cast<void*>(Resolve(VirtualCall468TargetFn));
        m_ArmObject.table = m_ArmTable.slots;

        m_UpdateNode = reinterpret_cast<Game::UpdateNodeFnType>(Resolve(UpdateNodeFn));
        m_Gated = reinterpret_cast<GatedFn>(Resolve(EntryPoints::GatedFn));
        m_Flag1 = reinterpret_cast<FlagFn>(Resolve(FlagHookFn1));
        m_Flag2 = reinterpret_cast<FlagFn>(Resolve(FlagHookFn2));

        s_World = this;
    }

    World::~World() { s_World = nullptr; }

    void World::Begin(const Segment& segment, const std::function<void(unsigned)>& send, double lookDegrees)
    {
        Host& h = *m_Host;
        if (m_InDialogue)
        {
            Game::Camera::WorldFOV(h.Camera()) = m_FOVBeforeDialogue;
            m_InDialogue = false;
        }
        m_Script = &ScriptOf(segment.situation);
        m_SituationIndex = 0;
        for (const auto& info : Situations())
        {
            if (segment.situation == info.name)
                break;
            ++m_SituationIndex;
        }
        m_Step = 0;
        // A situation begins from standing in first person: its first
        // frame is that start, its own steps follow from the second.
        m_SegmentFrame = m_Script->steps.empty() ? 0 : -1;
        const std::string& name = segment.situation;
        if (name == "map" || name == "talk")
        {
            m_SegmentFrame = 0;
            h.CloseAllMenus();
            if (name == "map")
                h.OpenMap();
            else
            {
                h.OpenDialogue();
                m_FOVBeforeDialogue = Game::Camera::WorldFOV(h.Camera());
                Game::Camera::WorldFOV(h.Camera()) = kDialogueFOV;
                m_InDialogue = true;
            }
            return;
        }
        // A fresh situation from a standing start; the game's pitch
        // limits keep what was written into them.
        const float keep[5] = {h.SittingMaxLookingDown(), h.MountedMaxLookingUp(), h.MountedMaxLookingDown(),
                               h.FlyingMaxLookingUp(), h.FlyingMaxLookingDown()};
        h.Reset();
        h.SittingMaxLookingDown() = keep[0];
        h.MountedMaxLookingUp() = keep[1];
        h.MountedMaxLookingDown() = keep[2];
        h.FlyingMaxLookingUp() = keep[3];
        h.FlyingMaxLookingDown() = keep[4];
        h.SetLookAngle(static_cast<float>(lookDegrees * 3.14159265358979323846 / 180.0));
        if (name == "load")
        {
            // The loaded game's player has fresh 3D: drawn, in its place.
            Game::Node::Flags(h.HumanThirdPerson().Root()) &= ~Game::Node::kNotDrawn;
            if (send)
                send(SKSE::kMessagePostLoadGame);
            m_DrawnAfterMessage3 = (Game::Node::Flags(h.HumanThirdPerson().Root()) & Game::Node::kNotDrawn) == 0;
        }
    }

    Row World::Frame(int index, int segment, GameWindow& window, const std::string& screenshot)
    {
        Host& h = *m_Host;
        Row row;
        // The window's messages and the input devices, first thing in the frame.
        window.BeginFrame(row.input);
        window.Observe(row.windows);
        row.clientWidth = window.ClientWidth();
        row.clientHeight = window.ClientHeight();
        while (m_Step < m_Script->steps.size() && m_Script->steps[m_Step].at <= m_SegmentFrame)
            m_Script->steps[m_Step++].apply(h);
        // The game attaches an effect to the player as the situation begins.
        m_AttachEffect = ++m_SegmentFrame == 1;

        row.frame = index;
        row.segment = segment;
        m_Row = &row;
        LorvaneModel::Skeleton& third = h.ThirdPersonTree();
        std::vector<float> scales(static_cast<std::size_t>(third.Count()));
        for (int i = 0; i < third.Count(); ++i)
            scales[static_cast<std::size_t>(i)] = Game::Node::LocalScale(third.Node(i));

        LARGE_INTEGER start, end, rate;
        ::QueryPerformanceCounter(&start);

        // 1. Main update.
        Call(kMainUpdate, this, nullptr, nullptr, nullptr);
        // 2. Camera update: the state's own update places the game's
        // camera from the player, then the plug-in's update runs.
        Call(kUpdateCamera, h.CurrentState(), nullptr, nullptr, nullptr);
        row.gameCamera = Of(h.GameCamera());
        row.camera = At(Game::Node::WorldTranslation(h.CameraNode()));
        row.player = Of(h.PlayerPosition());
        row.headTurn = h.HeadTurnDegrees();
        row.cameraTurn = h.CameraTurnDegrees();
        if (void* head = Head())
            row.head = At(Game::Node::WorldTranslation(head));
        // 3. Node update.
        const std::uint32_t before = h.Nodes().thirdPersonRootCalls;
        Game::NodeUpdateRecord record{h.NodeUpdateTime(), kRecordFlags};
        Call(kNodeUpdate, h.ThirdPersonRoot(), &record, &m_NodeOwner, nullptr);
        Call(kBothRoots, h.Player(), nullptr, reinterpret_cast<void*>(1), nullptr);
        Game::NodeUpdateRecord first{h.NodeUpdateTime(), kRecordFlags};
        m_UpdateNode(h.FirstPersonRoot(), &first);
        row.body = At(Game::Node::WorldTranslation(h.ThirdPersonTree().Root()));
        ::QueryPerformanceCounter(&end);
        // 4. Present, on the render thread, while the next frame runs.
        PresentJob job;
        job.frame = index;
        job.screenshot = screenshot;
        SituationColour(m_SituationIndex, job.colour);
        window.Present(job);
        ++m_Presents;

        ::QueryPerformanceFrequency(&rate);
        row.micros = 1e6 * static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(rate.QuadPart);

        // What the frame left behind.
        row.cameraId = h.CameraId();
        row.worldFOV = Game::Camera::WorldFOV(h.Camera());
        row.firstPersonFOV = Game::Camera::FirstPersonFOV(h.Camera());
        row.nearDistance = h.CameraNodeNearDistance();
        const std::uint32_t updates = h.Nodes().thirdPersonRootCalls - before;
        for (std::uint32_t k = 0; k < updates && k < LorvaneModel::NodeUpdateLog::kKeep; ++k)
            if (const auto* u = h.Nodes().ThirdPersonFromEnd(static_cast<int>(k)))
                for (int i = 0; i < u->hiddenCount; ++i)
                {
                    const std::string name = u->hiddenNames[static_cast<std::size_t>(i)];
                    if (std::find(row.hidden.begin(), row.hidden.end(), name) == row.hidden.end())
                        row.hidden.push_back(name);
                }
        std::sort(row.hidden.begin(), row.hidden.end());
        if (void* arm = h.FirstPersonNode("NPC L UpperArm [LUar]"))
            row.armLeft = Game::Node::LocalScale(arm);
        if (void* arm = h.FirstPersonNode("NPC R UpperArm [RUar]"))
            row.armRight = Game::Node::LocalScale(arm);
        row.sittingDown = h.SittingMaxLookingDown();
        row.mountedUp = h.MountedMaxLookingUp();
        row.mountedDown = h.MountedMaxLookingDown();
        row.flyingUp = h.FlyingMaxLookingUp();
        row.flyingDown = h.FlyingMaxLookingDown();
        row.bodyDrawn = (Game::Node::Flags(third.Root()) & Game::Node::kNotDrawn) == 0;
        for (int i = 0; i < third.Count(); ++i)
            if (Game::Node::LocalScale(third.Node(i)) != scales[static_cast<std::size_t>(i)])
                row.scalesRestored = false;
        m_Row = nullptr;
        return row;
    }

    void World::MainUpdateWork()
    {
        Host& h = *m_Host;
        Row& row = *m_Row;
        // Input: the left stick against the dead zone.
        row.stickMoved = reinterpret_cast<GamepadFn>(m_Routines[kGamepadTest])(kStick, &row.threshold) != 0;
        // The actor's animation: which arms to use.
        row.armQuery[0] = static_cast<int>(Call(kArmQuery1, h.Player()) & 0xFF);
        row.armQuery[1] = static_cast<int>(Call(kArmQuery2, h.Player()) & 0xFF);
        row.armQuery[2] = static_cast<int>(Call(kArmQuery3, h.Player()) & 0xFF);
        row.armQuery[3] = Call(kVirtualCall468, &m_ArmObject) == Host::kVirtualCall468Result ? 1 : 0;
        // The gated routine.
        const std::uint32_t gated = h.Calls().gated;
        ++m_GatedCalls;
        m_Gated(h.Player(), h.Camera(), nullptr);
        row.gatedRan = h.Calls().gated != gated;
        // The camera's two notification routines, each at a moment of
        // its own: the first when the view leaves the player's eyes
        // (first person left, or the map or a dialogue opened over
        // it), the second when it comes back.
        const int id = h.CameraId();
        const bool menu = h.IsMenuOpen("MapMenu") || h.IsMenuOpen("Dialogue Menu");
        if (m_LastCameraId != kNoCameraYet)
        {
            const bool wasFirst = m_LastCameraId == Game::CameraId::FirstPerson;
            const bool isFirst = id == Game::CameraId::FirstPerson;
            if ((wasFirst && !isFirst) || (menu && !m_MenuWasOpen))
            {
                ++m_FlagCalls[0];
                m_Flag1(h.Camera());
            }
            if ((!wasFirst && isFirst) || (!menu && m_MenuWasOpen))
            {
                ++m_FlagCalls[1];
                m_Flag2(h.Camera());
            }
        }
        m_LastCameraId = id;
        m_MenuWasOpen = menu;
        // An effect attached to the player when a situation starts.
        if (m_AttachEffect)
        {
            m_AttachEffect = false;
            void* effect = h.EffectObject();
            Call(kModelEffect1, effect, h.Player());
            Call(kModelEffect2, effect, h.Player());
            Call(kShaderEffect1, effect, h.Player());
            Call(kShaderEffect2, effect, h.Player());
            const auto& c = h.Calls();
            for (const auto* e : {&c.modelReferenceEffect1, &c.modelReferenceEffect2,
                                  &c.shaderReferenceEffect1, &c.shaderReferenceEffect2})
                row.effects += (e->byteBDBAtLastCall & 1) ? '1' : '0';
        }
        // The pitch code and the two load sites.
        row.nopRan = static_cast<int>(Call(kPitchSite1, h.Player()) & 0xFF) +
                     static_cast<int>(Call(kPitchSite2, h.Player()) & 0xFF) +
                     static_cast<int>(Call(kPitchSite3, h.Player()) & 0xFF);
        row.load1 = static_cast<int>(Call(kLoadSite1) & 0xFFFFFFFF);
        row.load2 = static_cast<int>(Call(kLoadSite2, h.Player()) & 0xFFFFFFFF);
    }

    void* World::Head() const
    {
        for (const char* name : kHeadNames)
            if (void* head = m_Host->ThirdPersonNode(name))
                return head;
        return nullptr;
    }
}
