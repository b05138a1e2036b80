/*
 * Plays a scenario through the game routines planted in the running executable and records what
 * each frame leaves behind. Play builds a World, which fills the image's link block and globals,
 * and then loads the plug-in, so that it meets a game already in place. A frame goes from the
 * window's input through the planted main, camera and node updates to a present, and yields one
 * Row; planted code gets back into World through s_World and m_Row. After the last frame the
 * window is closed, the plug-ins' threads are watched for their end, and the rows become the
 * trace, the summary and the report.
 */
#include "Play.h"

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <vector>

#include "GameCode.h"
#include "GameWindow.h"
#include "ModelHost.h"
#include "Situations.h"
#include "game/EntryPoints.h"
#include "game/GameLayout.h"
#include "platform/Platform.h"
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
        // Must exceed the highest slot used: 0x468 / 8 is 141, 0x2A8 / 8 is 85. A larger slot
        // constant needs a larger table, or the constructor of World would write past its end.
        constexpr std::size_t kObjectSlots = 160;

        // Tried in this order by World::Head; the first name the third-person tree knows wins.
        const char* const kHeadNames[] = {"NPC Head [Head]", "NPC Head"};

        class World;
        // Planted code calls plain functions and has no World to hand them, so GameMainUpdate
        // finds it here. It is set at the very end of World's constructor and cleared by the
        // destructor, and null means that no World is ready.
        World* s_World = nullptr;

        // Ends the process with status 3, which keeps a broken set-up apart from the status 1 Play
        // returns for an unwritten trace. std::exit does not unwind the stack, so the destructors
        // of Play's locals, such as the window and the World, do not run.
        [[noreturn]] void Die(const std::string& what)
        {
            std::fprintf(stderr, "stand-in: %s\n", what.c_str());
            std::fflush(stderr);
            std::exit(3);
        }

        // Fills each slot that no routine is expected to call. A call through a wrong offset then
        // stops at once with a message, instead of jumping to whatever a null or stale pointer
        // leads to.
        void GAME_CALL UnexpectedVirtual(void* self)
        {
            std::fprintf(stderr, "stand-in: unexpected virtual call on a game object (%p)\n", self);
            std::fflush(stderr);
            std::abort();
        }

        // A game object with its own table of operations.
        struct GameObject
        {
            // Must stay the first member: a virtual call reads the table's address from the first
            // eight bytes of the object.
            void** table = nullptr;
            alignas(16) std::uint8_t data[0x400] = {};
        };
        // A table of operations in the layout a virtual call expects: the operation at byte offset
        // N sits in slot N / 8. All slots start as UnexpectedVirtual, and World then replaces the
        // one slot that each of its two tables needs.
        struct ObjectTable
        {
            void* slots[kObjectSlots];
            ObjectTable()
            {
                for (void*& s : slots)
                    s = reinterpret_cast<void*>(&UnexpectedVirtual);
            }
        };

        struct Vec
        {
            float x = 0, y = 0, z = 0;
        };
        // Reads three floats in a row, so the pointer must lead to at least x, y and z.
        Vec At(const float* v) { return {v[0], v[1], v[2]}; }
        Vec Of(const LorvaneModel::Vec3& v) { return {v.x, v.y, v.z}; }
        float Distance(const Vec& a, const Vec& b)
        {
            return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
        }

        // One frame's record and one line of the trace. World::Frame fills most of it, and
        // MainUpdateWork adds its part through m_Row in the middle of the frame. Play sets ms once
        // Frame has returned, and drawnOver only after the window is closed.
        struct Row
        {
            int frame = 0;
            // Index into the scenario's timeline, from which WriteTrace takes the situation's
            // name.
            int segment = 0;
            int cameraId = 0;
            float worldFOV = 0, firstPersonFOV = 0, nearDistance = 0;
            Vec gameCamera, camera, head;
            Vec player;  // the actor's position this frame
            Vec body;    // the third-person root at the end of the frame
            float headTurn = 0, cameraTurn = 0;  // degrees away from the game's camera
            std::vector<std::string> hidden;
            float armLeft = 0, armRight = 0;
            float sittingDown = 0, mountedUp = 0, mountedDown = 0, flyingUp = 0, flyingDown = 0;
            // Written by the planted gamepad test through its pointer argument, so it shows the
            // dead zone the test worked with.
            float threshold = 0;
            bool stickMoved = false;
            // The first three hold the low byte of an arm query's result. The fourth is 1 when the
            // call through slot 0x468 returned exactly the host's expected value, and 0 otherwise.
            int armQuery[4] = {};
            bool gatedRan = false;
            bool bodyDrawn = false;
            // Stays true only when each node of the third-person tree ends the frame with exactly
            // the local scale it had before the main update.
            bool scalesRestored = true;
            // The sum of the low bytes that the three pitch routines return.
            int nopRan = 0;
            int load1 = 0, load2 = 0;
            // Four characters in the order of the calls (model 1, model 2, shader 1, shader 2) on
            // the frame that attaches an effect, and empty on the others.
            std::string effects;  // bit 0 of the player's byte +0xBDB as each effect routine saw it
            WindowRead windows;   // the window in front and the pointer, at the start of the frame
            bool drawnOver = false;  // the presented picture carried something over its top rows
            InputRead input;      // what the input devices gave this frame
            int clientWidth = 0, clientHeight = 0;
            // Time spent in the main, camera and node updates. Reading the input before them and
            // handing over the present after them are left out.
            double micros = 0;
            double ms = 0;       // when the frame started, after message 8
        };

        // Does not return for an unknown name, so callers can use the reference without a check.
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
            // The index wraps around the twelve colours, so a situation numbered 13 gets entry 1.
            // The modulo also keeps any further situation inside the table.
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
            // The planted UpdateNodeFn calls this through the node's table, and the host does the
            // actual update. The third argument is not used.
            Host::UpdateNode(node, record);
        }
        std::uint64_t s_AfterNodeUpdates = 0;
        void GAME_CALL AfterNodeUpdate(void*) { ++s_AfterNodeUpdates; }

        using Routine4 = std::uint64_t(GAME_CALL*)(void*, void*, void*, void*);
        using GamepadFn = std::uint32_t(GAME_CALL*)(float stick, float* threshold);
        using FlagFn = float(GAME_CALL*)(void*);
        using GatedFn = std::uint64_t(GAME_CALL*)(void*, void*, void*);

        // The game around the planted routines: it resolves their addresses, places the host's
        // objects where the image's code looks for them, and runs the frames. It keeps pointers
        // into its own members and registers itself in s_World, so it must stay at one address for
        // its whole life. Begin has to come before the first Frame, because Frame reads the script
        // that Begin selects.
        class World
        {
        public:
            World()
            {
                m_Image = Platform::MainModule();
                m_Base = m_Image.base;
                m_Links = reinterpret_cast<LinkBlock*>(m_Base + kLinkOffset);
                m_Far = reinterpret_cast<FarData*>(m_Base + kFarDataOffset);
                const auto* directory = reinterpret_cast<const Directory*>(m_Base + kDirectoryOffset);
                // Checked before the directory's offsets are used: without the magic they would be
                // arbitrary bytes, and the routine addresses made from them would lead anywhere.
                if (std::memcmp(directory->magic, kDirectoryMagic, sizeof kDirectoryMagic) != 0)
                    Die("this image has no game routines");
                // The directory holds offsets from the image's base. Adding the base here gives
                // addresses that Call can use wherever the image was loaded.
                for (std::uint32_t r = 0; r < kRoutineCount; ++r)
                    m_Routines[r] = m_Base + directory->routine[r];

                using namespace EntryPoints;
                // Each global is found by the entry point's signature, not by a fixed address. The
                // host then works on the very variables that the image's own instructions refer
                // to, so both sides see the same values.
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
                // Each link is the address at which a planted routine leaves the image for C++.
                // They are all set before Play loads the plug-in or calls a routine, since a jump
                // through an unset link would go astray.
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
                // Pi / 180, about 0.01745, which turns degrees into radians.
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
                // The slot belongs to the scene nodes' own table in the model. Without it the
                // planted UpdateNodeFn would not reach NodeVirtualUpdate with its first call.
                LorvaneModel::SetNodeSlot(kNodeUpdateSlot, reinterpret_cast<void*>(&NodeVirtualUpdate));
                m_OwnerTable.slots[kAfterNodeUpdateSlot] = reinterpret_cast<void*>(&AfterNodeUpdate);
                m_NodeOwner.table = m_OwnerTable.slots;
                // This slot leads to the target function inside the image, not straight to the
                // host. The call therefore runs the planted function first, and the link set above
                // takes it on to Host::VirtualCall468Target.
                m_ArmTable.slots[kVirtualCall468Slot] = reinterpret_cast<void*>(Resolve(VirtualCall468TargetFn));
                m_ArmObject.table = m_ArmTable.slots;

                m_UpdateNode = reinterpret_cast<Game::UpdateNodeFnType>(Resolve(UpdateNodeFn));
                // The name is qualified because the function type GatedFn, declared in this
                // namespace, hides the entry point of the same name that the using directive
                // brings in.
                m_Gated = reinterpret_cast<GatedFn>(Resolve(EntryPoints::GatedFn));
                m_Flag1 = reinterpret_cast<FlagFn>(Resolve(FlagHookFn1));
                m_Flag2 = reinterpret_cast<FlagFn>(Resolve(FlagHookFn2));

                // Comes last, so that a main update cannot reach MainUpdateWork before the members
                // it uses are set.
                s_World = this;
            }

            ~World() { s_World = nullptr; }

            Host& host() { return *m_Host; }
            const LinkBlock& Links() const { return *m_Links; }
            std::uint64_t FlagCalls(int which) const { return m_FlagCalls[which]; }
            std::uint64_t GatedCalls() const { return m_GatedCalls; }
            std::uint64_t Presents() const { return m_Presents; }

            // The first frame of a segment: the situation's start.
            void Begin(const Segment& segment, const std::function<void(unsigned)>& send)
            {
                Host& h = *m_Host;
                // Undoes the zoom of an earlier "talk" before anything else. With two "talk"
                // segments in a row, the second would otherwise save 60 as the value to go back to
                // and the zoom would stay for good.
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
                // With steps in the script the count starts at -1, so a step at 0 is not yet due
                // in the first frame and runs in the second, which is also the one that attaches
                // the effect. Without steps the count starts at 0 and the effect comes in the
                // first frame.
                m_Step = 0;
                // A situation begins from standing in first person: its first
                // frame is that start, its own steps follow from the second.
                m_SegmentFrame = m_Script->steps.empty() ? 0 : -1;
                const std::string& name = segment.situation;
                // These two open over whatever the previous segment left: there is no reset, so
                // the player and the camera stay as they were. Starting at 0 makes steps at 0 due
                // in the first frame.
                if (name == "map" || name == "talk")
                {
                    m_SegmentFrame = 0;
                    // Closes what an earlier segment may have left open, so that the map and a
                    // dialogue are not open together.
                    h.CloseAllMenus();
                    if (name == "map")
                        h.OpenMap();
                    else
                    {
                        h.OpenDialogue();
                        // The value must be saved before the next line overwrites it; the next
                        // Begin writes it back.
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
                if (name == "load")
                {
                    // The loaded game's player has fresh 3D: drawn, in its place.
                    Game::Node::Flags(h.HumanThirdPerson().Root()) &= ~Game::Node::kNotDrawn;
                    // `send` is empty when the plug-in refused to load, and calling an empty
                    // std::function would throw.
                    if (send)
                        send(SKSE::kMessagePostLoadGame);
                    // Read straight after the message, with the flag cleared just before it, so a
                    // false here means that the body was hidden while the message was handled. The
                    // value stays until the next "load" segment; Play writes it to the report.
                    m_DrawnAfterMessage3 = (Game::Node::Flags(h.HumanThirdPerson().Root()) & Game::Node::kNotDrawn) == 0;
                }
            }

            bool DrawnAfterMessage3() const { return m_DrawnAfterMessage3; }

            // Runs one frame in the order the game has: input, main update, camera update, node
            // update, present. The order matters to the record, since the camera and head are read
            // between the camera and node updates, and the body's place only after the last node
            // update. `index` is the frame's number over the whole run and `segment` its place in
            // the timeline; an empty `screenshot` means none is saved.
            Row Frame(int index, int segment, GameWindow& window, const std::string& screenshot)
            {
                Host& h = *m_Host;
                Row row;
                // The window's messages and the input devices, first thing in the frame.
                window.BeginFrame(row.input);
                // Needs BeginFrame first, which has just handled the window's messages for this
                // frame.
                window.Observe(row.windows);
                row.clientWidth = window.ClientWidth();
                row.clientHeight = window.ClientHeight();
                // Applies all steps that have come due, several in one frame if need be. It stops
                // at the first that is not due, so a script's steps must be sorted by `at`: with
                // steps at 0, 5 and 3, the last would wait until frame 5.
                while (m_Step < m_Script->steps.size() && m_Script->steps[m_Step].at <= m_SegmentFrame)
                    m_Script->steps[m_Step++].apply(h);
                // The game attaches an effect to the player as the situation begins.
                m_AttachEffect = ++m_SegmentFrame == 1;

                row.frame = index;
                row.segment = segment;
                // MainUpdateWork is reached through planted code that knows nothing of the row, so
                // it is left here for it. The pointer leads to a local and is cleared before the
                // function returns.
                m_Row = &row;
                LorvaneModel::Skeleton& third = h.ThirdPersonTree();
                // The scales before any update of this frame; the loop near the end compares them
                // with what the frame leaves.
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
                // Taken now because the node updates below could still change what the camera
                // update has just set.
                row.gameCamera = Of(h.GameCamera());
                row.camera = At(Game::Node::WorldTranslation(h.CameraNode()));
                row.player = Of(h.PlayerPosition());
                row.headTurn = h.HeadTurnDegrees();
                row.cameraTurn = h.CameraTurnDegrees();
                // When neither head name is found the head stays at 0, 0, 0, and the trace's
                // cam_head is then the camera's distance from the origin.
                if (void* head = Head())
                    row.head = At(Game::Node::WorldTranslation(head));
                // 3. Node update.
                const std::uint32_t before = h.Nodes().thirdPersonRootCalls;
                Game::NodeUpdateRecord record{h.NodeUpdateTime(), kRecordFlags};
                // The routine gets m_NodeOwner as its third argument, an object whose table
                // answers only the call after the node update; any other virtual call on it ends
                // in UnexpectedVirtual.
                Call(kNodeUpdate, h.ThirdPersonRoot(), &record, &m_NodeOwner, nullptr);
                // The third argument is the plain value 1 carried in a pointer's place, not an
                // address, and must not be followed.
                Call(kBothRoots, h.Player(), nullptr, reinterpret_cast<void*>(1), nullptr);
                // A record of its own for the first-person tree, so that nothing the earlier
                // update may have written into the first record carries over.
                Game::NodeUpdateRecord first{h.NodeUpdateTime(), kRecordFlags};
                m_UpdateNode(h.FirstPersonRoot(), &first);
                row.body = At(Game::Node::WorldTranslation(h.ThirdPersonTree().Root()));
                ::QueryPerformanceCounter(&end);
                // 4. Present, on the render thread, while the next frame runs.
                PresentJob job;
                job.frame = index;
                job.screenshot = screenshot;
                SituationColour(m_SituationIndex, job.colour);
                // The clock was read before this call because it can wait for the previous frame's
                // present, and that wait should not count as time of the game's update.
                window.Present(job);
                ++m_Presents;

                ::QueryPerformanceFrequency(&rate);
                // Ticks to microseconds: 2,500 ticks at a rate of 10,000,000 a second give 250.
                row.micros = 1e6 * static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(rate.QuadPart);

                // What the frame left behind.
                row.cameraId = h.CameraId();
                row.worldFOV = Game::Camera::WorldFOV(h.Camera());
                row.firstPersonFOV = Game::Camera::FirstPersonFOV(h.Camera());
                row.nearDistance = h.CameraNodeNearDistance();
                // The number of third-person root updates in this frame alone. If the host's
                // counter went from 7 to 9, that is 2, and the loop looks at the last two log
                // entries. The log keeps kKeep entries, hence the second bound; a name hidden in
                // several updates is listed once.
                const std::uint32_t updates = h.Nodes().thirdPersonRootCalls - before;
                for (std::uint32_t k = 0; k < updates && k < LorvaneModel::NodeUpdateLog::kKeep; ++k)
                    if (const auto* u = h.Nodes().ThirdPersonFromEnd(static_cast<int>(k)))
                        for (int i = 0; i < u->hiddenCount; ++i)
                        {
                            const std::string name = u->hiddenNames[static_cast<std::size_t>(i)];
                            if (std::find(row.hidden.begin(), row.hidden.end(), name) == row.hidden.end())
                                row.hidden.push_back(name);
                        }
                // Sorted so that the column does not depend on the order in which the nodes were
                // hidden.
                std::sort(row.hidden.begin(), row.hidden.end());
                // An arm that is missing from the first-person tree leaves its scale at 0, the
                // same as an arm scaled away.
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
                // An exact comparison on purpose of the record: a scale that was changed and put
                // back gives the same float, while one that is merely close counts as not
                // restored.
                for (int i = 0; i < third.Count(); ++i)
                    if (Game::Node::LocalScale(third.Node(i)) != scales[static_cast<std::size_t>(i)])
                        row.scalesRestored = false;
                m_Row = nullptr;
                return row;
            }

            // The main update's own work, inside the routine MainUpdateCallSite calls.
            void MainUpdateWork()
            {
                // Runs only inside Frame, between the lines that set and clear m_Row; anywhere
                // else the reference taken below would come from a null pointer. The calls go
                // through planted routines, and their results and the host's counters land in the
                // row.
                Host& h = *m_Host;
                Row& row = *m_Row;
                // Input: the left stick against the dead zone.
                row.stickMoved = reinterpret_cast<GamepadFn>(m_Routines[kGamepadTest])(kStick, &row.threshold) != 0;
                // The actor's animation: which arms to use.
                row.armQuery[0] = static_cast<int>(Call(kArmQuery1, h.Player()) & 0xFF);
                // The mask keeps the byte the routine leaves in al. Under the Windows x64
                // convention the rest of rax is undefined for such a result, so the full value
                // could differ from run to run.
                row.armQuery[1] = static_cast<int>(Call(kArmQuery2, h.Player()) & 0xFF);
                row.armQuery[2] = static_cast<int>(Call(kArmQuery3, h.Player()) & 0xFF);
                row.armQuery[3] = Call(kVirtualCall468, &m_ArmObject) == Host::kVirtualCall468Result ? 1 : 0;
                // The gated routine.
                const std::uint32_t gated = h.Calls().gated;
                // Counts the calls the game made, while the host's own counter tells how many
                // arrived. The two are compared: gatedRan is set only when the host's counter
                // moved during this call.
                ++m_GatedCalls;
                m_Gated(h.Player(), h.Camera(), nullptr);
                row.gatedRan = h.Calls().gated != gated;
                // The camera's two notification routines, each at a moment of
                // its own: the first when the view leaves the player's eyes
                // (first person left, or the map or a dialogue opened over
                // it), the second when it comes back.
                const int id = h.CameraId();
                const bool menu = h.IsMenuOpen("MapMenu") || h.IsMenuOpen("Dialogue Menu");
                // On the very first frame there is no earlier camera to compare with, so neither
                // routine runs.
                if (m_LastCameraId != kNoCameraYet)
                {
                    const bool wasFirst = m_LastCameraId == Game::CameraId::FirstPerson;
                    const bool isFirst = id == Game::CameraId::FirstPerson;
                    // Compares with the frame before, so it fires once per change and not while
                    // the state lasts. Opening the map in first person leaves the camera id alone,
                    // but menu is true and m_MenuWasOpen false, so the first routine runs; closing
                    // it runs the second. A frame that leaves first person and also closes a menu
                    // runs both.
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
                // Stored after both tests, because they need the values of the previous frame.
                m_LastCameraId = id;
                m_MenuWasOpen = menu;
                // An effect attached to the player when a situation starts.
                if (m_AttachEffect)
                {
                    m_AttachEffect = false;
                    void* effect = h.EffectObject();
                    // The four routines run in this order, and the loop below reads the host's
                    // records in the same order, so character n of `effects` belongs to call n.
                    // With bit 0 seen by all but the second, the text is "1011".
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
                // Keeps the low 32 bits of the result, the width of the int it is stored in.
                row.load1 = static_cast<int>(Call(kLoadSite1) & 0xFFFFFFFF);
                row.load2 = static_cast<int>(Call(kLoadSite2, h.Player()) & 0xFFFFFFFF);
            }

        private:
            template <class T>
            T* Variable(const GameEntryPoint& entry)
            {
                // The type is the caller's word: nothing checks that the variable at that address
                // is a T.
                return reinterpret_cast<T*>(Resolve(entry));
            }

            // Finds an entry point in the image by its signature. Any status other than Found ends
            // the program, so callers get an address without having to check it.
            std::uintptr_t Resolve(const GameEntryPoint& entry)
            {
                const auto probe = EntryPoints::TryResolve(entry, m_Image);
                if (probe.resolution.status != Scanner::Status::Found)
                    Die(std::string("the game image lacks ") + entry.Name());
                return probe.resolution.address;
            }

            // The global a load-and-jump sequence (48 8B 0D <rel32>) loads into rcx.
            void** ThunkGlobal(const GameEntryPoint& entry)
            {
                // The instruction is seven bytes long: three of opcode, then a signed 32-bit
                // displacement counted from the instruction's end. With the sequence at 0x1000 and
                // a displacement of 0x20, the global lies at 0x1000 + 7 + 0x20 = 0x1027. memcpy
                // reads the displacement because it is not aligned.
                const std::uintptr_t thunk = Resolve(entry);
                std::int32_t rel = 0;
                std::memcpy(&rel, reinterpret_cast<const void*>(thunk + 3), 4);
                return reinterpret_cast<void**>(thunk + 7 + static_cast<std::intptr_t>(rel));
            }

            // Passes four arguments whatever the routine takes: on x64 Windows they travel in
            // registers, and a routine with fewer parameters ignores the rest. This suits integers
            // and pointers only. A float goes in an xmm register, which is why the gamepad test is
            // called through its own type.
            std::uint64_t Call(Routine r, void* a = nullptr, void* b = nullptr, void* c = nullptr, void* d = nullptr)
            {
                return reinterpret_cast<Routine4>(m_Routines[r])(a, b, c, d);
            }

            void* Head() const
            {
                for (const char* name : kHeadNames)
                    if (void* head = m_Host->ThirdPersonNode(name))
                        return head;
                return nullptr;
            }

            Platform::ImageSpan m_Image{};
            std::uintptr_t m_Base = 0;
            LinkBlock* m_Links = nullptr;
            FarData* m_Far = nullptr;
            // Addresses, already with the image's base added, indexed by Routine.
            std::uintptr_t m_Routines[kRoutineCount] = {};
            std::unique_ptr<Host> m_Host;
            // The objects below hold pointers to these slots, so the tables must live as long as
            // the objects do.
            ObjectTable m_OwnerTable, m_ArmTable;
            GameObject m_NodeOwner, m_ArmObject;
            Game::UpdateNodeFnType m_UpdateNode = nullptr;
            GatedFn m_Gated = nullptr;
            FlagFn m_Flag1 = nullptr, m_Flag2 = nullptr;

            const LorvaneModel::Situation* m_Script = nullptr;
            // Index of the script's next step that has not been applied; Begin puts it back to 0.
            std::size_t m_Step = 0;
            int m_SegmentFrame = 0;
            int m_SituationIndex = 0;
            bool m_AttachEffect = false;
            bool m_InDialogue = false;
            float m_FOVBeforeDialogue = 0;
            bool m_DrawnAfterMessage3 = true;
            static constexpr int kNoCameraYet = -2;
            // This and m_MenuWasOpen are not reset by Begin, so a change of view between two
            // segments is noticed in the first frame of the later one.
            int m_LastCameraId = kNoCameraYet;
            bool m_MenuWasOpen = false;
            // Set only while Frame runs.
            Row* m_Row = nullptr;
            std::uint64_t m_FlagCalls[2] = {};
            std::uint64_t m_GatedCalls = 0;
            std::uint64_t m_Presents = 0;
        };

        // The main update's routine: the model's (the actor moves, its roots
        // go back to where it stands, the animation moves the head), then the
        // rest of the game's update.
        void GAME_CALL GameMainUpdate(void* a, void* b, void* c, void* d)
        {
            // The host's update must come first: it moves the actor and the head, and
            // MainUpdateWork then queries the state that results.
            Host::MainUpdateTarget(a, b, c, d);
            if (s_World)
                s_World->MainUpdateWork();
        }

        // ---- output -----------------------------------------------------------------

        // This process's threads by the module their start routine lies in, as
        // a debugger lists them: "NAME:COUNT" joined with ' ', by name.
        // `plugins` (when given) gets the ids of those started in a module
        // loaded from the game's plug-in folder.
        std::string ThreadStarts(std::set<DWORD>* plugins = nullptr)
        {
            using QueryFn = LONG(NTAPI*)(HANDLE, int, void*, ULONG, ULONG*);
            constexpr int kThreadStartAddress = 9;   // ThreadQuerySetWin32StartAddress
            // Looked up once and kept. When ntdll.dll does not offer the function the pointer is
            // null, and each thread is then counted as "(unknown)".
            static const auto query = reinterpret_cast<QueryFn>(
                reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "NtQueryInformationThread")));
            std::map<std::string, int> counts;
            // Cleared first because Play passes the same set again and again while it waits; ids
            // of ended threads would otherwise stay in it.
            if (plugins)
                plugins->clear();
            // A thread snapshot covers the whole system whatever process id is given, hence the
            // comparison with this process's id in the loop.
            HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
            if (snapshot == INVALID_HANDLE_VALUE)
                return "(unknown)";
            THREADENTRY32 entry{};
            // Thread32First fails unless the structure's size is filled in beforehand.
            entry.dwSize = sizeof entry;
            for (BOOL more = ::Thread32First(snapshot, &entry); more; more = ::Thread32Next(snapshot, &entry))
            {
                if (entry.th32OwnerProcessID != ::GetCurrentProcessId())
                    continue;
                std::string name = "(unknown)";
                // This can fail, for one when the thread has ended since the snapshot. It is then
                // still counted, under "(unknown)".
                HANDLE thread = ::OpenThread(THREAD_QUERY_INFORMATION, FALSE, entry.th32ThreadID);
                void* start = nullptr;
                if (thread && query && query(thread, kThreadStartAddress, &start, sizeof start, nullptr) == 0)
                {
                    HMODULE module = nullptr;
                    char path[MAX_PATH] = {};
                    // With the first flag the second parameter is an address inside the module,
                    // not a name. The second flag leaves the module's reference count alone, so
                    // looking at a thread does not keep its DLL loaded. An address in no module
                    // takes the else branch.
                    if (::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                                 GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                             static_cast<const char*>(start), &module) &&
                        ::GetModuleFileNameA(module, path, MAX_PATH))
                    {
                        name = path;
                        std::string lower = name;
                        for (char& c : lower)
                            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                        // The search is on a lower-case copy because Windows paths ignore case;
                        // the reported name keeps its own spelling.
                        if (plugins && lower.find("\\data\\skse\\plugins\\") != std::string::npos)
                            plugins->insert(entry.th32ThreadID);
                        name = name.substr(name.find_last_of("\\/") + 1);
                    }
                    else
                        name = "(no module)";
                }
                if (thread)
                    ::CloseHandle(thread);
                ++counts[name];
            }
            ::CloseHandle(snapshot);
            std::string out;
            // The map is ordered by name, so equal sets of threads give equal text, for example
            // "a.dll:2 b.dll:1".
            for (const auto& [name, count] : counts)
                out += (out.empty() ? "" : " ") + name + ":" + std::to_string(count);
            return out;
        }

        // Four significant digits for the narrow columns of the summary: 75 stays "75" and
        // 0.123456 becomes "0.1235".
        std::string Number(float v)
        {
            char text[32];
            std::snprintf(text, sizeof text, "%.4g", static_cast<double>(v));
            return text;
        }

        std::string Join(const std::vector<std::string>& names, const char* separator)
        {
            std::string out;
            for (const auto& n : names)
                out += (out.empty() ? "" : separator) + n;
            return out;
        }

        // Names a companion file: "run.csv" with "-hidden.csv" gives "run-hidden.csv". A path
        // without the ending is kept whole, so "run" gives "run-hidden.csv" as well, and a bare
        // ".csv" is not cut down to nothing.
        std::string Sibling(const std::string& csv, const std::string& suffix)
        {
            const std::string stem = csv.size() > 4 && csv.compare(csv.size() - 4, 4, ".csv") == 0
                                         ? csv.substr(0, csv.size() - 4)
                                         : csv;
            return stem + suffix;
        }

        // Writes the trace and its two companion files. False when any of them cannot be opened or
        // closed; files written up to then stay on disk.
        bool WriteTrace(const std::string& path, const Scenario& scenario, const std::vector<Row>& rows,
                        const std::vector<std::pair<int, int>>& segments)
        {
            std::FILE* f = std::fopen(path.c_str(), "wb");
            if (!f)
                return false;
            // The header, the format string and the argument list below go by position alone. A
            // new column has to be added at the same place in all three, and the last four columns
            // are in the separate fprintf calls.
            std::fprintf(f, "frame,situation,camera_id,world_fov,fp_fov,near,game_cam_x,game_cam_y,game_cam_z,"
                            "cam_x,cam_y,cam_z,head_x,head_y,head_z,cam_head,hidden,fp_arm_l,fp_arm_r,"
                            "sitting_max_down,mounted_max_up,mounted_max_down,flying_max_up,flying_max_down,"
                            "pad_threshold,stick_moved,arm_query1,arm_query2,arm_query3,vcall468,gated_ran,"
                            "body_drawn,scales_restored,nop_ran,load_imm1,load_imm2,effects,player_x,player_y,player_z,"
                            "cam_player,body_x,body_y,body_z,head_turn,cam_turn,mouse_dx,mouse_dy,mouse_wheel,mouse_buttons,"
                            "mouse_events,key_events,keys_down,client_w,client_h,frame_us,time_ms,key_log,input_detour");
            // The editor as the game can see it: its window in front (the
            // overlay), or its menu drawn over the game's picture.
            std::fprintf(f, ",front,cursor_x,cursor_y,editor_open\n");
            for (const Row& r : rows)
            {
                std::fprintf(f,
                             "%d,%s,%d,%.6g,%.6g,%.6g,%.6g,%.6g,%.6g,%.6g,%.6g,%.6g,%.6g,%.6g,%.6g,%.6g,%s,%.6g,%.6g,"
                             "%.6g,%.6g,%.6g,%.6g,%.6g,%.6g,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%s,%.6g,%.6g,%.6g,%.6g,%.6g,"
                             "%.6g,%.6g,%.6g,%.6g,%d,%d,%d,%u,%d,%d,%s,%d,%d,%.3f,%.1f,%s,%s",
                             r.frame, scenario.timeline[static_cast<std::size_t>(r.segment)].situation.c_str(),
                             r.cameraId, r.worldFOV, r.firstPersonFOV, r.nearDistance, r.gameCamera.x, r.gameCamera.y,
                             r.gameCamera.z, r.camera.x, r.camera.y, r.camera.z, r.head.x, r.head.y, r.head.z,
                             Distance(r.camera, r.head), Join(r.hidden, "|").c_str(), r.armLeft, r.armRight,
                             r.sittingDown, r.mountedUp, r.mountedDown, r.flyingUp, r.flyingDown, r.threshold,
                             r.stickMoved, r.armQuery[0], r.armQuery[1], r.armQuery[2], r.armQuery[3], r.gatedRan,
                             r.bodyDrawn, r.scalesRestored, r.nopRan, r.load1, r.load2, r.effects.c_str(), r.player.x,
                             r.player.y, r.player.z, Distance(r.camera, r.player), r.body.x, r.body.y, r.body.z,
                             r.headTurn, r.cameraTurn, r.input.mouseDx, r.input.mouseDy, r.input.mouseWheel,
                             r.input.mouseButtons, r.input.mouseEvents, r.input.keyEvents, r.input.keysDown.c_str(),
                             r.clientWidth, r.clientHeight, r.micros, r.ms, r.input.keyLog.c_str(), r.input.detour.c_str());
                // editor_open is 1 in either of two cases: a window of this process that the game
                // did not make is in front, or the presented picture had something drawn over its
                // top rows.
                std::fprintf(f, ",%s,%d,%d,%d\n", r.windows.front.c_str(), r.windows.cursorX, r.windows.cursorY,
                             r.windows.front == "plugin" || r.drawnOver ? 1 : 0);
            }
            // Output is buffered, so a full disk may only show when the file is closed; the result
            // therefore counts towards the return value.
            const bool ok = std::fclose(f) == 0;

            // For the plots: one row per hidden node and frame, and the segments.
            std::FILE* hidden = std::fopen(Sibling(path, "-hidden.csv").c_str(), "wb");
            std::FILE* segs = std::fopen(Sibling(path, "-segments.csv").c_str(), "wb");
            // Either file may have opened without the other, so each is closed on its own before
            // giving up.
            if (!hidden || !segs)
            {
                if (hidden)
                    std::fclose(hidden);
                if (segs)
                    std::fclose(segs);
                return false;
            }
            std::map<std::string, int> index;
            std::fprintf(hidden, "frame,node,name\n");
            for (const Row& r : rows)
                for (const auto& name : r.hidden)
                {
                    // Numbers the names in order of first appearance. The size is read before the
                    // insertion, so the first name gets 0 and the next new one 1; for a name
                    // already present emplace changes nothing and gives back the old number.
                    const auto it = index.emplace(name, static_cast<int>(index.size())).first;
                    std::fprintf(hidden, "%d,%d,\"%s\"\n", r.frame, it->second, name.c_str());
                }
            std::fprintf(segs, "first,last,situation\n");
            // Segment i of the list belongs to entry i of the timeline, since Play adds one pair
            // for each entry in order.
            for (std::size_t i = 0; i < segments.size(); ++i)
                std::fprintf(segs, "%d,%d,%s\n", segments[i].first, segments[i].second,
                             scenario.timeline[i].situation.c_str());
            const bool ok2 = std::fclose(hidden) == 0;
            const bool ok3 = std::fclose(segs) == 0;
            return ok && ok2 && ok3;
        }

        void PrintSummary(const Scenario& scenario, const std::vector<Row>& rows,
                          const std::vector<std::pair<int, int>>& segments, bool loaded)
        {
            std::printf("Lorvane AE in the stand-in game: %s, plug-in %s\n", scenario.file.c_str(),
                        loaded ? "loaded" : "refused to load (the game runs on its own)");
            std::printf("%-13s %6s %4s %6s %6s %6s %8s  %-5s %-5s %s\n", "situation", "frames", "cam", "world", "1st",
                        "near", "cam-head", "pad", "body", "hidden nodes (last frame)");
            for (std::size_t i = 0; i < segments.size(); ++i)
            {
                // Frame numbers count from 0 and each frame adds one row, so a frame's number is
                // also its row's index. The summary shows the segment's last frame, by which its
                // steps have had the most time to take effect.
                const Row& r = rows[static_cast<std::size_t>(segments[i].second)];
                // Both ends belong to the segment, hence the + 1: frames 120 to 179 are 60 frames.
                std::printf("%-13s %6d %4d %6s %6s %6s %8s  %-5s %-5s %s\n", scenario.timeline[i].situation.c_str(),
                            segments[i].second - segments[i].first + 1, r.cameraId, Number(r.worldFOV).c_str(),
                            Number(r.firstPersonFOV).c_str(), Number(r.nearDistance).c_str(),
                            Number(Distance(r.camera, r.head)).c_str(), Number(r.threshold).c_str(),
                            r.bodyDrawn ? "shown" : "off", r.hidden.empty() ? "-" : Join(r.hidden, ", ").c_str());
            }
            double total = 0;
            for (const Row& r : rows)
                total += r.micros;
            std::printf("%zu frames, %.2f us per frame on average\n", rows.size(),
                        rows.empty() ? 0.0 : total / static_cast<double>(rows.size()));
            std::fflush(stdout);
        }
    }

    int Play(const Scenario& scenario, const PlayOptions& options, const std::function<bool()>& loadPlugin,
             const std::function<void(unsigned)>& send)
    {
        // Built before loadPlugin runs, because the plug-in meets the image's globals and links
        // that the constructor fills in. As the first local it is also destroyed after the window.
        World world;
        const bool loaded = loadPlugin();
        // A plug-in that refused to load is not told anything more (the script
        // extender drops it); the game runs on its own.
        std::function<void(unsigned)> tell = loaded ? send : std::function<void(unsigned)>();
        // The messages keep a fixed order: this one after loading, then the data-loaded message,
        // and the post-load-game message from World::Begin when a "load" segment starts.
        if (tell)
            tell(SKSE::kMessagePostPostLoad);
        // The game's window exists by the time its data is loaded, unless the
        // scenario has it appear later.
        GameWindow window;
        auto open = [&] {
            std::string error;
            if (!window.Open(scenario.windowWidth, scenario.windowHeight, error))
                Die(error);
        };
        // A negative delay means that the window opens before the data-loaded message. A delay of
        // 0 already opens it after that message, only without a wait.
        const bool delayed = scenario.windowDelay >= 0;
        if (!delayed)
            open();
        if (tell)
            tell(SKSE::kMessageDataLoaded);
        // The zero point of the trace's time_ms and of the report's window-shown-ms.
        LARGE_INTEGER rate, dataLoaded;
        ::QueryPerformanceFrequency(&rate);
        ::QueryPerformanceCounter(&dataLoaded);
        if (delayed)
        {
            window.Wait(scenario.windowDelay);
            open();
        }
        // Walks through the events once, so they must be sorted by frame: an event behind one with
        // a later frame would have to wait for it.
        std::size_t nextEvent = 0;
        // The file for a frame's screenshot, or an empty string when there is none. When several
        // events name the same frame, the last one wins.
        auto shotOf = [&](int frame) {
            std::string file;
            for (const Event& e : scenario.events)
                if (e.kind == Event::Kind::Screenshot && e.frame == frame)
                {
                    // A leading slash or backslash, or a colon as second character, marks a path
                    // to be used as it is. Anything else is appended to shotFolder with no
                    // separator in between, so with "out/" the file "a.png" becomes "out/a.png".
                    const bool absolute = (!e.file.empty() && (e.file[0] == '\\' || e.file[0] == '/')) ||
                                          (e.file.size() > 1 && e.file[1] == ':');
                    file = absolute ? e.file : options.shotFolder + e.file;
                }
            return file;
        };

        std::vector<Row> rows;
        rows.reserve(static_cast<std::size_t>(scenario.Frames()));
        std::vector<std::pair<int, int>> segments;
        std::vector<std::string> drawnAfterLoad;
        auto msSince = [&](const LARGE_INTEGER& from) {
            LARGE_INTEGER now;
            ::QueryPerformanceCounter(&now);
            return 1000.0 * static_cast<double>(now.QuadPart - from.QuadPart) / static_cast<double>(rate.QuadPart);
        };
        // The plug-ins' threads, by id: before the first frame, after the
        // last, and once the window is gone.
        std::set<DWORD> pluginsFirst, pluginsLast, pluginsClosed;
        ThreadStarts(&pluginsFirst);
        LARGE_INTEGER firstFrame;
        ::QueryPerformanceCounter(&firstFrame);
        // The game's frame limiter: a frame starts no sooner than a frame's
        // time after the one before it.
        LARGE_INTEGER lastStart{};
        auto pace = [&] {
            if (scenario.frameRate <= 0)
                return;
            // Ticks per frame: at 10,000,000 ticks a second and a rate of 60 this is 166,666. If
            // 100,000 ticks have passed since the last start, the wait is 66,666 ticks, about 6.7
            // ms.
            const LONGLONG period = static_cast<LONGLONG>(static_cast<double>(rate.QuadPart) / scenario.frameRate);
            LARGE_INTEGER now;
            ::QueryPerformanceCounter(&now);
            // lastStart is 0 only before the first frame, which therefore starts without waiting.
            if (lastStart.QuadPart != 0 && now.QuadPart < lastStart.QuadPart + period)
            {
                window.Wait(static_cast<double>(lastStart.QuadPart + period - now.QuadPart) /
                            static_cast<double>(rate.QuadPart));
                ::QueryPerformanceCounter(&now);
            }
            // Takes the actual start, not the planned one. A late frame moves the following ones
            // back, and they do not rush to catch up.
            lastStart = now;
        };
        int frame = 0;
        for (std::size_t s = 0; s < scenario.timeline.size(); ++s)
        {
            const Segment& segment = scenario.timeline[s];
            world.Begin(segment, tell);
            if (segment.situation == "load" && options.report)
                std::fprintf(options.report, "message3-frame=%d body-drawn-after=%d\n", frame,
                             world.DrawnAfterMessage3() ? 1 : 0);
            const int first = frame;
            for (int k = 0; k < segment.frames; ++k)
            {
                // A screenshot shows its frame as presented: the input that
                // follows it waits for that present.
                if (frame > 0 && !shotOf(frame - 1).empty())
                    window.Settle();
                // Runs before World::Frame, whose BeginFrame reads the devices, so that input is
                // sent before the frame it is listed for. Screenshot events are stepped over here,
                // since shotOf looks them up by frame.
                for (; nextEvent < scenario.events.size() && scenario.events[nextEvent].frame <= frame; ++nextEvent)
                    if (scenario.events[nextEvent].kind != Event::Kind::Screenshot)
                        window.Inject(scenario.events[nextEvent]);
                if (options.framesPerSecond > 0)
                {
                    // Measured from the first frame, so errors do not add up: at 60 frames a
                    // second frame 30 is due at 500 ms however long the earlier ones took. A frame
                    // that is already late gets a negative wait and starts at once.
                    const double wait = 1000.0 * frame / options.framesPerSecond - msSince(firstFrame);
                    if (wait > 0)
                        window.Wait(wait / 1000.0);
                }
                const double startedMs = msSince(dataLoaded);
                pace();
                rows.push_back(world.Frame(frame, static_cast<int>(s), window, shotOf(frame)));
                rows.back().ms = startedMs;
                ++frame;
            }
            segments.emplace_back(first, frame - 1);
        }

        // Must be taken before the window closes, since pluginsLast is what the threads left after
        // the close are compared with.
        const std::string threadsPlaying = ThreadStarts(&pluginsLast);
        // A plug-in's thread that ends with the window: how long after the
        // game began closing it the first of those running at the last frame
        // was gone (while the game lingers).
        auto countIn = [](const std::set<DWORD>& of, const std::set<DWORD>& in) {
            int n = 0;
            for (DWORD id : of)
                n += in.count(id) ? 1 : 0;
            return n;
        };
        LARGE_INTEGER closing;
        ::QueryPerformanceCounter(&closing);
        window.Close();
        const double closedMs = msSince(closing);
        std::string threadsClosed = ThreadStarts(&pluginsClosed);
        // True while all the plug-in threads seen at the last frame are still there.
        auto noneEnded = [&] { return countIn(pluginsLast, pluginsClosed) == static_cast<int>(pluginsLast.size()); };
        // Looks again every 5 ms until the first of those threads is gone or lingerMs have passed
        // since Close returned. Without plug-in threads there is nothing to wait for, and the loop
        // is skipped.
        while (!pluginsLast.empty() && noneEnded() && msSince(closing) - closedMs < options.lingerMs)
        {
            ::Sleep(5);
            threadsClosed = ThreadStarts(&pluginsClosed);
        }
        // Counted from the moment the closing began, so the time inside Close is included. It is
        // -1 when there was no plug-in thread or none ended in time.
        const double pluginThreadEndedMs = pluginsLast.empty() || noneEnded() ? -1 : msSince(closing);
        // Done here and not in the frame loop because DrawnOver gives valid answers only after
        // Close, when all presents have been read back.
        for (Row& row : rows)
            row.drawnOver = window.DrawnOver(row.frame);

        int status = 0;
        // A trace that cannot be written only sets the status; the summary and the report still
        // follow.
        if (!options.tracePath.empty() && !WriteTrace(options.tracePath, scenario, rows, segments))
        {
            std::fprintf(stderr, "stand-in: cannot write the trace %s\n", options.tracePath.c_str());
            status = 1;
        }
        if (options.summary)
            PrintSummary(scenario, rows, segments, loaded);
        if (std::FILE* r = options.report)
        {
            const LinkBlock& links = world.Links();
            // Two counters for each planted site, kept in the link block by the image's own code.
            // Together they show whether a routine that reached its site also came out behind it.
            for (std::uint32_t i = 0; i < kRoutineCount; ++i)
                std::fprintf(r, "site %s arrived=%llu passed=%llu\n", kRoutineSites[i],
                             static_cast<unsigned long long>(links.arrived[i]),
                             static_cast<unsigned long long>(links.passed[i]));
            for (std::uint32_t i = 0; i < kBodyCount; ++i)
            {
                // Only the gated routine and the two flag functions have their calls counted by
                // World; the other functions are reported with calls=0, and their body counter is
                // the one to read.
                unsigned long long calls = 0;
                if (i == kBodyGated)
                    calls = world.GatedCalls();
                else if (i == kBodyFlagHook1)
                    calls = world.FlagCalls(0);
                else if (i == kBodyFlagHook2)
                    calls = world.FlagCalls(1);
                std::fprintf(r, "function %s calls=%llu body=%llu\n", kBodyFunctions[i], calls,
                             static_cast<unsigned long long>(links.body[i]));
            }
            double total = 0;
            for (const Row& row : rows)
                total += row.micros;
            std::fprintf(r, "frames=%zu presents=%llu\n", rows.size(), static_cast<unsigned long long>(world.Presents()));
            std::fprintf(r, "frame-us-mean=%.3f\n", rows.empty() ? 0.0 : total / static_cast<double>(rows.size()));
            std::fprintf(r, "lock-balanced=%d\n", world.host().LockBalanced() ? 1 : 0);
            // When the window appeared, after message 8 (negative: before it).
            std::fprintf(r, "window-shown-ms=%.0f\n",
                         1000.0 * static_cast<double>(window.CreatedAt() - dataLoaded.QuadPart) /
                             static_cast<double>(rate.QuadPart));
            window.Report(r);
            // The threads alive after the last frame, and once the window is gone.
            std::fprintf(r, "threads-playing=%s\nthreads-closed=%s\n", threadsPlaying.c_str(), threadsClosed.c_str());
            // The plug-ins' threads running before the first frame, those
            // of them that ended while the game played, and those running at
            // the last frame that ended once the window was gone.
            std::fprintf(r, "plugin-threads-first=%zu\n", pluginsFirst.size());
            // countIn cannot exceed the size of its first set, so the unsigned subtraction does
            // not wrap: three threads at the start of which two are left at the last frame give 1.
            // Threads started during play are not part of this number.
            std::fprintf(r, "plugin-threads-ended-playing=%zu\n",
                         pluginsFirst.size() - static_cast<std::size_t>(countIn(pluginsFirst, pluginsLast)));
            std::fprintf(r, "plugin-threads-ended-closing=%zu\n",
                         pluginsLast.size() - static_cast<std::size_t>(countIn(pluginsLast, pluginsClosed)));
            std::fprintf(r, "plugin-thread-ended-ms=%.0f\n", pluginThreadEndedMs);
            std::fflush(r);
        }
        return status;
    }
}
