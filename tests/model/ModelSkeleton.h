// Scene-node trees of the model host, laid out as the game's scene nodes
// (Game::Node in game/GameLayout.h): a virtual table whose slot 2 answers the
// node's type identity, a name text, local and world rotation, translation and
// scale, the flag words, and a children array with its count.
//
// Parent nodes answer one of the three addresses behind NodeTypeId1/2/3 (the
// model's three type bytes, taken in turn so that all three appear in every
// tree); leaves answer a fourth byte. A leaf may still carry a children array
// (random trees only): the game's node search must not look inside it.
//
// The node memory is owned by its Skeleton and never moves, so node addresses
// stay valid when the Skeleton itself is moved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace LorvaneModel
{
    struct Vec3
    {
        float x = 0.0f;
        float y = 0.0f;
        float z = 0.0f;
    };

    enum class NodeKind : std::uint8_t
    {
        Parent,  // answers one of the three parent type identities
        Leaf,    // answers the leaf type identity
    };

    // The model's type identities. NodeTypeId1..3 are assigned to the first
    // three; Leaf is what every other node answers.
    namespace NodeTypes
    {
        const void* Parent(int which);  // which = 0, 1, 2
        const void* Leaf();
        bool IsParent(const void* type);
    }

    // Bytes of a node object in the game's layout (the camera node's near
    // distance at +0x160 is the last field the camera touches).
    inline constexpr std::size_t kNodeGameSize = 0x180;

    class Skeleton
    {
    public:
        explicit Skeleton(std::string label = {});
        ~Skeleton();
        Skeleton(Skeleton&&) noexcept;
        Skeleton& operator=(Skeleton&&) noexcept;
        Skeleton(const Skeleton&) = delete;
        Skeleton& operator=(const Skeleton&) = delete;

        // Adds a node under `parent` (-1: the root; only the first node may be
        // the root) with identity rotation, scale 1 and the given local
        // translation. `name` may be null. A parent node answers
        // NodeTypes::Parent(parentType); with -1 the three are taken in turn
        // by index, so that a hand-built tree shows all three. Returns the
        // node's index.
        int Add(const char* name, int parent, NodeKind kind = NodeKind::Parent, Vec3 translation = {},
                int parentType = -1);
        // Appends a null entry to the children array of `parent`.
        void AddNullChild(int parent);

        const std::string& Label() const { return m_Label; }
        int Count() const { return static_cast<int>(m_Nodes.size()); }   // nodes, null entries not counted
        int NullChildCount() const { return m_NullChildren; }
        void* Root() const { return m_Nodes.empty() ? nullptr : Node(0); }
        void* Node(int index) const;
        int Parent(int index) const;
        NodeKind Kind(int index) const;
        // The node's name as stored in the node (null for an unnamed node).
        const char* Name(int index) const;
        int IndexOf(const void* node) const;                 // -1 when not a node of this tree
        bool Contains(const void* node) const { return IndexOf(node) >= 0; }
        // How many nodes carry exactly this name.
        int CountNamed(std::string_view name) const;

        // The model's own search, by its own bookkeeping (not through the node
        // memory): the first node in pre-order (children in index order) named
        // exactly `name`, descending only into parent-type nodes - the search
        // rule the game's type query sets. Null when there is none.
        void* Find(std::string_view name) const;
        int FindIndex(std::string_view name) const;

        // Recomputes world rotation, translation and scale of the whole tree
        // from the local ones (the root's world is its local transform). The
        // same computation as the model's UpdateNodeFn, without its records.
        void UpdateWorld();

    private:
        struct Entry;
        int FindFrom(int index, std::string_view name) const;

        std::string m_Label;
        std::vector<std::unique_ptr<Entry>> m_Nodes;
        int m_NullChildren = 0;
    };

    // Recomputes the world transforms of `node` and everything below it:
    // world rotation = parent world rotation * local rotation, world
    // translation = parent world translation + parent world scale * (parent
    // world rotation * local translation), world scale = parent world scale *
    // local scale. A node without a model parent takes its local transform.
    // Null children entries are skipped. `visit` (may be null) is called for
    // every node reached, before its children.
    using NodeVisitor = void (*)(void* node, void* context);
    void UpdateWorldTransforms(void* node, NodeVisitor visit = nullptr, void* context = nullptr);

    // The model parent of a node made by a Skeleton (null for a root), and
    // whether an address is a node the model made (it reads a mark just past
    // the node's game bytes, so `node` must point at kNodeGameSize + 16
    // readable bytes, as every node-sized object does).
    void* ModelParent(const void* node);
    bool IsModelNode(const void* node);

    // Puts `function` into virtual slot `slot` (below 64) of every node's
    // table, for a host whose game code calls a node operation the model does
    // not provide itself (the stand-in game's planted UpdateNodeFn dispatches
    // through slot 44). Null puts the trap back.
    void SetNodeSlot(unsigned slot, void* function);

    // Makes the three parent type identities the given addresses (null: the
    // model's own bytes), for a host whose game image holds them elsewhere
    // (the stand-in game's NodeTypeId1..3 resolve into its variables).
    void SetParentTypeIdentities(const void* first, const void* second, const void* third);

    // Fills a virtual table with functions that report "unexpected virtual call
    // of slot N on <what>" and abort: every slot the camera must not call.
    // Slots up to 255 name their number.
    void FillWithTraps(void** table, std::size_t count, const char* what);

    // ---- the built-in trees ---------------------------------------------------
    //
    // Every tree has a pelvis at about 70 units and a head at about 120 units
    // above its root (z up, y forward), so placement tests see realistic
    // distances. Decoy names that share a prefix with head-table names
    // ("NPC Head MagicNode [Hmag]", "HEADTRACK", "Scull Jaw") sit in front of
    // the real head in search order, so a prefix compare finds the wrong node.

    // Third-person human, about 150 nodes: "NPC Root [Root]", "NPC COM [COM ]",
    // pelvis, spine, "NPC Neck [Neck]", "NPC Head [Head]", clavicles,
    // "NPC L UpperArm [LUar]", "NPC R UpperArm [RUar]", forearms, hands, 30
    // fingers, legs, "WeaponBack", "WeaponBow", "QUIVER", "Camera3rd [Cam3]",
    // skirt bones, body geometry leaves, unnamed nodes and null child entries.
    Skeleton BuildHumanThirdPerson();
    // First-person arms, about 60 nodes: root, spine, clavicles,
    // "NPC L UpperArm [LUar]", "NPC R UpperArm [RUar]", hands, fingers,
    // "WEAPON", "SHIELD", magic nodes.
    Skeleton BuildHumanFirstPerson();
    // Werewolf: the human tree with its head named "NPC Head" (the second
    // head-table name, so the first name fails), a "NPC Neck [Neck]" above it,
    // "Camera3rd [Cam3]", a tail, and no equipment nodes.
    Skeleton BuildWerewolf();
    // A creature whose only head-table name is "NPC UpperLid" (the last of 29):
    // all 28 other names fail first.
    Skeleton BuildUpperLidCreature();
    // A creature with no head-table name at all (the worst case of the head
    // search: every name walks the whole tree).
    Skeleton BuildHeadless();

    // Seeded random tree for property tests of the node searches. Uses only
    // the raw std::mt19937 output, so a seed gives the same tree everywhere.
    struct RandomSkeletonOptions
    {
        std::uint32_t seed = 1;
        int nodeCount = 150;
        // Names drawn for nodes: with probability `poolShare` a node takes a
        // random name of `namePool`, otherwise "Bone<index>" (or no name, with
        // probability `unnamedShare`). Names may repeat.
        std::vector<std::string> namePool;
        double poolShare = 0.05;
        double unnamedShare = 0.05;
        double leafShare = 0.3;         // a node is a leaf (no descendants) ...
        double opaqueLeafShare = 0.05;  // ... or a leaf that still has children the search must not see
        double nullChildShare = 0.05;   // chance of a null entry after each child
    };
    Skeleton BuildRandomSkeleton(const RandomSkeletonOptions& options);
}
