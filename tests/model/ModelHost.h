// The model host: the game's player, camera, camera states, scene nodes,
// controls, status and menu objects built in ordinary memory at the game's
// offsets (game/GameLayout.h), with virtual tables of model functions in the
// slots the camera code calls, and every entry-point slot pointed at them.
//
//     LorvaneModel::Host host;          // builds everything, assigns the entries
//     host.SitOnChair();                // a situation in one line
//     ... run the camera code ...
//     host.Calls().lockAcquire, host.Nodes().LastThirdPerson() ...
//
// Only one Host exists at a time (a second one aborts); its destructor empties
// every entry-point slot. The model's game functions allocate nothing and run
// the same way in every frame; their records are fixed arrays.
//
// Entry points: variables point at the Host's globals (inside the Host, or
// where a GlobalPlacement puts them: the stand-in game keeps them at the
// addresses its planted code refers to), functions at the
// model's functions (all GAME_CALL), the three type identities at the model's
// type bytes. Code locations and call sites point at distinct 64-byte cells of
// a dummy buffer filled with 0xCC: their addresses are non-zero and distinct,
// but no call-site shape is there, so nothing should be patched through them.
#pragma once

#include "ModelSkeleton.h"

#include "game/GameLayout.h"
#include "platform/Abi.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace LorvaneModel
{
    // Default values of the game's float globals.
    namespace Defaults
    {
        inline constexpr float kDefaultFOV = 75.0f;          // DefaultFOVVar
        inline constexpr float kNearDistance = 15.0f;        // NearDistanceVar
        inline constexpr float kCameraDistanceBase = 0.2f;   // CameraDistanceBaseVar
        inline constexpr float kNodeUpdateTime = 0.0125f;    // NodeUpdateTimeVar
        inline constexpr float kWorldFOV = 70.0f;            // camera +0x13C at start
        inline constexpr float kFirstPersonFOV = 65.0f;      // camera +0x140 at start
        inline constexpr float kCameraNodeNear = 15.0f;      // camera node +0x160 at start
        // Camera-state distances: zoomed in (first-person distance) and out.
        inline constexpr float kZoomedIn = 0.0f;
        inline constexpr float kZoomedOut = 1.0f;
        // Controls with everything enabled: bits 0, 1, 5 and 6 (the mask the
        // camera's "Reset State" restores).
        inline constexpr std::uint32_t kControls = 0x63;
        // Weapon classes ClassifyObjectFn answers.
        inline constexpr std::int32_t kClassSword = 1;
        inline constexpr std::int32_t kClassBow = 7;
        inline constexpr std::int32_t kClassCrossbow = 12;
    }

    // The model functions' signatures, as the game layout gives them.
    using Game::ArmQueryFnType;
    using Game::FlagHookFnType;
    using Game::GatedFnType;
    using Game::StateUpdateFnType;
    using Game::VirtualCall468FnType;

    // One call of an effect routine: how often, with which object, and the
    // player's byte +0xBDB as the routine saw it.
    struct EffectCall
    {
        std::uint32_t count = 0;
        void* lastEffect = nullptr;
        std::uint8_t byteBDBAtLastCall = 0;
    };

    // Counters of the model's game functions (reset by Host::ResetRecords).
    struct CallCounts
    {
        std::uint32_t getRoot = 0;            // player slot 111
        std::uint32_t getRootFirstPerson = 0; //   ... asked with true
        std::uint32_t isDead = 0;             // player slot 153
        std::uint32_t isDeadAskedFalse = 0;   //   ... asked with false (the camera always asks with true)
        std::uint32_t armQuery = 0;           // player slot 113
        std::uint32_t stateUpdate = 0;        // camera state slot 3
        void* lastStateUpdated = nullptr;
        void* lastStateUpdateStack = nullptr;

        std::uint32_t lockAcquire = 0;
        std::uint32_t lockRelease = 0;
        std::int32_t lockDepth = 0;           // acquires minus releases now
        std::int32_t lockMaxDepth = 0;
        std::uint32_t lockFaults = 0;         // wrong lock address, or release without acquire

        std::uint32_t makeName = 0;
        std::uint32_t nameTableFull = 0;      // MakeNameFn found no room for a new text
        std::uint32_t isMenuOpen = 0;
        std::uint32_t isMenuOpenFaults = 0;   // asked with a manager that is not the model's, or a null handle
        std::uint32_t gameBool = 0;
        std::uint32_t classify = 0;
        std::uint32_t classifyBadArgs = 0;    // arguments other than (0, 0, player, 0)
        std::array<std::uint32_t, Game::Player::kSlotCount> slotRefresh{};  // per slot pointer of the player
        std::uint32_t slotRefreshOther = 0;   // called with something else
        std::uint32_t gated = 0;
        std::uint32_t flagHook1 = 0;
        std::uint32_t flagHook2 = 0;
        std::uint32_t virtualCall468 = 0;
        std::array<void*, 4> virtualCall468Args{};
        // The callees a redirected call site replaces (for saved entries in tests).
        std::uint32_t mainUpdateTarget = 0;
        std::uint32_t bothRootsTarget = 0;
        std::array<void*, 2> bothRootsFirstArgs{};  // first arguments of the last two calls, older first
        void* bothRootsA = nullptr;                 // the other arguments of the last call
        std::uint8_t bothRootsB = 0;
        std::uint8_t bothRootsC = 0;

        EffectCall modelReferenceEffect1;     // ModelReferenceEffect1Fn
        EffectCall modelReferenceEffect2;     // ModelReferenceEffect2Fn
        EffectCall shaderReferenceEffect1;    // ShaderReferenceEffect1Fn
        EffectCall shaderReferenceEffect2;    // the effect object's virtual slot 59
    };

    // One UpdateNodeFn call on the player's (current) third-person root, and
    // the named nodes below it that had a local scale <= 0.002 at that moment.
    struct ThirdPersonUpdate
    {
        static constexpr int kMaxHidden = 24;
        std::uint32_t call = 0;               // ordinal among all UpdateNodeFn calls, from 1
        float time = 0.0f;                    // the record's time
        std::uint32_t flags = 0;              // the record's flags word
        int hiddenCount = 0;
        bool hiddenOverflow = false;          // more than kMaxHidden were hidden
        std::array<const void*, kMaxHidden> hidden{};
        std::array<const char*, kMaxHidden> hiddenNames{};

        bool Saw(std::string_view name) const;  // the named node was hidden in this update
    };

    // The world-update records of UpdateNodeFn.
    struct NodeUpdateLog
    {
        static constexpr int kKeep = 8;       // the last kKeep third-person root updates
        std::uint32_t calls = 0;              // all calls
        std::uint32_t thirdPersonRootCalls = 0;
        std::uint32_t firstPersonRootCalls = 0;
        std::uint32_t cameraNodeCalls = 0;
        std::uint32_t otherCalls = 0;
        std::uint32_t badRecords = 0;         // null record, flags != 1, or time != NodeUpdateTimeVar
        std::uint32_t notModelNodes = 0;      // called with something the model did not make (not updated)
        void* lastNode = nullptr;
        float lastTime = 0.0f;
        std::uint32_t lastFlags = 0;
        std::array<ThirdPersonUpdate, kKeep> ring{};

        // The k-th most recent third-person root update (0: the last); null
        // when there were not that many since the last reset.
        const ThirdPersonUpdate* ThirdPersonFromEnd(int k = 0) const;
        const ThirdPersonUpdate* LastThirdPerson() const { return ThirdPersonFromEnd(0); }
    };

    // How the player moves in each gait and how the animation moves its head:
    // the speed forward along the heading, a vertical bob of the upper body
    // (a sine of the amplitude and period), a sideways sway at half that
    // frequency and a small turn of the head. These are guesses at the game's
    // values (a walk of about 80 units a second, a bob of a few units), used
    // by the model's frame and written nowhere else.
    enum class GaitKind
    {
        Stand,      // no movement bit (also seated, crafting, sleeping)
        Sneak,
        Walk,
        Run,
        Sprint,
        SneakRoll,  // sneak and sprint together
        Ride,       // on a horse that is ridden
        Fly,        // on a dragon that is flown
    };
    struct Gait
    {
        const char* name;
        float speed;        // units per second along the heading
        float bobHeight;    // units, up and down
        float bobPeriod;    // seconds per up-and-down
        float sway;         // units, side to side, at half the bob's frequency
        float turnDegrees;  // the head's turn about the vertical, at the sway's frequency
    };
    inline constexpr Gait kGaits[] = {
        {"stand", 0.0f, 0.4f, 4.0f, 0.0f, 0.5f},
        {"sneak", 55.0f, 1.0f, 1.1f, 0.5f, 1.5f},
        {"walk", 80.0f, 1.5f, 1.0f, 0.8f, 2.0f},
        {"run", 280.0f, 2.5f, 0.7f, 1.2f, 2.5f},
        {"sprint", 420.0f, 3.5f, 0.55f, 1.5f, 3.0f},
        {"sneak roll", 300.0f, 4.0f, 0.6f, 0.5f, 3.0f},
        {"ride", 500.0f, 3.0f, 0.6f, 1.0f, 1.5f},
        {"fly", 900.0f, 2.0f, 1.5f, 0.5f, 1.0f},
    };
    inline const Gait& GaitOf(GaitKind kind) { return kGaits[static_cast<int>(kind)]; }

    // Where the game's own camera update puts its camera: in first person at
    // the player's eye (the rest height of the human head above the player,
    // lowered with the body when the pose is seated), otherwise behind and
    // above it; both turned with the player's heading.
    inline constexpr Vec3 kGameCameraBehind = {0.0f, -150.0f, 10.0f};

    // Which mount Player +0x78 points at.
    enum class MountKind
    {
        None,
        Horse,
        Dragon,
    };

    class Host
    {
    public:
        // Where the game's globals live (what the variable entries point at).
        // A null field keeps that global inside the Host; the stand-in game
        // places them at the addresses its planted code refers to.
        struct GlobalPlacement
        {
            void** player = nullptr;
            void** camera = nullptr;
            void** menuManager = nullptr;
            void** status = nullptr;
            void** controls = nullptr;
            float* defaultFOV = nullptr;
            float* nearDistance = nullptr;
            float* cameraDistanceBase = nullptr;
            float* nodeUpdateTime = nullptr;
            float* sittingMaxLookingDown = nullptr;
            float* mountedMaxLookingUp = nullptr;
            float* mountedMaxLookingDown = nullptr;
            float* flyingMaxLookingUp = nullptr;
            float* flyingMaxLookingDown = nullptr;
            std::uint8_t* gameBoolVar = nullptr;
        };

        Host() : Host(GlobalPlacement{}) {}
        explicit Host(const GlobalPlacement& placement);
        ~Host();
        Host(const Host&) = delete;
        Host& operator=(const Host&) = delete;

        // The live Host, null when there is none.
        static Host* Current();

        // ---- objects ------------------------------------------------------
        void* Player() const { return m_Player; }
        void* Camera() const { return m_Camera; }
        void* CameraState(int id) const;     // ids 0..12
        void* CurrentState() const;          // Game::Camera::CurrentState(Camera())
        void* CameraRoot() const;
        void* CameraNode() const;            // first child of the camera root
        float& CameraNodeNearDistance() const;  // camera node +0x160
        void* Controls() const { return m_Controls; }
        void* Status() const { return m_Status; }
        void* MenuManager() const { return m_MenuManager; }
        void* RaceObject() const { return m_Race; }
        void* HorseObject() const { return m_Horse; }
        void* DragonObject() const { return m_Dragon; }
        void* Object148() const { return m_Object148; }
        void* SlotObject(int i) const { return m_SlotObjects[static_cast<std::size_t>(i)]; }
        void* EffectObject() const { return m_Effect; }
        void* OtherActor() const { return m_OtherActor;  }  // an effect target that is not the player

        // The player's scene trees. ThirdPersonTree() is the one GetRoot(false)
        // answers now (the human one unless swapped).
        Skeleton& HumanThirdPerson() { return m_HumanThird; }
        Skeleton& FirstPersonTree() { return m_FirstPerson; }
        Skeleton& WerewolfTree() { return m_Werewolf; }
        Skeleton& ThirdPersonTree() { return *m_ThirdPerson; }
        void* ThirdPersonRoot() const;       // what GetRoot(false) answers (null when removed)
        void* FirstPersonRoot() const;       // what GetRoot(true) answers
        // Makes `tree` the player's third-person tree (not owned; it must
        // outlive its use); runs its world update once.
        void UseThirdPersonTree(Skeleton& tree);
        // A node of the current third-person / first-person tree by name.
        void* ThirdPersonNode(std::string_view name) const;
        void* FirstPersonNode(std::string_view name) const;

        // ---- the game's globals (what the variable entries point at) ------
        float& DefaultFOV() { return *m_pDefaultFOV; }
        float& NearDistance() { return *m_pNearDistance; }
        float& CameraDistanceBase() { return *m_pCameraDistanceBase; }
        float& NodeUpdateTime() { return *m_pNodeUpdateTime; }
        float& SittingMaxLookingDown() { return *m_pSittingMaxLookingDown; }
        float& MountedMaxLookingUp() { return *m_pMountedMaxLookingUp; }
        float& MountedMaxLookingDown() { return *m_pMountedMaxLookingDown; }
        float& FlyingMaxLookingUp() { return *m_pFlyingMaxLookingUp; }
        float& FlyingMaxLookingDown() { return *m_pFlyingMaxLookingDown; }
        std::uint8_t& GameBoolByte() { return *m_pGameBoolVar; }

        // ---- absent objects -------------------------------------------------
        void SetPlayerPresent(bool present);        // PlayerVar's global null / the player
        void SetCameraPresent(bool present);        // CameraVar's global
        void SetMenuManagerPresent(bool present);   // MenuManagerVar's global
        // The camera root's +0x124 (zero: no camera node). For a null first
        // entry instead: Game::Node::Children(CameraRoot())[0] = nullptr
        // (Reset puts CameraNode() back).
        void SetCameraNodePresent(bool present);
        void SetRootsPresent(bool thirdPerson, bool firstPerson);  // what GetRoot answers

        // ---- raw host state ---------------------------------------------------
        // Switches the camera's current state to the state object of `id`
        // (0..12); the states' ids at +0x18 never change.
        void SetCameraId(int id);
        int CameraId() const;
        void SetSitSleep(unsigned state);            // actor-state word 1 bits 14-17
        unsigned SitSleep() const;
        void SetAttackState(unsigned state);         // actor-state word 1 bits 28-31
        void SetWeaponState(unsigned state);         // actor-state word 2 bits 5-7 (3 and up: out)
        void SetActorFlag(std::uint32_t bits, bool on);
        void SetControls(std::uint32_t flags);       // controls object +0x118
        void SetControlBits(std::uint32_t bits, bool on);
        void SetStatus(bool byte4C, bool byte4D);    // status object +0x4C / +0x4D
        void SetRace(const char* text);              // null: the race text pointer is null
        void SetMount(MountKind kind);               // Player +0x78, the mount's byte +0x15 bit 1 set
        void SetDead(bool dead);                     // what slot 153 answers
        void SetGameBool(bool value);                // what GameBoolFn answers
        void SetWeaponClass(std::int32_t weaponClass);  // what ClassifyObjectFn answers
        void SetArmQueryResult(bool value);          // what the player's slot 113 answers
        void SetEffectResult(std::uint64_t value);   // what the four effect routines return
        void SetCurrentZoom(float distance74, float distance78);  // current state +0x74 / +0x78
        void SetZoomedIn(bool zoomedIn);             // both distances at kZoomedIn / kZoomedOut on every state
        void SetLookAngle(float radians);            // Player +0x48
        // Turns the player (both roots) about the vertical axis.
        void SetHeading(float radians);

        // ---- the game's own frame ------------------------------------------------
        // What the game does each frame before the plug-in's hooks run, as
        // the model's routines do it:
        //   UpdateActor (inside MainUpdateTarget, the main update's routine):
        //     the player moves forward at its gait's speed for one frame
        //     (NodeUpdateTimeVar seconds), the actor puts the roots of all
        //     its trees back at its position and heading, the animation
        //     bobs the third-person upper body and turns the head, the pose
        //     hangs the arms at the sides (the first-person arms held
        //     forward) and seats the legs in furniture or the saddle (S = 3,
        //     the body lowered onto the seat), and the world transforms are
        //     rebuilt;
        //   PlaceGameCamera (inside StateUpdate, the camera state's update):
        //     the game's camera goes to the player's eye or behind it, from
        //     the player and never from what the plug-in wrote last frame.
        void UpdateActor();
        void PlaceGameCamera();
        GaitKind CurrentGait() const;        // from W1's movement bits and the ridden mount
        Vec3 PlayerPosition() const { return m_Position; }
        void SetPlayerPosition(Vec3 position) { m_Position = position; }
        float Heading() const { return m_Heading; }
        Vec3 GameCamera() const { return m_GameCamera; }  // where PlaceGameCamera last put the camera root
        // Degrees the camera node's world rotation is turned away from the
        // game's camera, and the head's (in the camera's axes) likewise.
        float CameraTurnDegrees() const;
        float HeadTurnDegrees() const;
        // Whether MainUpdateTarget and StateUpdate run the frame above (on by
        // default); a test of a single step may switch it off.
        void SetGameFrame(bool on) { m_GameFrame = on; }

        // ---- menus -----------------------------------------------------------
        void OpenMenu(std::string_view name);
        void CloseMenu(std::string_view name);
        void CloseAllMenus();
        bool IsMenuOpen(std::string_view name) const;

        // ---- situations ------------------------------------------------------
        // Each helper sets only the host bits named in its comment, on top of
        // whatever is set already; Reset() first when a clean start is wanted.
        // W1 = actor-state word 1 (Player +0xC0), W2 = word 2 (+0xC4),
        // S = sit-sleep state (W1 bits 14-17), AF = actor flags (+0x1FC),
        // C = controls flags (+0x118), 4C/4D = status bytes.

        // Standing in first person with nothing going on: camera id 0, W1 = 0,
        // W2 = 0 (sheathed), AF = 0, C = 0x63, 4C = 4D = 0, GameBoolFn true,
        // GameBoolVar 0, byte 1C0 = 1 (non-zero: no third-person "no controls"
        // sub-state), every camera state's byte +0x28 = 1 and zoomed in, human
        // race text "NordRace", no mount, alive, sword class, no menu open,
        // human trees, every object present, look angle 0, heading 0, the
        // game's float globals at their Defaults (the five pitch limits at 0),
        // camera FOVs left as written. Node scales, translations and
        // flags are left as they are (the camera code owns them), and so are
        // the records (see ResetRecords).
        void Reset();

        // Movement: W1 bits 6 (walk), 7 (run), 8 (sprint), 9 (sneak); each
        // helper clears the other three first. Stand() clears all four.
        void Walk();
        void Run();
        void Sprint();
        void Sneak();
        void SneakSprint();   // bits 8 and 9 (the sneak roll of the head bob)
        void Stand();

        // W2 bits 5-7 = 3 (0x60, drawn: "weapon out") / 0 (sheathed).
        void DrawWeapon();
        void SheatheWeapon();
        // A bow drawn: DrawWeapon and ClassifyObjectFn answers 7; W1 attack
        // state (bits 28-31) = 9 with `aiming` (in 8..13: bow aim), else 0.
        void DrawBow(bool aiming = false);

        // Third person standing: camera id 9 (third-person state, byte +0x28
        // = 1, zoomed in), nothing else. With `zoomedOut` the state's
        // distances are at kZoomedOut (the camera is behind the player).
        void ThirdPerson(bool zoomedOut = false);

        // Sitting on a chair in first person: camera id 0, S = 3 (sitting),
        // C bits 0 and 1 set (0x63), 4C clear. The first-person state enters
        // 5 and settles in 6 (seated view limits).
        void SitOnChair();
        // Sitting down through the furniture camera: camera id 5, S = 2
        // (bits 14-15 = 2, waiting for the sit animation): the furniture
        // state enters 2. Then SitOnChair (or ThirdPerson with S = 3) leaves
        // id 5 with bits 14-15 = 3 and the furniture state goes to 3; back at
        // id 5 with StandUpFromFurniture it goes to 4.
        void EnterFurniture();
        // Camera id 5 and S = 4 (wanting to stand: W1 bit 16).
        void StandUpFromFurniture();
        // Crafting at a workbench: camera id 9 with the third-person state's
        // byte +0x28 = 0, S = 3. The third-person state enters 7 and settles
        // in 8; Refresh treats byte +0x28 = 0 at id 9 as first person active.
        void Craft();
        // Leaves crafting: byte +0x28 back to 1, S = 0 (the third-person
        // state's 8 exits).
        void StopCrafting();
        // Sleeping: S = 7 (sleeping, in 6..8), camera id unchanged. In first
        // person the first-person state enters 16 (then 17, clearing C bit 1);
        // at id 9 the third-person state enters 5 (then 6, setting C bit 1).
        void Sleep();
        // Waking: S = 0, C bit 1 set again.
        void Wake();
        // Sitting in a scripted scene in first person: camera id 0, S = 3,
        // 4C set, C = 0x02 (bit 1 only: bits 0, 6, 7, 8 clear), GameBoolFn
        // false, GameBoolVar 1 - the "R" test of the first-person state holds,
        // so it enters 13 and settles in 14 (first person active, camera at head).
        void SitInScriptedScene();

        // Mounting a horse: camera id 10, S = 2 (W1 bit 15, bits 14-15 not 3),
        // mount = horse with byte +0x15 bit 1 (IsRiding). The horse state
        // enters 1 (mount transition).
        void MountHorse();
        // Riding: camera id 10, S = 3 (bits 14-15 = 3), horse mount. From 1
        // the horse state goes to 2 (look angle copied to +0xD4) and then 3
        // (sheathed) or 4 -> 5 (weapon out).
        void RideHorse();
        // Drawing on horseback: RideHorse's bits plus DrawWeapon: the horse
        // state's 3 falls back to 2 and goes on to 4 -> 5 (horse combat).
        void DrawOnHorseback();
        // Dismounting: camera id 10, S = 4 (W1 bit 16): 3 -> 6.
        void DismountHorse();
        // Mounting a dragon: camera id 8 (the game's animated camera), S = 2,
        // mount = dragon (IsRiding). No state claims id 8.
        void MountDragon();
        // Flying a dragon: camera id 12, S = 3, dragon mount. Coming from
        // MountDragon (previous id 8) the dragon state enters 2 (look angle
        // copied) and settles in 3; straight from another id with S = 3 it
        // stays idle until a mount transition is seen.
        void FlyDragon();
        // Leaving the dragon: camera id 12, S = 4 (W1 bit 16): 3 -> 4.
        void DismountDragon();

        // Kill move seen by the kill camera: camera id 2 (the death-cinematic
        // state enters 1) and AF bit 14.
        void KillMove();
        // Kill move as a paired animation: camera id 6, 4D set, AF bit 14
        // (the transition state enters 3, kill move). From third person (id 9)
        // the third-person state's rule "AF bit 14 -> 9" applies instead.
        void PairedKillMove();
        // Ragdoll: camera id 11, alive (slot 153 false): the ragdoll state
        // enters 1 (ragdoll keys).
        void Ragdoll();
        // Death: camera id 11, slot 153 true: entered from idle the ragdoll
        // state takes 2 (death keys); after Ragdoll() it keeps the ragdoll
        // keys and its event id turns to death.
        void Die();

        // The transformation itself: camera id 6, 4D set, AF bit 14 clear:
        // the transition state enters 2 (transform) and zeroes +0x100 of the
        // third-person root.
        void BeginTransformation();
        // Beast forms: camera id 9, 4D set (the third-person state keeps 16
        // and above only while 4D is set), AF bit 14 clear, and the race text
        // "WerewolfBeastRace" (18 -> 19; also the werewolf tree becomes the
        // third-person tree), "DLC1VampireBeastRace" (16 -> 17) or
        // "NecroLichRace" (20 -> 21). BecomeHuman() undoes all three: race
        // "NordRace", 4D clear, human tree.
        void BecomeWerewolf();
        void BecomeVampireLord();
        void BecomeLich();
        void BecomeHuman();

        // A scripted scene: 4C set and C bit 0 clear (bit 1 kept). At id 9 the
        // third-person state enters 12 -> 13; in first person (id 0) the
        // first-person state enters 9 -> 10. EndScriptedScene clears 4C and
        // sets C bit 0 again.
        void ScriptedScene();
        void EndScriptedScene();
        // Eating a corpse (the cannibal transition): camera id 6 and bit 0 of
        // the player's byte +0xBDB; the transition state takes 4 when the
        // previous camera id was 0.
        void Cannibal();

        // "MapMenu" / "Dialogue Menu" open (CloseAllMenus closes them).
        void OpenMap();
        void OpenDialogue();

        // ---- records -----------------------------------------------------------
        const CallCounts& Calls() const { return m_Calls; }
        const NodeUpdateLog& Nodes() const { return m_Nodes; }
        // Empties both records (the lock depth is kept: it is state, not a record).
        void ResetRecords();
        // No lock held now and no lock fault since the last reset.
        bool LockBalanced() const { return m_Calls.lockDepth == 0 && m_Calls.lockFaults == 0; }

        // Recomputes the world transforms of both player trees and the camera
        // root, without touching the records (the model's UpdateNodeFn counts).
        void UpdateWorld();

        // ---- the model's game functions (what the function entries point at) --
        static void GAME_CALL UpdateNode(void* node, Game::NodeUpdateRecord* record);
        static void GAME_CALL AcquireLock(void* lock);
        static void GAME_CALL ReleaseLock(void* lock);
        static bool GAME_CALL IsMenuOpenQuery(void* menuManager, Game::NameHandle* name);
        static Game::NameHandle* GAME_CALL MakeName(Game::NameHandle* out, const char* text);
        static bool GAME_CALL GameBool();
        static std::int32_t GAME_CALL ClassifyObject(void* a, void* b, void* player, void* d);
        static void GAME_CALL SlotRefresh(void* slot);
        static std::uint64_t GAME_CALL Gated(void* a, void* b, void* c);
        static float GAME_CALL FlagHook1(void* camera);
        static float GAME_CALL FlagHook2(void* camera);
        static std::uint64_t GAME_CALL VirtualCall468Target(void* a, void* b, void* c, void* d);
        static std::uint64_t GAME_CALL ModelReferenceEffect1(void* effect);
        static std::uint64_t GAME_CALL ModelReferenceEffect2(void* effect);
        static std::uint64_t GAME_CALL ShaderReferenceEffect1(void* effect);
        static std::uint64_t GAME_CALL EffectSlot59(void* effect);
        // Stand-ins for the game routines behind MainUpdateCallSite (four
        // arguments) and BothRootsCallSite ((object, a, byte b, byte c)), for
        // tests that hand a hook its saved entry.
        static void GAME_CALL MainUpdateTarget(void* a, void* b, void* c, void* d);
        static void GAME_CALL BothRootsTarget(void* object, void* a, std::uint8_t b, std::uint8_t c);
        // Virtual operations of the player and the camera states.
        static void* GAME_CALL PlayerGetRoot(void* player, bool firstPerson);
        static bool GAME_CALL PlayerIsDead(void* player, bool flag);
        static bool GAME_CALL PlayerArmQuery(void* player);
        static void GAME_CALL StateUpdate(void* state, void* stack, void* r8, void* r9);

        // What FlagHook1/FlagHook2 and Gated return (tests of the chained results).
        static constexpr float kFlagHook1Result = 1.25f;
        static constexpr float kFlagHook2Result = 2.5f;
        static constexpr std::uint64_t kGatedResult = 0x6A7ED;
        static constexpr std::uint64_t kVirtualCall468Result = 0x468468;

    private:
        struct Storage;
        void AssignEntries();
        void RecordEffect(EffectCall& call, void* effect);

        Storage* m_Storage = nullptr;   // the objects' memory
        void* m_Player = nullptr;
        void* m_Camera = nullptr;
        void* m_Controls = nullptr;
        void* m_Status = nullptr;
        void* m_MenuManager = nullptr;
        void* m_Race = nullptr;
        void* m_Horse = nullptr;
        void* m_Dragon = nullptr;
        void* m_Object148 = nullptr;
        std::array<void*, Game::Player::kSlotCount> m_SlotObjects{};
        void* m_Effect = nullptr;
        void* m_OtherActor = nullptr;

        Skeleton m_HumanThird;
        Skeleton m_FirstPerson;
        Skeleton m_Werewolf;
        Skeleton m_CameraTree;          // camera root and camera node
        Skeleton* m_ThirdPerson = nullptr;
        bool m_ThirdRootPresent = true;
        bool m_FirstRootPresent = true;

        // The game's globals: inside the Host unless placed elsewhere.
        struct OwnGlobals
        {
            void* player = nullptr;
            void* camera = nullptr;
            void* menuManager = nullptr;
            void* status = nullptr;
            void* controls = nullptr;
            float defaultFOV = Defaults::kDefaultFOV;
            float nearDistance = Defaults::kNearDistance;
            float cameraDistanceBase = Defaults::kCameraDistanceBase;
            float nodeUpdateTime = Defaults::kNodeUpdateTime;
            float sittingMaxLookingDown = 0.0f;
            float mountedMaxLookingUp = 0.0f;
            float mountedMaxLookingDown = 0.0f;
            float flyingMaxLookingUp = 0.0f;
            float flyingMaxLookingDown = 0.0f;
            std::uint8_t gameBoolVar = 0;
        };
        OwnGlobals m_Own;
        void** m_pPlayerGlobal = &m_Own.player;
        void** m_pCameraGlobal = &m_Own.camera;
        void** m_pMenuManagerGlobal = &m_Own.menuManager;
        void** m_pStatusGlobal = &m_Own.status;
        void** m_pControlsGlobal = &m_Own.controls;
        float* m_pDefaultFOV = &m_Own.defaultFOV;
        float* m_pNearDistance = &m_Own.nearDistance;
        float* m_pCameraDistanceBase = &m_Own.cameraDistanceBase;
        float* m_pNodeUpdateTime = &m_Own.nodeUpdateTime;
        float* m_pSittingMaxLookingDown = &m_Own.sittingMaxLookingDown;
        float* m_pMountedMaxLookingUp = &m_Own.mountedMaxLookingUp;
        float* m_pMountedMaxLookingDown = &m_Own.mountedMaxLookingDown;
        float* m_pFlyingMaxLookingUp = &m_Own.flyingMaxLookingUp;
        float* m_pFlyingMaxLookingDown = &m_Own.flyingMaxLookingDown;
        std::uint8_t* m_pGameBoolVar = &m_Own.gameBoolVar;

        // Answers of the model's functions.
        bool m_Dead = false;
        bool m_GameBool = true;
        bool m_ArmQuery = false;
        std::int32_t m_WeaponClass = Defaults::kClassSword;
        std::uint64_t m_EffectResult = 1;

        CallCounts m_Calls;
        NodeUpdateLog m_Nodes;

        // The game's own frame.
        struct Animated
        {
            Skeleton* tree = nullptr;
            int com = -1;      // "NPC COM [COM ]", bobbed
            Vec3 comRest;      // its local translation as built
            int head = -1;     // the head node, turned (-1: none)
            // The limbs the pose bends, upper and lower bone: left and
            // right leg (thigh, calf), left and right arm (upper arm,
            // forearm); -1 where the tree has none.
            int limbs[4][2] = {{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}};
            float seatDrop = 0.0f;  // how far the pose lowers the body now (seated), a negative z
        };
        Animated& AnimatedOf(Skeleton& tree);
        void Animate(Animated& a, const Gait& gait);
        void PoseFirstPersonArms();
        int m_FirstPersonArms[2][2] = {{-1, -1}, {-1, -1}};  // upper arm, forearm; left, right
        std::array<Animated, 3> m_Animated{};  // human, werewolf, a tree of the caller's
        bool m_GameFrame = true;
        Vec3 m_Position;
        float m_Heading = 0.0f;
        float m_BobPhase = 0.0f;  // radians of the bob's sine, over two of its periods
        Vec3 m_EyeOffset;
        Vec3 m_GameCamera;
        float m_GameCameraRotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    };
}
