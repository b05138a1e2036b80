/*
 * Stands in for the game's memory and functions so that camera code can run against them. The Host
 * constructor lays out the player, camera, states and menus as zeroed blocks with vtables, links
 * them through globals, and has AssignEntries point the EntryPoints slots at static functions
 * here. Those functions reach the one live Host through s_Current, answer from its settings and
 * record their calls in m_Calls and m_Nodes. With m_GameFrame set, MainUpdateTarget moves and
 * poses the actor and StateUpdate places the camera from that pose, so the actor's update belongs
 * first in a frame.
 */
#include "ModelHost.h"

#include "game/EntryPoints.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace LorvaneModel
{
    namespace
    {
        // The model's game functions are static and receive no Host, so they find it here. The
        // constructor sets the pointer and the destructor clears it, which is why one Host at a
        // time can live.
        Host* s_Current = nullptr;

        // Object sizes: each covers the last offset the camera code touches.
        constexpr std::size_t kPlayerSize = 0xC00;      // byte +0xBDB
        constexpr std::size_t kCameraSize = 0x200;      // floats +0x13C, +0x140
        constexpr std::size_t kStateSize = 0x100;       // floats +0xD4, +0xD8
        constexpr std::size_t kControlsSize = 0x140;    // flags +0x118
        constexpr std::size_t kStatusSize = 0x80;       // bytes +0x4C, +0x4D
        constexpr std::size_t kMenuManagerSize = 0x200;
        constexpr std::size_t kRaceSize = 0x300;        // text pointer +0x2E0
        constexpr std::size_t kMountSize = 0x40;        // byte +0x15
        constexpr std::size_t kObject148Size = 0x200;   // byte +0x1C0
        constexpr std::size_t kSlotObjectSize = 0x40;
        constexpr std::size_t kEffectSize = 0x100;
        constexpr std::size_t kStateCount = 13;         // camera ids 0..12
        // Names are not removed from the table, so one Host can hold 32 different names over its
        // whole life, counting both opened menus and texts passed to MakeName.
        constexpr std::size_t kNameCapacity = 32;
        constexpr std::size_t kNameLength = 64;

        // The camera node's near distance; GameLayout.h has no accessor for it.
        constexpr std::uintptr_t kCameraNodeNearOffset = 0x160;
        // Bit 1 of the mount's byte +0x15, which IsRiding tests.
        constexpr std::uint8_t kMountRidingBit = 0x2;
        constexpr float kHiddenScale = 0.002f;

        constexpr std::size_t kPlayerSlots = 160;   // up to slot 153
        constexpr std::size_t kStateSlots = 16;
        constexpr std::size_t kEffectSlots = 64;
        constexpr std::size_t kPlainSlots = 16;

        // A cell of dummy bytes per entry for code locations and call sites.
        constexpr std::size_t kDummyCell = 64;
        // One cell for each entry, so that two code locations never share an address: entry 3
        // begins at byte 192. AssignEntries hands a cell to an entry that has no model function or
        // variable.
        alignas(64) std::uint8_t s_DummyCode[EntryPoints::kCount][kDummyCell];

        // The fill comes first and the model's functions then replace three slots; in the other
        // order the traps would overwrite them. A new virtual function for the player needs its
        // slot set here.
        struct PlayerTable
        {
            void* slots[kPlayerSlots];
            PlayerTable()
            {
                FillWithTraps(slots, kPlayerSlots, "the model player");
                slots[Game::Player::kGetRootSlot] = reinterpret_cast<void*>(&Host::PlayerGetRoot);
                slots[Game::Player::kIsDeadSlot] = reinterpret_cast<void*>(&Host::PlayerIsDead);
                slots[Game::kArmQuerySlot] = reinterpret_cast<void*>(&Host::PlayerArmQuery);
            }
        };
        struct StateTable
        {
            void* slots[kStateSlots];
            StateTable()
            {
                FillWithTraps(slots, kStateSlots, "a model camera state");
                slots[Game::kCameraStateUpdateSlot] = reinterpret_cast<void*>(&Host::StateUpdate);
            }
        };
        struct EffectTable
        {
            void* slots[kEffectSlots];
            EffectTable()
            {
                FillWithTraps(slots, kEffectSlots, "the model effect");
                slots[Game::Effect::kAttachSlot] = reinterpret_cast<void*>(&Host::EffectSlot59);
            }
        };
        struct PlainTable
        {
            void* slots[kPlainSlots];
            explicit PlainTable(const char* what) { FillWithTraps(slots, kPlainSlots, what); }
        };

        // The tables are built on first use and shared by Hosts created one after another. That
        // works because they hold plain function addresses and no Host's own data.
        void** PlayerVtable() { static PlayerTable t; return t.slots; }
        void** StateVtable() { static StateTable t; return t.slots; }
        void** EffectVtable() { static EffectTable t; return t.slots; }
        void** ObjectVtable() { static PlainTable t("a model game object"); return t.slots; }
        void** OtherActorVtable() { static PlainTable t("the other actor (not the player)"); return t.slots; }

        // The table's address goes into the first pointer of the object, where a virtual call
        // looks for it. The object's block therefore has to be at least pointer sized and aligned.
        void SetTable(void* object, void** table) { *static_cast<void***>(object) = table; }

        // Row-major, applied to column vectors. For a quarter turn c = 0 and s = 1, so (0, 1, 0)
        // becomes (-1, 0, 0): a positive angle turns forward (+y) towards -x, which the step in
        // UpdateActor has to agree with.
        void RotationZ(float radians, float* m)
        {
            const float c = std::cos(radians);
            const float s = std::sin(radians);
            const float r[9] = {c, -s, 0.0f, s, c, 0.0f, 0.0f, 0.0f, 1.0f};
            std::memcpy(m, r, sizeof r);
        }

        // c = a * b for row-major 3 x 3 matrices.
        void Multiply3(const float* a, const float* b, float* c)
        {
            // The output must not overlap either input, since entries are written while the inputs
            // are still being read.
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    c[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
        }

        // The rotation that takes the unit vector `from` to the direction of
        // `to` (not parallel to it), about the axis normal to both.
        void RotationTaking(Vec3 from, Vec3 to, float* m)
        {
            const float length = std::sqrt(to.x * to.x + to.y * to.y + to.z * to.z);
            to = {to.x / length, to.y / length, to.z / length};
            Vec3 axis{from.y * to.z - from.z * to.y, from.z * to.x - from.x * to.z, from.x * to.y - from.y * to.x};
            // The length of the cross product is the sine of the angle, and the dot product its
            // cosine, because both vectors have unit length here. Parallel vectors give s = 0 and
            // would divide by zero when the axis is scaled.
            const float s = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
            const float c = from.x * to.x + from.y * to.y + from.z * to.z;
            axis = {axis.x / s, axis.y / s, axis.z / s};
            const float k = 1.0f - c;
            // Rodrigues' formula written out by rows. From +x to +y the axis is z with c = 0 and s
            // = 1, which gives the rows (0, -1, 0), (1, 0, 0) and (0, 0, 1).
            const float r[9] = {c + axis.x * axis.x * k, axis.x * axis.y * k - axis.z * s, axis.x * axis.z * k + axis.y * s,
                                axis.y * axis.x * k + axis.z * s, c + axis.y * axis.y * k, axis.y * axis.z * k - axis.x * s,
                                axis.z * axis.x * k - axis.y * s, axis.z * axis.y * k + axis.x * s, c + axis.z * axis.z * k};
            std::memcpy(m, r, sizeof r);
        }

        // c = a^T * b.
        void MultiplyTransposed(const float* a, const float* b, float* c)
        {
            // The indices walk down column i of a instead of along a row, which is the
            // transposition. For a rotation matrix the transpose is also the inverse, so this
            // expresses b in the axes of a.
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    c[i * 3 + j] = a[i] * b[j] + a[3 + i] * b[3 + j] + a[6 + i] * b[6 + j];
        }

        // A limb of two bones pointing along `upper` and `lower` (in the
        // parent's axes) where the skeleton has them along `rest`: the upper
        // bone's local rotation and the lower's, relative to the upper.
        void PoseLimb(Vec3 rest, Vec3 upper, Vec3 lower, float* upperRotation, float* lowerRotation)
        {
            // Both directions are given in the parent's axes, but a lower bone's rotation is
            // stored relative to the upper bone. With U and L as the two rotations in the parent's
            // axes, the stored one is U^T * L, so that U times it gives L again.
            float lowerInParent[9];
            RotationTaking(rest, upper, upperRotation);
            RotationTaking(rest, lower, lowerInParent);
            MultiplyTransposed(upperRotation, lowerInParent, lowerRotation);
        }

        // The angle of the rotation that takes `a` to `b`, in degrees: from
        // the cosine (the trace of a^T b) and the sine (its skew part), which
        // stays exact for small angles.
        float AngleBetween(const float* a, const float* b)
        {
            double r[9];  // a^T b
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    r[i * 3 + j] = static_cast<double>(a[i]) * b[j] + static_cast<double>(a[3 + i]) * b[3 + j] +
                                   static_cast<double>(a[6 + i]) * b[6 + j];
            // The trace of a rotation by t is 1 + 2 cos t. Two equal matrices give the trace 3,
            // hence c = 1 with a sine of 0, and the result is 0 degrees.
            const double c = (r[0] + r[4] + r[8] - 1.0) / 2.0;
            // These differences form a vector along the axis with length 2 sin t, hence the
            // halving below. The sine is not negative, so atan2 yields 0 to 180 degrees and the
            // direction of the turn is lost.
            const double x = r[7] - r[5], y = r[2] - r[6], z = r[3] - r[1];
            const double sine = std::sqrt(x * x + y * y + z * z) / 2.0;
            return static_cast<float>(std::atan2(sine, c) * 180.0 / 3.14159265358979323846);
        }

        // Visitor that UpdateNode passes to UpdateWorldTransforms for the third-person root;
        // context is the ThirdPersonUpdate being filled. It judges a node by its own local scale,
        // so children of a shrunken node are listed only if they are shrunken themselves. The
        // negated comparison also passes over a NaN scale.
        void RecordHidden(void* node, void* context)
        {
            auto& update = *static_cast<ThirdPersonUpdate*>(context);
            const char* name = Game::Node::Name(node);
            if (!name || !(Game::Node::LocalScale(node) <= kHiddenScale))
                return;
            if (update.hiddenCount >= ThirdPersonUpdate::kMaxHidden)
            {
                // The flag tells a reader that the list is incomplete; nodes beyond the limit are
                // left out.
                update.hiddenOverflow = true;
                return;
            }
            update.hidden[static_cast<std::size_t>(update.hiddenCount)] = node;
            // Kept as a pointer to the node's own text, so a record is readable only while its
            // skeleton exists.
            update.hiddenNames[static_cast<std::size_t>(update.hiddenCount)] = name;
            ++update.hiddenCount;
        }

        Host& Live()
        {
            if (!s_Current)
            {
                // A static game function has no sensible answer without a Host, so the process
                // ends here. The flush comes first because abort need not write out buffered text.
                std::fprintf(stderr, "model: a game function was called with no model host alive\n");
                std::fflush(stderr);
                std::abort();
            }
            return *s_Current;
        }
    }

    // ---- records -------------------------------------------------------------------

    bool ThirdPersonUpdate::Saw(std::string_view name) const
    {
        // Only the recorded part of the array is searched. When hiddenOverflow is set, false does
        // not prove that the node was visible.
        for (int i = 0; i < hiddenCount; ++i)
            if (hiddenNames[static_cast<std::size_t>(i)] && name == hiddenNames[static_cast<std::size_t>(i)])
                return true;
        return false;
    }

    const ThirdPersonUpdate* NodeUpdateLog::ThirdPersonFromEnd(int k) const
    {
        // The counter covers all updates, while the ring keeps the latest kKeep. k = 0 is the
        // newest: after five updates the last was written at 4 % kKeep, and 5 - 1 - 0 leads back
        // to that index.
        const std::uint32_t total = thirdPersonRootCalls;
        // Refuses a k whose record has been overwritten or has not been made yet, so the
        // subtraction below cannot wrap around.
        if (k < 0 || k >= kKeep || static_cast<std::uint32_t>(k) >= total)
            return nullptr;
        return &ring[(total - 1 - static_cast<std::uint32_t>(k)) % kKeep];
    }

    // ---- the objects' memory ----------------------------------------------------------

    struct Host::Storage
    {
        struct Name
        {
            // The text is terminated by a zero, and the entry's address serves as the name's
            // identity in a NameHandle. Entries must therefore stay where they are while the Host
            // lives.
            char text[kNameLength];
            bool used;
            bool open;
        };

        // Raw bytes rather than typed objects, because fields are reached by offset through the
        // Game accessors. The constructor clears the whole struct with memset, so members have to
        // stay trivial types.
        alignas(16) std::uint8_t player[kPlayerSize];
        alignas(16) std::uint8_t otherActor[kPlayerSize];
        alignas(16) std::uint8_t camera[kCameraSize];
        alignas(16) std::uint8_t states[kStateCount][kStateSize];
        alignas(16) std::uint8_t controls[kControlsSize];
        alignas(16) std::uint8_t status[kStatusSize];
        alignas(16) std::uint8_t menuManager[kMenuManagerSize];
        alignas(16) std::uint8_t race[kRaceSize];
        alignas(16) std::uint8_t horse[kMountSize];
        alignas(16) std::uint8_t dragon[kMountSize];
        alignas(16) std::uint8_t object148[kObject148Size];
        alignas(16) std::uint8_t slotObjects[Game::Player::kSlotCount][kSlotObjectSize];
        alignas(16) std::uint8_t effect[kEffectSize];
        char raceText[kNameLength];
        Name names[kNameCapacity];

        Name* FindName(std::string_view text)
        {
            for (Name& n : names)
                if (n.used && text == n.text)
                    return &n;
            return nullptr;
        }
        Name* AddName(std::string_view text)
        {
            // The same text gives the same entry each time. This is how a menu opened by OpenMenu
            // and a handle made by MakeName meet in one open flag.
            if (Name* n = FindName(text))
                return n;
            // The terminating zero needs a byte: 63 characters fit, 64 are refused with null. Null
            // also comes back when the table has no free entry.
            if (text.size() >= kNameLength)
                return nullptr;
            for (Name& n : names)
                if (!n.used)
                {
                    std::memcpy(n.text, text.data(), text.size());
                    n.text[text.size()] = 0;
                    n.used = true;
                    n.open = false;
                    return &n;
                }
            return nullptr;
        }
    };

    // ---- Host ----------------------------------------------------------------------

    Host* Host::Current() { return s_Current; }

    // The order of the steps matters. Globals are placed first, since Reset writes through them
    // and AssignEntries publishes their addresses; objects and links come next, since Reset fills
    // in their fields.
    Host::Host(const GlobalPlacement& placement)
        : m_HumanThird(BuildHumanThirdPerson()),
          m_FirstPerson(BuildHumanFirstPerson()),
          m_Werewolf(BuildWerewolf()),
          m_CameraTree("Camera")
    {
        if (s_Current)
        {
            std::fprintf(stderr, "model: a second model host was created while one is alive\n");
            std::fflush(stderr);
            std::abort();
        }
        s_Current = this;
        // An address given by the caller replaces the Host's own pointer to that global, and a
        // null leaves it as it was. The caller's memory has to stay valid for as long as the Host
        // is used.
        if (placement.player)
            m_pPlayerGlobal = placement.player;
        if (placement.camera)
            m_pCameraGlobal = placement.camera;
        if (placement.menuManager)
            m_pMenuManagerGlobal = placement.menuManager;
        if (placement.status)
            m_pStatusGlobal = placement.status;
        if (placement.controls)
            m_pControlsGlobal = placement.controls;
        if (placement.defaultFOV)
            m_pDefaultFOV = placement.defaultFOV;
        if (placement.nearDistance)
            m_pNearDistance = placement.nearDistance;
        if (placement.cameraDistanceBase)
            m_pCameraDistanceBase = placement.cameraDistanceBase;
        if (placement.nodeUpdateTime)
            m_pNodeUpdateTime = placement.nodeUpdateTime;
        if (placement.sittingMaxLookingDown)
            m_pSittingMaxLookingDown = placement.sittingMaxLookingDown;
        if (placement.mountedMaxLookingUp)
            m_pMountedMaxLookingUp = placement.mountedMaxLookingUp;
        if (placement.mountedMaxLookingDown)
            m_pMountedMaxLookingDown = placement.mountedMaxLookingDown;
        if (placement.flyingMaxLookingUp)
            m_pFlyingMaxLookingUp = placement.flyingMaxLookingUp;
        if (placement.flyingMaxLookingDown)
            m_pFlyingMaxLookingDown = placement.flyingMaxLookingDown;
        if (placement.gameBoolVar)
            m_pGameBoolVar = placement.gameBoolVar;

        m_Storage = new Storage();
        // Zero is the meaningful start for all of it: name entries are unused, menus closed,
        // pointers null and numbers 0.
        std::memset(m_Storage, 0, sizeof(Storage));
        Storage& s = *m_Storage;
        m_Player = s.player;
        m_OtherActor = s.otherActor;
        m_Camera = s.camera;
        m_Controls = s.controls;
        m_Status = s.status;
        m_MenuManager = s.menuManager;
        m_Race = s.race;
        m_Horse = s.horse;
        m_Dragon = s.dragon;
        m_Object148 = s.object148;
        for (int i = 0; i < Game::Player::kSlotCount; ++i)
            m_SlotObjects[static_cast<std::size_t>(i)] = s.slotObjects[i];
        m_Effect = s.effect;

        SetTable(m_Player, PlayerVtable());
        SetTable(m_OtherActor, OtherActorVtable());
        SetTable(m_Effect, EffectVtable());
        for (void* object : {m_Camera, m_Controls, m_Status, m_MenuManager, m_Race, m_Horse, m_Dragon, m_Object148})
            SetTable(object, ObjectVtable());
        for (void* slot : m_SlotObjects)
            SetTable(slot, ObjectVtable());
        for (std::size_t id = 0; id < kStateCount; ++id)
        {
            SetTable(s.states[id], StateVtable());
            // The id is written into the state itself, because CameraId reads it back from
            // whichever state is current and does not compare addresses.
            Game::CameraState::Id(s.states[id]) = static_cast<std::uint32_t>(id);
        }

        // The player's fixed links.
        Game::Player::Race(m_Player) = m_Race;
        Game::Player::Object148(m_Player) = m_Object148;
        for (int i = 0; i < Game::Player::kSlotCount; ++i)
            Game::Player::SlotArray(m_Player)[i] = m_SlotObjects[static_cast<std::size_t>(i)];
        // Both mounts carry the riding bit from the start and keep it. Whether the player has a
        // mount is decided by the pointer that SetMount writes into the player.
        Game::Mount::Byte15(m_Horse) = kMountRidingBit;
        Game::Mount::Byte15(m_Dragon) = kMountRidingBit;

        // The camera: root node with the camera node as its first child.
        const int root = m_CameraTree.Add("WorldRoot CameraNode", -1, NodeKind::Parent, {0.0f, 0.0f, 120.0f});
        // Has to be the second node added, because CameraNode() fetches it by index 1.
        m_CameraTree.Add("Camera Node", root, NodeKind::Parent);
        Game::Node::CameraChildPresent(m_CameraTree.Root()) = 1;
        CameraNodeNearDistance() = Defaults::kCameraNodeNear;
        Game::Camera::Root(m_Camera) = m_CameraTree.Root();
        Game::Camera::ThirdPersonState(m_Camera) = s.states[Game::CameraId::ThirdPerson];
        Game::Camera::WorldFOV(m_Camera) = Defaults::kWorldFOV;
        Game::Camera::FirstPersonFOV(m_Camera) = Defaults::kFirstPersonFOV;

        std::memset(s_DummyCode, 0xCC, sizeof s_DummyCode);
        // Reset needs the links and the camera tree made above. The records are cleared last, so
        // that a test starts counting from a finished Host.
        Reset();
        AssignEntries();
        ResetRecords();
    }

    Host::~Host()
    {
        // The slots are emptied before the storage goes, so none is left with an address in freed
        // memory.
        ClearEntryPointSlots();
        delete m_Storage;
        s_Current = nullptr;
    }

    void Host::AssignEntries()
    {
        using namespace EntryPoints;
        // Nothing another user of the slots left behind survives.
        ClearEntryPointSlots();
        // A variable's slot receives the address of the global, not its present value.
        // SetPlayerPresent and its like can thus change the pointer later without a new
        // assignment.
        auto at = [](GameEntryPoint& entry, const void* address) {
            AssignEntryPoint(entry, reinterpret_cast<std::uintptr_t>(address));
        };
        // A separate helper, since a function pointer does not convert implicitly to const void*;
        // taking it as auto also accepts the differing signatures.
        auto fn = [](GameEntryPoint& entry, auto function) {
            AssignEntryPoint(entry, reinterpret_cast<std::uintptr_t>(function));
        };

        // Variables: the addresses of the model's globals.
        at(PlayerVar, m_pPlayerGlobal);
        at(CameraVar, m_pCameraGlobal);
        at(MenuManagerVar, m_pMenuManagerGlobal);
        at(StatusObjectVar, m_pStatusGlobal);
        at(ControlsObjectVar, m_pControlsGlobal);
        at(GameBoolVar, m_pGameBoolVar);
        at(NodeUpdateTimeVar, m_pNodeUpdateTime);
        at(DefaultFOVVar, m_pDefaultFOV);
        at(NearDistanceVar, m_pNearDistance);
        at(CameraDistanceBaseVar, m_pCameraDistanceBase);
        at(SittingMaxLookingDownVar, m_pSittingMaxLookingDown);
        at(MountedMaxLookingUpVar, m_pMountedMaxLookingUp);
        at(MountedMaxLookingDownVar, m_pMountedMaxLookingDown);
        at(FlyingMaxLookingUpVar, m_pFlyingMaxLookingUp);
        at(FlyingMaxLookingDownVar, m_pFlyingMaxLookingDown);

        // Type identities.
        at(NodeTypeId1, NodeTypes::Parent(0));
        at(NodeTypeId2, NodeTypes::Parent(1));
        at(NodeTypeId3, NodeTypes::Parent(2));

        // Functions.
        fn(UpdateNodeFn, &Host::UpdateNode);
        fn(AcquireLockFn, &Host::AcquireLock);
        fn(ReleaseLockFn, &Host::ReleaseLock);
        fn(IsMenuOpenFn, &Host::IsMenuOpenQuery);
        fn(MakeNameFn, &Host::MakeName);
        fn(GameBoolFn, &Host::GameBool);
        fn(ClassifyObjectFn, &Host::ClassifyObject);
        fn(SlotRefreshFn, &Host::SlotRefresh);
        fn(GatedFn, &Host::Gated);
        fn(FlagHookFn1, &Host::FlagHook1);
        fn(FlagHookFn2, &Host::FlagHook2);
        fn(VirtualCall468TargetFn, &Host::VirtualCall468Target);
        fn(ModelReferenceEffect1Fn, &Host::ModelReferenceEffect1);
        fn(ModelReferenceEffect2Fn, &Host::ModelReferenceEffect2);
        fn(ShaderReferenceEffect1Fn, &Host::ShaderReferenceEffect1);

        // Code locations and call sites: a dummy cell each.
        const auto all = EntryPoints::All();
        // Must come after the assignments above: whatever is still unresolved at this point gets
        // the dummy cell with its own index in All().
        for (std::size_t i = 0; i < all.size(); ++i)
            if (!all[i]->IsResolved())
                at(*all[i], s_DummyCode[i]);
    }

    void Host::ResetRecords()
    {
        // The depth is a live state and not a count. Were it zeroed while a lock is held, the
        // matching release would find depth 0 and be counted as a fault. The maximum restarts from
        // the same depth.
        const std::int32_t depth = m_Calls.lockDepth;
        m_Calls = CallCounts{};
        m_Calls.lockDepth = depth;
        m_Calls.lockMaxDepth = depth;
        m_Nodes = NodeUpdateLog{};
    }

    // ---- objects ---------------------------------------------------------------------

    void* Host::CameraState(int id) const
    {
        if (id < 0 || id >= static_cast<int>(kStateCount))
            return nullptr;
        return m_Storage->states[id];
    }

    void* Host::CurrentState() const { return Game::Camera::CurrentState(m_Camera); }
    void* Host::CameraRoot() const { return m_CameraTree.Root(); }
    void* Host::CameraNode() const { return m_CameraTree.Node(1); }

    float& Host::CameraNodeNearDistance() const { return Game::At<float>(CameraNode(), kCameraNodeNearOffset); }

    // An absent root is simulated by the answer alone. The tree stays in place and UpdateActor
    // goes on animating it.
    void* Host::ThirdPersonRoot() const { return m_ThirdRootPresent ? m_ThirdPerson->Root() : nullptr; }
    void* Host::FirstPersonRoot() const { return m_FirstRootPresent ? m_FirstPerson.Root() : nullptr; }

    void Host::UseThirdPersonTree(Skeleton& tree)
    {
        // The tree is referenced, not owned, so one supplied by a caller has to live until another
        // tree is chosen.
        m_ThirdPerson = &tree;
        // AnimatedOf recognises a tree by its address, and a new tree can lie where an earlier one
        // was. Clearing the slot prevents old bone indices from being used for it.
        if (&tree != &m_HumanThird && &tree != &m_Werewolf)
            m_Animated[2] = Animated{};  // a tree of the caller's: looked at afresh
        // Called for its effect: it notes the body's rest position now, before Animate moves it
        // for the first time.
        AnimatedOf(tree);
        tree.UpdateWorld();
    }

    void* Host::ThirdPersonNode(std::string_view name) const { return m_ThirdPerson->Find(name); }
    void* Host::FirstPersonNode(std::string_view name) const { return m_FirstPerson.Find(name); }

    void Host::UpdateWorld()
    {
        m_ThirdPerson->UpdateWorld();
        m_FirstPerson.UpdateWorld();
        m_CameraTree.UpdateWorld();
    }

    // ---- absent objects ---------------------------------------------------------------

    void Host::SetPlayerPresent(bool present) { (*m_pPlayerGlobal) = present ? m_Player : nullptr; }
    void Host::SetCameraPresent(bool present) { (*m_pCameraGlobal) = present ? m_Camera : nullptr; }
    void Host::SetMenuManagerPresent(bool present) { (*m_pMenuManagerGlobal) = present ? m_MenuManager : nullptr; }
    void Host::SetCameraNodePresent(bool present)
    {
        // The flag alone changes; the child pointer and the node itself remain.
        Game::Node::CameraChildPresent(CameraRoot()) = present ? 1 : 0;
    }
    void Host::SetRootsPresent(bool thirdPerson, bool firstPerson)
    {
        m_ThirdRootPresent = thirdPerson;
        m_FirstRootPresent = firstPerson;
    }

    // ---- raw host state -----------------------------------------------------------------

    void Host::SetCameraId(int id)
    {
        // An id outside 0..12 has no state, and then the current one is kept.
        if (void* state = CameraState(id))
            Game::Camera::CurrentState(m_Camera) = state;
    }

    int Host::CameraId() const
    {
        void* state = CurrentState();
        return state ? static_cast<int>(Game::CameraState::Id(state)) : -1;
    }

    void Host::SetSitSleep(unsigned state)
    {
        std::uint32_t& w = Game::Player::ActorState1(m_Player);
        // The field is cleared before the new value goes in, and the shifted value is masked, so
        // an oversized state cannot spill into the neighbouring bits of the same word.
        w = (w & ~Game::Player::kSitSleepMask) | ((state << Game::Player::kSitSleepShift) & Game::Player::kSitSleepMask);
    }

    unsigned Host::SitSleep() const
    {
        return (Game::Player::ActorState1(m_Player) & Game::Player::kSitSleepMask) >> Game::Player::kSitSleepShift;
    }

    void Host::SetAttackState(unsigned state)
    {
        // Four bits wide: state 9 is stored as 9, while 0x19 would lose its upper bit and be
        // stored as 9 too.
        constexpr std::uint32_t mask = 0xFu << Game::Player::kAttackShift;
        std::uint32_t& w = Game::Player::ActorState1(m_Player);
        w = (w & ~mask) | ((state << Game::Player::kAttackShift) & mask);
    }

    void Host::SetWeaponState(unsigned state)
    {
        std::uint32_t& w = Game::Player::ActorState2(m_Player);
        // State 3 becomes 0x60 after the shift; the mask limits what is replaced in the word.
        w = (w & ~Game::Player::kWeaponMask) | ((state << 5) & Game::Player::kWeaponMask);
    }

    void Host::SetActorFlag(std::uint32_t bits, bool on)
    {
        std::uint32_t& f = Game::Player::ActorFlags(m_Player);
        f = on ? (f | bits) : (f & ~bits);
    }

    void Host::SetControls(std::uint32_t flags) { Game::Controls::Flags(m_Controls) = flags; }

    void Host::SetControlBits(std::uint32_t bits, bool on)
    {
        std::uint32_t& f = Game::Controls::Flags(m_Controls);
        f = on ? (f | bits) : (f & ~bits);
    }

    void Host::SetStatus(bool byte4C, bool byte4D)
    {
        Game::Status::Byte4C(m_Status) = byte4C ? 1 : 0;
        Game::Status::Byte4D(m_Status) = byte4D ? 1 : 0;
    }

    void Host::SetRace(const char* text)
    {
        if (!text)
        {
            Game::Race::Text(m_Race) = nullptr;
            return;
        }
        // Copied into the Host's storage, so the caller's string may go away afterwards. A text
        // longer than 63 characters is cut to fit.
        std::snprintf(m_Storage->raceText, sizeof m_Storage->raceText, "%s", text);
        Game::Race::Text(m_Race) = m_Storage->raceText;
    }

    void Host::SetMount(MountKind kind)
    {
        Game::Player::Mount(m_Player) = kind == MountKind::Horse ? m_Horse : kind == MountKind::Dragon ? m_Dragon : nullptr;
    }

    void Host::SetDead(bool dead) { m_Dead = dead; }
    void Host::SetGameBool(bool value) { m_GameBool = value; }
    void Host::SetWeaponClass(std::int32_t weaponClass) { m_WeaponClass = weaponClass; }
    void Host::SetArmQueryResult(bool value) { m_ArmQuery = value; }
    void Host::SetEffectResult(std::uint64_t value) { m_EffectResult = value; }

    void Host::SetCurrentZoom(float distance74, float distance78)
    {
        if (void* state = CurrentState())
        {
            Game::CameraState::Distance74(state) = distance74;
            Game::CameraState::Distance78(state) = distance78;
        }
    }

    void Host::SetZoomedIn(bool zoomedIn)
    {
        // All states get the distance, so a later SetCameraId does not alter the zoom.
        // SetCurrentZoom differs in that it writes to the current state alone.
        const float d = zoomedIn ? Defaults::kZoomedIn : Defaults::kZoomedOut;
        for (std::size_t id = 0; id < kStateCount; ++id)
        {
            Game::CameraState::Distance74(m_Storage->states[id]) = d;
            Game::CameraState::Distance78(m_Storage->states[id]) = d;
        }
    }

    void Host::SetLookAngle(float radians) { Game::Player::LookAngle(m_Player) = radians; }

    void Host::SetHeading(float radians)
    {
        m_Heading = radians;
        // The Host's trees are all turned, including a third-person one not in use;
        // UseThirdPersonTree computes the world transforms of that one when it is chosen.
        for (Skeleton* tree : {&m_HumanThird, &m_Werewolf, &m_FirstPerson})
            RotationZ(radians, Game::Node::LocalRotation(tree->Root()));
        UpdateWorld();
        // A caller's tree is not in the list above and needs its own turn, followed by its own
        // world update.
        if (m_ThirdPerson != &m_HumanThird && m_ThirdPerson != &m_Werewolf)
        {
            RotationZ(radians, Game::Node::LocalRotation(m_ThirdPerson->Root()));
            m_ThirdPerson->UpdateWorld();
        }
    }

    // ---- menus -------------------------------------------------------------------------

    void Host::OpenMenu(std::string_view name)
    {
        // A name that does not fit the table is ignored, and IsMenuOpen then answers false for it.
        if (Storage::Name* n = m_Storage->AddName(name))
            n->open = true;
    }

    void Host::CloseMenu(std::string_view name)
    {
        if (Storage::Name* n = m_Storage->FindName(name))
            n->open = false;
    }

    void Host::CloseAllMenus()
    {
        // The entries themselves stay, because handles already given out by MakeName still point
        // at them.
        for (Storage::Name& n : m_Storage->names)
            n.open = false;
    }

    bool Host::IsMenuOpen(std::string_view name) const
    {
        const Storage::Name* n = m_Storage->FindName(name);
        return n && n->open;
    }

    // ---- situations -----------------------------------------------------------------------

    void Host::Reset()
    {
        // Puts the settings, the globals and the choice of tree back to the defaults. The actor's
        // position, its bob phase and the call records are not touched; ResetRecords deals with
        // the last of these.
        Game::Player::ActorState1(m_Player) = 0;
        Game::Player::ActorState2(m_Player) = 0;
        Game::Player::ActorFlags(m_Player) = 0;
        Game::Player::ByteBDB(m_Player) = 0;
        Game::Player::LookAngle(m_Player) = 0.0f;
        Game::Object148::Byte1C0(m_Object148) = 1;
        SetMount(MountKind::None);
        SetRace("NordRace");
        SetControls(Defaults::kControls);
        SetStatus(false, false);
        for (std::size_t id = 0; id < kStateCount; ++id)
        {
            void* state = m_Storage->states[id];
            Game::CameraState::Byte28(state) = 1;
            Game::CameraState::Angle68(state) = 0.0f;
            Game::CameraState::FreeLookD4(state) = 0.0f;
            Game::CameraState::FreeLookD8(state) = 0.0f;
        }
        SetZoomedIn(true);
        SetCameraId(Game::CameraId::FirstPerson);

        m_Dead = false;
        m_GameBool = true;
        (*m_pGameBoolVar) = 0;
        m_ArmQuery = false;
        m_WeaponClass = Defaults::kClassSword;
        m_EffectResult = 1;
        (*m_pDefaultFOV) = Defaults::kDefaultFOV;
        (*m_pNearDistance) = Defaults::kNearDistance;
        (*m_pCameraDistanceBase) = Defaults::kCameraDistanceBase;
        (*m_pNodeUpdateTime) = Defaults::kNodeUpdateTime;
        (*m_pSittingMaxLookingDown) = 0.0f;
        (*m_pMountedMaxLookingUp) = 0.0f;
        (*m_pMountedMaxLookingDown) = 0.0f;
        (*m_pFlyingMaxLookingUp) = 0.0f;
        (*m_pFlyingMaxLookingDown) = 0.0f;

        CloseAllMenus();
        // Chosen before SetHeading below, whose UpdateWorld works on the tree in use. The human
        // tree's world positions must be current when the eye is measured.
        m_ThirdPerson = &m_HumanThird;
        SetRootsPresent(true, true);
        SetPlayerPresent(true);
        SetCameraPresent(true);
        SetMenuManagerPresent(true);
        (*m_pStatusGlobal) = m_Status;
        (*m_pControlsGlobal) = m_Controls;
        // The pointer is restored along with the flag, so a test that overwrote the child gets the
        // camera node back.
        Game::Node::Children(CameraRoot())[0] = CameraNode();
        SetCameraNodePresent(true);
        SetHeading(0.0f);

        // The game's frame: the trees it animates, as built, and the eye.
        AnimatedOf(m_HumanThird);
        AnimatedOf(m_Werewolf);
        if (void* head = m_HumanThird.Find("NPC Head [Head]"))
        {
            // Measured from root to head straight after SetHeading(0), so the offset is in
            // unturned axes. PlaceGameCamera applies the heading itself, and an offset taken at
            // another heading would be turned twice.
            const float* h = Game::Node::WorldTranslation(head);
            const float* r = Game::Node::WorldTranslation(m_HumanThird.Root());
            m_EyeOffset = {h[0] - r[0], h[1] - r[1], h[2] - r[2]};
        }
    }

    // ---- the game's own frame ---------------------------------------------------------

    GaitKind Host::CurrentGait() const
    {
        const std::uint32_t w = Game::Player::ActorState1(m_Player);
        const unsigned s = SitSleep();
        void* mount = Game::Player::Mount(m_Player);
        // A mount alone is not enough. While getting on (2) or off (4) the pointer may already or
        // still be set, and the next test then makes the actor stand.
        if (mount && s == 3)
            return mount == m_Dragon ? GaitKind::Fly : GaitKind::Ride;
        if (s != 0)
            return GaitKind::Stand;  // seated, crafting, sleeping, getting on or off
        const bool sneak = (w & Game::Player::kSneak) != 0;
        // Several movement bits can be set together, so the order of the tests decides. Sneak with
        // sprint is a roll, sprint beats run and walk, and sneak by itself counts only when none
        // of the others is set.
        if (sneak && (w & Game::Player::kSprint))
            return GaitKind::SneakRoll;
        if (w & Game::Player::kSprint)
            return GaitKind::Sprint;
        if (w & Game::Player::kRun)
            return GaitKind::Run;
        if (w & Game::Player::kWalk)
            return GaitKind::Walk;
        return sneak ? GaitKind::Sneak : GaitKind::Stand;
    }

    Host::Animated& Host::AnimatedOf(Skeleton& tree)
    {
        // A known tree returns its existing record. Building it again later would take an already
        // animated position for the rest position.
        for (Animated& a : m_Animated)
            if (a.tree == &tree)
                return a;
        // The two trees of the Host keep their slots; any other tree shares the last.
        const std::size_t slot = &tree == &m_HumanThird ? 0 : &tree == &m_Werewolf ? 1 : 2;
        // Slot 2 is reused for any tree that is not the Host's own, so preparing a second such
        // tree overwrites the record of the first.
        Animated& a = m_Animated[slot];
        a = Animated{};
        a.tree = &tree;
        if (void* com = tree.Find("NPC COM [COM ]"))
        {
            a.com = tree.IndexOf(com);
            const float* t = Game::Node::LocalTranslation(com);
            a.comRest = {t[0], t[1], t[2]};
        }
        void* head = tree.Find("NPC Head [Head]");
        // Some trees carry the shorter name. With neither present the index is -1, and the head is
        // simply not turned.
        if (!head)
            head = tree.Find("NPC Head");
        a.head = head ? tree.IndexOf(head) : -1;
        // The order of the rows is used by Animate: rows 0 and 1 are legs, 2 and 3 arms, and even
        // rows are the left side. The first column is the upper bone, the second the lower.
        const char* const limbs[4][2] = {{"NPC L Thigh [LThg]", "NPC L Calf [LClf]"},
                                         {"NPC R Thigh [RThg]", "NPC R Calf [RClf]"},
                                         {"NPC L UpperArm [LUar]", "NPC L Forearm [LLar]"},
                                         {"NPC R UpperArm [RUar]", "NPC R Forearm [RLar]"}};
        for (int l = 0; l < 4; ++l)
            for (int b = 0; b < 2; ++b)
                a.limbs[l][b] = tree.FindIndex(limbs[l][b]);
        return a;
    }

    void Host::Animate(Animated& a, const Gait& gait)
    {
        if (!a.tree)
            return;
        // At half the phase, the body sways and the head turns once while the body bobs twice. At
        // phase pi the sway is at its full extent to one side and the bob passes through zero.
        const float side = std::sin(0.5f * m_BobPhase);
        if (a.com >= 0)
        {
            // Computed from the rest position each time and not added to the present one, so
            // neither the bob nor the seat's lowering builds up over frames.
            float* t = Game::Node::LocalTranslation(a.tree->Node(a.com));
            t[0] = a.comRest.x + gait.sway * side;
            t[1] = a.comRest.y;
            t[2] = a.comRest.z + gait.bobHeight * std::sin(m_BobPhase);
        }
        if (a.head >= 0)
            RotationZ(gait.turnDegrees * 3.14159265f / 180.0f * side, Game::Node::LocalRotation(a.tree->Node(a.head)));

        // The pose (the skeletons are built with their legs straight down and
        // their arms straight out): the arms hang at the sides, a little
        // forward; in furniture or in the saddle (S = 3) the thighs point
        // forward and the calves down, the body lowered onto the seat.
        const bool seated = SitSleep() == 3;
        a.seatDrop = 0.0f;
        // The left calf supplies the thigh's length for both legs. Without it, or without the body
        // bone, seatDrop stays 0 and the eye is not lowered either.
        if (seated && a.com >= 0 && a.limbs[0][1] >= 0)
        {
            // Lowered by the thigh's length (the calf's offset from it).
            a.seatDrop = Game::Node::LocalTranslation(a.tree->Node(a.limbs[0][1]))[2];
            // The calf lies below the thigh, so its z offset is negative and the addition moves
            // the body down. The rest position written above makes this a single lowering per
            // frame.
            Game::Node::LocalTranslation(a.tree->Node(a.com))[2] += a.seatDrop;
        }
        for (int l = 0; l < 4; ++l)
        {
            // A limb needs both bones; a tree that lacks one keeps that limb's rotations as they
            // are.
            if (a.limbs[l][0] < 0 || a.limbs[l][1] < 0)
                continue;
            float* upper = Game::Node::LocalRotation(a.tree->Node(a.limbs[l][0]));
            float* lower = Game::Node::LocalRotation(a.tree->Node(a.limbs[l][1]));
            const float side = l % 2 == 0 ? -1.0f : 1.0f;  // left along -x, right along +x
            if (l < 2)
            {
                if (seated)
                    PoseLimb({0, 0, -1}, {0, 1, -0.05f}, {0, 0.1f, -1}, upper, lower);
                else
                {
                    // A rotation by 0 is the identity, which undoes a seated pose left from an
                    // earlier frame.
                    RotationZ(0.0f, upper);
                    RotationZ(0.0f, lower);
                }
            }
            else
                PoseLimb({side, 0, 0}, {0.2f * side, 0.1f, -1}, {0.1f * side, 0.45f, -1}, upper, lower);
        }
    }

    void Host::PoseFirstPersonArms()
    {
        // The first-person animation holds both hands in front of the eyes.
        for (int l = 0; l < 2; ++l)
        {
            const char* const names[2][2] = {{"NPC L UpperArm [LUar]", "NPC L Forearm [LLar]"},
                                             {"NPC R UpperArm [RUar]", "NPC R Forearm [RLar]"}};
            int* limb = m_FirstPersonArms[l];
            // Searched while the index is negative and kept once found, which saves a search by
            // name in each frame.
            if (limb[0] < 0)
            {
                limb[0] = m_FirstPerson.FindIndex(names[l][0]);
                limb[1] = m_FirstPerson.FindIndex(names[l][1]);
            }
            if (limb[0] < 0 || limb[1] < 0)
                continue;
            const float side = l == 0 ? -1.0f : 1.0f;
            // For the right arm the upper bone points outwards (0.3), forwards and down, and the
            // forearm inwards (-0.35), forwards and up. The sign of side mirrors both for the left
            // arm.
            PoseLimb({side, 0, 0}, {0.3f * side, 0.6f, -0.75f}, {-0.35f * side, 1.0f, 0.35f},
                     Game::Node::LocalRotation(m_FirstPerson.Node(limb[0])),
                     Game::Node::LocalRotation(m_FirstPerson.Node(limb[1])));
        }
    }

    float Host::CameraTurnDegrees() const
    {
        // Measures against the rotation that PlaceGameCamera last stored, so it shows what was
        // turned after the game placed the camera. Moving the node without turning it gives 0.
        return AngleBetween(m_GameCameraRotation, Game::Node::WorldRotation(CameraNode()));
    }

    float Host::HeadTurnDegrees() const
    {
        // Searched by hand because AnimatedOf may create a record, which a const method cannot do.
        // A tree without a record or a head counts as not turned.
        const Animated* a = nullptr;
        for (const Animated& candidate : m_Animated)
            if (candidate.tree == m_ThirdPerson)
                a = &candidate;
        if (!a || a->head < 0)
            return 0.0f;
        // The head's rotation in the camera's axes, against the game's camera.
        float inverseHeading[9], k[9], head[9];
        // Taking the heading off the game's camera leaves its axes at heading 0, and the head's
        // world rotation then carries them along. A head turned by nothing but the heading gives
        // the game's camera back, so the angle is 0; what remains is the head's own turn.
        RotationZ(-m_Heading, inverseHeading);
        Multiply3(inverseHeading, m_GameCameraRotation, k);  // the camera's axes at heading 0
        Multiply3(Game::Node::WorldRotation(a->tree->Node(a->head)), k, head);
        return AngleBetween(m_GameCameraRotation, head);
    }

    void Host::UpdateActor()
    {
        // The step's length is the global that the game's node update time is read from, so a test
        // sets the speed of the simulation there. A step of 0 leaves position and phase unchanged.
        const float dt = NodeUpdateTime();
        const Gait& gait = GaitOf(CurrentGait());
        // Heading 0 moves along +y; at a quarter turn the sine is 1 and the step goes along -x, in
        // agreement with RotationZ.
        m_Position.x += -std::sin(m_Heading) * gait.speed * dt;
        m_Position.y += std::cos(m_Heading) * gait.speed * dt;
        // Wrapped at 4 pi and not 2 pi because Animate also uses half the phase. At 2 pi the
        // half-speed sine would jump: just after the wrap sway would start again on the side it
        // had just finished.
        m_BobPhase = std::fmod(m_BobPhase + 2.0f * 3.14159265f * dt / gait.bobPeriod, 4.0f * 3.14159265f);

        // The actor's roots, back at its position and heading.
        for (Skeleton* tree : {&m_HumanThird, &m_Werewolf, &m_FirstPerson, m_ThirdPerson})
        {
            // When the tree in use is one of the Host's own, it comes up twice here. The values
            // are absolute, so the second pass writes the same ones again.
            float* t = Game::Node::LocalTranslation(tree->Root());
            t[0] = m_Position.x;
            t[1] = m_Position.y;
            t[2] = m_Position.z;
            RotationZ(m_Heading, Game::Node::LocalRotation(tree->Root()));
        }
        // The animation: the third-person bodies bob and their heads turn.
        Animate(AnimatedOf(m_HumanThird), gait);
        Animate(AnimatedOf(m_Werewolf), gait);
        if (m_ThirdPerson != &m_HumanThird && m_ThirdPerson != &m_Werewolf)
            Animate(AnimatedOf(*m_ThirdPerson), gait);
        PoseFirstPersonArms();
        // Comes last, since it turns the local changes made above into the world transforms that
        // PlaceGameCamera and the angle measurements read.
        UpdateWorld();
    }

    void Host::PlaceGameCamera()
    {
        void* root = CameraRoot();
        float r[9];
        RotationZ(m_Heading, r);
        auto turned = [&r](const Vec3& v) {
            return Vec3{r[0] * v.x + r[1] * v.y + r[2] * v.z, r[3] * v.x + r[4] * v.y + r[5] * v.z,
                        r[6] * v.x + r[7] * v.y + r[8] * v.z};
        };
        // The eye as the pose holds it: lower when seated.
        Vec3 eye = turned(m_EyeOffset);
        // seatDrop is a length in the tree's own units, so the root's scale converts it to world
        // units. It is negative when seated and 0 otherwise, which leaves a standing eye at
        // m_EyeOffset.
        for (const Animated& a : m_Animated)
            if (a.tree == m_ThirdPerson)
                eye.z += a.seatDrop * Game::Node::WorldScale(m_ThirdPerson->Root());
        // The camera's axes are not the head's: seen from the head's axes the
        // camera looks along x with z to the side, tilted by the look angle:
        // Rx(-look) * Ry(pi/2) * Rz(pi/2), turned with the player's heading.
        const float look = Game::Player::LookAngle(m_Player);
        // The sign makes a positive look angle point downwards: the viewing direction (0, 1, 0)
        // becomes (0, cos look, -sin look) before the heading is applied.
        const float cl = std::cos(look), sl = std::sin(-look);
        // The columns are the camera's axes at heading 0 and look 0: its x points along +y
        // (forward), its y along +z (up) and its z along +x (to the right).
        const float k0[9] = {0, 0, 1, 1, 0, 0, 0, 1, 0};
        const float rx[9] = {1, 0, 0, 0, cl, -sl, 0, sl, cl};
        float k[9], rotation[9];
        Multiply3(rx, k0, k);
        // The tilt is applied first, in the player's axes, and the heading after it. In the other
        // order the camera would tilt about a world axis and roll sideways at most headings.
        Multiply3(r, k, rotation);
        Vec3 at{m_Position.x + eye.x, m_Position.y + eye.y, m_Position.z + eye.z};
        // Any other camera sits at a fixed offset from the eye, turned with the heading but not
        // with the look angle; looking up or down tilts it in place.
        if (CameraId() != Game::CameraId::FirstPerson)
        {
            const Vec3 behind = turned(kGameCameraBehind);
            at = {at.x + behind.x, at.y + behind.y, at.z + behind.z};
        }
        float* t = Game::Node::LocalTranslation(root);
        t[0] = at.x;
        t[1] = at.y;
        t[2] = at.z;
        std::memcpy(Game::Node::LocalRotation(root), rotation, sizeof rotation);
        // Kept as the reference for CameraTurnDegrees and HeadTurnDegrees, because the nodes may
        // be changed after this.
        std::memcpy(m_GameCameraRotation, rotation, sizeof rotation);
        UpdateWorldTransforms(root);
        m_GameCamera = at;
    }

    namespace
    {
        // The movement methods clear all four bits before setting their own, so a later call
        // replaces the earlier gait: Run after Sneak leaves just the run bit.
        constexpr std::uint32_t kMovement =
            Game::Player::kWalk | Game::Player::kRun | Game::Player::kSprint | Game::Player::kSneak;
    }

    void Host::Walk() { Game::Player::ActorState1(m_Player) = (Game::Player::ActorState1(m_Player) & ~kMovement) | Game::Player::kWalk; }
    void Host::Run() { Game::Player::ActorState1(m_Player) = (Game::Player::ActorState1(m_Player) & ~kMovement) | Game::Player::kRun; }
    void Host::Sprint() { Game::Player::ActorState1(m_Player) = (Game::Player::ActorState1(m_Player) & ~kMovement) | Game::Player::kSprint; }
    void Host::Sneak() { Game::Player::ActorState1(m_Player) = (Game::Player::ActorState1(m_Player) & ~kMovement) | Game::Player::kSneak; }
    void Host::SneakSprint()
    {
        Game::Player::ActorState1(m_Player) =
            (Game::Player::ActorState1(m_Player) & ~kMovement) | Game::Player::kSneak | Game::Player::kSprint;
    }
    void Host::Stand() { Game::Player::ActorState1(m_Player) &= ~kMovement; }

    void Host::DrawWeapon() { SetWeaponState(3); }
    void Host::SheatheWeapon() { SetWeaponState(0); }

    void Host::DrawBow(bool aiming)
    {
        DrawWeapon();
        SetWeaponClass(Defaults::kClassBow);
        // The explicit 0 matters when the bow was aimed before, since the attack state would
        // otherwise stay at 9.
        SetAttackState(aiming ? 9 : 0);
    }

    void Host::ThirdPerson(bool zoomedOut)
    {
        // As with the other situations, fields that are not written here keep their values, so
        // situations can be combined. Reset first gives a known start.
        SetCameraId(Game::CameraId::ThirdPerson);
        void* state = CameraState(Game::CameraId::ThirdPerson);
        Game::CameraState::Byte28(state) = 1;
        const float d = zoomedOut ? Defaults::kZoomedOut : Defaults::kZoomedIn;
        Game::CameraState::Distance74(state) = d;
        Game::CameraState::Distance78(state) = d;
    }

    void Host::SitOnChair()
    {
        // The sitting states pair a camera id with a sit value: 2 on the way in, 3 when settled
        // and 4 on the way out. CurrentGait and Animate depend on 3 meaning settled.
        SetCameraId(Game::CameraId::FirstPerson);
        SetSitSleep(3);
        SetControlBits(Game::Controls::kBit0 | Game::Controls::kBit1, true);
        Game::Status::Byte4C(m_Status) = 0;
    }

    void Host::EnterFurniture()
    {
        SetCameraId(Game::CameraId::Furniture);
        SetSitSleep(2);
    }

    void Host::StandUpFromFurniture()
    {
        SetCameraId(Game::CameraId::Furniture);
        SetSitSleep(4);
    }

    void Host::Craft()
    {
        SetCameraId(Game::CameraId::ThirdPerson);
        // Crafting shares the sit value 3 with sitting on a chair; this byte at 0, together with
        // the camera, sets it apart. StopCrafting, ThirdPerson and Reset put it back to 1.
        Game::CameraState::Byte28(CameraState(Game::CameraId::ThirdPerson)) = 0;
        SetSitSleep(3);
    }

    void Host::StopCrafting()
    {
        Game::CameraState::Byte28(CameraState(Game::CameraId::ThirdPerson)) = 1;
        SetSitSleep(0);
    }

    // The camera stays as it is. Any sit value other than 0 and 3 makes CurrentGait stand still,
    // and the body is not lowered as on a seat.
    void Host::Sleep() { SetSitSleep(7); }

    void Host::Wake()
    {
        SetSitSleep(0);
        SetControlBits(Game::Controls::kBit1, true);
    }

    void Host::SitInScriptedScene()
    {
        SetCameraId(Game::CameraId::FirstPerson);
        SetSitSleep(3);
        // Together with the lines below, this is what differs from SitOnChair. SetControls
        // replaces the whole word, so bit 0 and any other control are off, and the game's boolean
        // reads false.
        Game::Status::Byte4C(m_Status) = 1;
        SetControls(Game::Controls::kBit1);
        m_GameBool = false;
        (*m_pGameBoolVar) = 1;
    }

    void Host::MountHorse()
    {
        SetCameraId(Game::CameraId::Horse);
        SetSitSleep(2);
        // The mount is linked while the player is still climbing on, but the gait remains Stand
        // until RideHorse sets the sit value to 3.
        SetMount(MountKind::Horse);
    }

    void Host::RideHorse()
    {
        SetCameraId(Game::CameraId::Horse);
        SetSitSleep(3);
        SetMount(MountKind::Horse);
    }

    void Host::DrawOnHorseback()
    {
        RideHorse();
        DrawWeapon();
    }

    void Host::DismountHorse()
    {
        SetCameraId(Game::CameraId::Horse);
        // The mount pointer is left in place while the player gets off; the sit value 4 already
        // ends the riding gait. SetMount or Reset removes the link.
        SetSitSleep(4);
    }

    void Host::MountDragon()
    {
        SetCameraId(8);
        SetSitSleep(2);
        SetMount(MountKind::Dragon);
    }

    void Host::FlyDragon()
    {
        SetCameraId(Game::CameraId::Dragon);
        SetSitSleep(3);
        SetMount(MountKind::Dragon);
    }

    void Host::DismountDragon()
    {
        SetCameraId(Game::CameraId::Dragon);
        SetSitSleep(4);
    }

    void Host::KillMove()
    {
        SetCameraId(Game::CameraId::DeathCinematic);
        SetActorFlag(Game::Player::kFlagBit14, true);
    }

    void Host::PairedKillMove()
    {
        SetCameraId(Game::CameraId::Transition);
        Game::Status::Byte4D(m_Status) = 1;
        // The bit is what separates this from BeginTransformation, which uses the same camera and
        // the same status byte but clears the bit.
        SetActorFlag(Game::Player::kFlagBit14, true);
    }

    void Host::Ragdoll()
    {
        SetCameraId(Game::CameraId::Ragdoll);
        // Shares its camera with Die, so the answer of PlayerIsDead is the one difference between
        // a fall and a death.
        m_Dead = false;
    }

    void Host::Die()
    {
        SetCameraId(Game::CameraId::Ragdoll);
        m_Dead = true;
    }

    void Host::BeginTransformation()
    {
        SetCameraId(Game::CameraId::Transition);
        Game::Status::Byte4D(m_Status) = 1;
        SetActorFlag(Game::Player::kFlagBit14, false);
    }

    void Host::BecomeWerewolf()
    {
        SetCameraId(Game::CameraId::ThirdPerson);
        Game::Status::Byte4D(m_Status) = 1;
        SetActorFlag(Game::Player::kFlagBit14, false);
        SetRace("WerewolfBeastRace");
        // The werewolf is the form with a skeleton of its own. The vampire lord and the lich stay
        // on the human tree and are told apart by the race text.
        UseThirdPersonTree(m_Werewolf);
    }

    void Host::BecomeVampireLord()
    {
        SetCameraId(Game::CameraId::ThirdPerson);
        Game::Status::Byte4D(m_Status) = 1;
        SetActorFlag(Game::Player::kFlagBit14, false);
        SetRace("DLC1VampireBeastRace");
        UseThirdPersonTree(m_HumanThird);
    }

    void Host::BecomeLich()
    {
        SetCameraId(Game::CameraId::ThirdPerson);
        Game::Status::Byte4D(m_Status) = 1;
        SetActorFlag(Game::Player::kFlagBit14, false);
        SetRace("NecroLichRace");
        UseThirdPersonTree(m_HumanThird);
    }

    void Host::BecomeHuman()
    {
        // The camera id is not changed, so the player stays in the view that the transformed state
        // used.
        SetRace("NordRace");
        Game::Status::Byte4D(m_Status) = 0;
        UseThirdPersonTree(m_HumanThird);
    }

    void Host::ScriptedScene()
    {
        // EndScriptedScene reverses both of these steps; the remaining control bits are left
        // alone, unlike in SitInScriptedScene.
        Game::Status::Byte4C(m_Status) = 1;
        SetControlBits(Game::Controls::kBit0, false);
    }

    void Host::EndScriptedScene()
    {
        Game::Status::Byte4C(m_Status) = 0;
        SetControlBits(Game::Controls::kBit0, true);
    }

    void Host::Cannibal()
    {
        SetCameraId(Game::CameraId::Transition);
        // Sets the lowest bit and keeps the others. RecordEffect notes this byte at each effect
        // call, and Reset clears it.
        Game::Player::ByteBDB(m_Player) |= 1;
    }

    // Names are compared letter for letter, so the spelling here, including the space in the other
    // name, has to match the text passed to MakeName.
    void Host::OpenMap() { OpenMenu("MapMenu"); }
    void Host::OpenDialogue() { OpenMenu("Dialogue Menu"); }

    // ---- the model's game functions ----------------------------------------------------------

    void GAME_CALL Host::UpdateNode(void* node, Game::NodeUpdateRecord* record)
    {
        Host& h = Live();
        NodeUpdateLog& log = h.m_Nodes;
        ++log.calls;
        log.lastNode = node;
        if (record)
        {
            log.lastTime = record->time;
            log.lastFlags = record->flags;
        }
        // A wrong record is counted, but the update still runs. The time is compared exactly
        // because it should be a copy of the global and not a computed value.
        if (!record || record->flags != 1 || record->time != *h.m_pNodeUpdateTime)
            ++log.badRecords;
        // Checked before anything is read from the node as a tree, since a foreign address would
        // be followed as if it had children.
        if (!IsModelNode(node))
        {
            ++log.notModelNodes;
            return;
        }

        if (node == h.m_ThirdPerson->Root())
        {
            // The slot is chosen with the count before this update, which is what
            // ThirdPersonFromEnd reverses. Clearing it afterwards removes the hidden nodes of the
            // update that used the slot before.
            ThirdPersonUpdate& update = log.ring[log.thirdPersonRootCalls % NodeUpdateLog::kKeep];
            ++log.thirdPersonRootCalls;
            update = ThirdPersonUpdate{};
            update.call = log.calls;
            update.time = record ? record->time : 0.0f;
            update.flags = record ? record->flags : 0;
            UpdateWorldTransforms(node, &RecordHidden, &update);
            return;
        }
        if (node == h.m_FirstPerson.Root())
            ++log.firstPersonRootCalls;
        else if (node == h.CameraNode())
            ++log.cameraNodeCalls;
        else
            ++log.otherCalls;
        UpdateWorldTransforms(node);
    }

    void GAME_CALL Host::AcquireLock(void* lock)
    {
        CallCounts& c = Live().m_Calls;
        ++c.lockAcquire;
        // A wrong lock is counted as a fault but still raises the depth, so acquiring and
        // releasing remain paired in the numbers. lockMaxDepth above 1 shows that locks were
        // nested.
        if (lock != Game::Player::Lock(Live().m_Player))
            ++c.lockFaults;
        ++c.lockDepth;
        if (c.lockDepth > c.lockMaxDepth)
            c.lockMaxDepth = c.lockDepth;
    }

    void GAME_CALL Host::ReleaseLock(void* lock)
    {
        CallCounts& c = Live().m_Calls;
        ++c.lockRelease;
        if (lock != Game::Player::Lock(Live().m_Player))
            ++c.lockFaults;
        // A release without an acquire counts as a fault and leaves the depth at 0, so it cannot
        // hide a later unbalanced acquire.
        if (c.lockDepth <= 0)
            ++c.lockFaults;
        else
            --c.lockDepth;
    }

    bool GAME_CALL Host::IsMenuOpenQuery(void* menuManager, Game::NameHandle* name)
    {
        Host& h = Live();
        ++h.m_Calls.isMenuOpen;
        if (menuManager != h.m_MenuManager || !name || !name->data)
        {
            ++h.m_Calls.isMenuOpenFaults;
            return false;
        }
        // The handle's data is taken to be an entry made by MakeName; no other pointer may be
        // passed in it.
        return static_cast<const Storage::Name*>(name->data)->open;
    }

    Game::NameHandle* GAME_CALL Host::MakeName(Game::NameHandle* out, const char* text)
    {
        Host& h = Live();
        ++h.m_Calls.makeName;
        if (!out)
            return out;
        // A null text gives a null handle and is not an error. A text that is too long or finds
        // the table full also gives null, and is counted in nameTableFull.
        Storage::Name* n = text ? h.m_Storage->AddName(text) : nullptr;
        if (text && !n)
            ++h.m_Calls.nameTableFull;
        out->data = n;
        return out;
    }

    bool GAME_CALL Host::GameBool()
    {
        Host& h = Live();
        ++h.m_Calls.gameBool;
        return h.m_GameBool;
    }

    std::int32_t GAME_CALL Host::ClassifyObject(void* a, void* b, void* player, void* d)
    {
        Host& h = Live();
        ++h.m_Calls.classify;
        // The expected call passes the player as the third argument and null for the rest. Other
        // arguments are counted, while the answer stays the same.
        if (a || b || d || player != h.m_Player)
            ++h.m_Calls.classifyBadArgs;
        return h.m_WeaponClass;
    }

    void GAME_CALL Host::SlotRefresh(void* slot)
    {
        Host& h = Live();
        // The position in the array identifies the slot, so each has its own counter. Null and
        // unknown objects go to slotRefreshOther.
        for (std::size_t i = 0; i < h.m_SlotObjects.size(); ++i)
            if (slot && slot == h.m_SlotObjects[i])
            {
                ++h.m_Calls.slotRefresh[i];
                return;
            }
        ++h.m_Calls.slotRefreshOther;
    }

    std::uint64_t GAME_CALL Host::Gated(void*, void*, void*)
    {
        ++Live().m_Calls.gated;
        return kGatedResult;
    }

    float GAME_CALL Host::FlagHook1(void*)
    {
        ++Live().m_Calls.flagHook1;
        return kFlagHook1Result;
    }

    float GAME_CALL Host::FlagHook2(void*)
    {
        ++Live().m_Calls.flagHook2;
        return kFlagHook2Result;
    }

    std::uint64_t GAME_CALL Host::VirtualCall468Target(void* a, void* b, void* c, void* d)
    {
        CallCounts& calls = Live().m_Calls;
        ++calls.virtualCall468;
        calls.virtualCall468Args = {a, b, c, d};
        return kVirtualCall468Result;
    }

    void GAME_CALL Host::MainUpdateTarget(void*, void*, void*, void*)
    {
        Host& host = Live();
        ++host.m_Calls.mainUpdateTarget;
        // Without m_GameFrame the call is only counted, so a pose that a test set up by hand is
        // not overwritten.
        if (host.m_GameFrame)
            host.UpdateActor();
    }

    void GAME_CALL Host::BothRootsTarget(void* object, void* a, std::uint8_t b, std::uint8_t c)
    {
        CallCounts& calls = Live().m_Calls;
        ++calls.bothRootsTarget;
        // Keeps the first arguments of the last two calls, the older at index 0. Before the second
        // call, index 0 holds what the records started with.
        calls.bothRootsFirstArgs[0] = calls.bothRootsFirstArgs[1];
        calls.bothRootsFirstArgs[1] = object;
        calls.bothRootsA = a;
        calls.bothRootsB = b;
        calls.bothRootsC = c;
    }

    void Host::RecordEffect(EffectCall& call, void* effect)
    {
        ++call.count;
        call.lastEffect = effect;
        // Copied during the call because the byte may differ again once the caller has continued.
        call.byteBDBAtLastCall = Game::Player::ByteBDB(m_Player);
    }

    std::uint64_t GAME_CALL Host::ModelReferenceEffect1(void* effect)
    {
        Host& h = Live();
        h.RecordEffect(h.m_Calls.modelReferenceEffect1, effect);
        return h.m_EffectResult;
    }

    std::uint64_t GAME_CALL Host::ModelReferenceEffect2(void* effect)
    {
        Host& h = Live();
        h.RecordEffect(h.m_Calls.modelReferenceEffect2, effect);
        return h.m_EffectResult;
    }

    std::uint64_t GAME_CALL Host::ShaderReferenceEffect1(void* effect)
    {
        Host& h = Live();
        h.RecordEffect(h.m_Calls.shaderReferenceEffect1, effect);
        return h.m_EffectResult;
    }

    std::uint64_t GAME_CALL Host::EffectSlot59(void* effect)
    {
        Host& h = Live();
        // Reached through the effect's vtable and not through an entry point, but counted with the
        // other effect calls under this name.
        h.RecordEffect(h.m_Calls.shaderReferenceEffect2, effect);
        return h.m_EffectResult;
    }

    void* GAME_CALL Host::PlayerGetRoot(void*, bool firstPerson)
    {
        Host& h = Live();
        ++h.m_Calls.getRoot;
        if (firstPerson)
        {
            // getRoot counts both kinds, so the third-person requests are the difference between
            // the two counters.
            ++h.m_Calls.getRootFirstPerson;
            return h.FirstPersonRoot();
        }
        return h.ThirdPersonRoot();
    }

    bool GAME_CALL Host::PlayerIsDead(void*, bool flag)
    {
        Host& h = Live();
        ++h.m_Calls.isDead;
        if (!flag)
            ++h.m_Calls.isDeadAskedFalse;
        return h.m_Dead;
    }

    bool GAME_CALL Host::PlayerArmQuery(void*)
    {
        Host& h = Live();
        ++h.m_Calls.armQuery;
        return h.m_ArmQuery;
    }

    void GAME_CALL Host::StateUpdate(void* state, void* stack, void*, void*)
    {
        Host& host = Live();
        CallCounts& c = host.m_Calls;
        ++c.stateUpdate;
        // All camera states share this function through one table, so the recorded pointer is what
        // tells which state was updated.
        c.lastStateUpdated = state;
        c.lastStateUpdateStack = stack;
        // Relies on the position, eye and seat height that UpdateActor left behind, so in a game
        // frame the actor has to be updated earlier.
        if (host.m_GameFrame)
            host.PlaceGameCamera();
    }
}
