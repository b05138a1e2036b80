/*
 * Builds node trees in the game's memory layout so that code reading nodes through Game::Node can
 * run on them. Each node is a block of game bytes whose first pointer leads to one of four shared
 * virtual tables; slots nobody filled in abort with a message. Skeleton owns the blocks and keeps
 * its own index-based record beside the game's child arrays. The table-driven builders and the
 * random builder go through Skeleton::Add and AddNullChild, parents before children, and finish
 * with UpdateWorld, which derives world transforms from local ones. The tables, type identities
 * and trap owner list are shared by all skeletons.
 */
#include "ModelSkeleton.h"

#include "game/GameLayout.h"
#include "platform/Abi.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <random>
#include <span>
#include <stdexcept>
#include <utility>

namespace LorvaneModel
{
    namespace
    {
        constexpr std::uint32_t kNodeMark = 0x4E6F6465;  // "Node"

        // A node's memory: the game's bytes first, the model's mark and
        // parent link right behind them.
        struct NodeMemory
        {
            alignas(16) std::uint8_t game[kNodeGameSize];
            std::uint32_t mark;
            std::uint32_t pad;
            // Not owned here: it points at the block held by the parent's entry in the Skeleton,
            // and is null for the root.
            NodeMemory* parent;
        };
        // These two offsets carry the casts between a node pointer and its NodeMemory: game at
        // offset 0 makes both addresses equal, and the mark must follow the game bytes without a
        // gap.
        static_assert(offsetof(NodeMemory, game) == 0);
        static_assert(offsetof(NodeMemory, mark) == kNodeGameSize);

        // ---- virtual tables ------------------------------------------------

        struct TrapOwner
        {
            // Compared by address with the first pointer of an object, so a registered table has
            // to stay where it was when it was filled.
            const void* table = nullptr;
            std::size_t count = 0;
            const char* what = nullptr;
        };
        // Room for 32 tables. A table filled after that still gets its traps, but their message
        // calls the owner "an unknown object".
        TrapOwner s_TrapOwners[32];
        int s_TrapOwnerCount = 0;

        // Reads the object's first pointer, its virtual table, and looks that address up among the
        // registered tables. The returned text is the pointer given to FillWithTraps, not a copy.
        const char* TrapOwnerOf(void* self)
        {
            if (!self)
                return "a null object";
            const void* table = *static_cast<void**>(self);
            for (int i = 0; i < s_TrapOwnerCount; ++i)
                if (s_TrapOwners[i].table == table)
                    return s_TrapOwners[i].what;
            return "an unknown object";
        }

        // A virtual call does not tell the callee which slot it came through, so every numbered
        // slot gets its own instantiation with the number built in as N.
        template <unsigned N>
        void GAME_CALL TrapSlot(void* self)
        {
            std::fprintf(stderr, "model: unexpected virtual call of slot %u on %s (%p)\n", N, TrapOwnerOf(self),
                         self);
            // abort need not flush open streams, so the message is pushed out first.
            std::fflush(stderr);
            std::abort();
        }

        void GAME_CALL TrapUnnumbered(void* self)
        {
            std::fprintf(stderr, "model: unexpected virtual call of a slot above 255 on %s (%p)\n",
                         TrapOwnerOf(self), self);
            std::fflush(stderr);
            std::abort();
        }

        // Expands the index pack into one TrapSlot per number and copies the first count of them.
        // With 256 indices, a table of 300 slots gets numbered traps in 0 to 255 and
        // TrapUnnumbered in 256 to 299.
        template <std::size_t... I>
        void FillNumbered(void** table, std::size_t count, std::index_sequence<I...>)
        {
            void* traps[] = {reinterpret_cast<void*>(&TrapSlot<I>)...};
            for (std::size_t i = 0; i < count; ++i)
                table[i] = i < sizeof...(I) ? traps[i] : reinterpret_cast<void*>(&TrapUnnumbered);
        }

        // The type identities: three parent types and the leaf type.
        std::uint8_t s_TypeBytes[4] = {1, 2, 3, 4};
        // What the type query answers: the type bytes, unless a host placed
        // the three parent identities elsewhere (SetParentTypeIdentities).
        const void* s_Types[4] = {&s_TypeBytes[0], &s_TypeBytes[1], &s_TypeBytes[2], &s_TypeBytes[3]};

        // Of the exact type the layout calls it through (Game::Node::TypeFn).
        template <int K>
        void* GAME_CALL TypeOf(void*)
        {
            // The identity is read at call time, so a change made by SetParentTypeIdentities also
            // reaches nodes that already exist.
            return const_cast<void*>(s_Types[K]);
        }

        constexpr std::size_t kNodeSlots = 64;
        // Four tables, indexed like s_Types: 0 to 2 for the parent types and 3 for the leaf. Nodes
        // store a pointer into this object, so a slot changed here changes for all nodes of that
        // type at once.
        struct NodeTables
        {
            void* table[4][kNodeSlots];
            NodeTables()
            {
                static const char* const names[4] = {"a parent node (type 1)", "a parent node (type 2)",
                                                     "a parent node (type 3)", "a leaf node"};
                // The traps go in first because they fill the whole table; the type query then
                // replaces one of them. In the other order the trap would overwrite the query.
                for (int k = 0; k < 4; ++k)
                    FillWithTraps(table[k], kNodeSlots, names[k]);
                table[0][Game::Node::kTypeSlot] = reinterpret_cast<void*>(&TypeOf<0>);
                table[1][Game::Node::kTypeSlot] = reinterpret_cast<void*>(&TypeOf<1>);
                table[2][Game::Node::kTypeSlot] = reinterpret_cast<void*>(&TypeOf<2>);
                table[3][Game::Node::kTypeSlot] = reinterpret_cast<void*>(&TypeOf<3>);
            }
        };
        // Constructed on the first call and kept until the program ends, so the table addresses
        // held by nodes and by the trap owner list stay valid.
        NodeTables& Tables()
        {
            static NodeTables tables;
            return tables;
        }

        // ---- transforms ----------------------------------------------------

        void Multiply(const float* a, const float* b, float* out)
        {
            // The product is collected in a local array, so out may be the same memory as a or b.
            // Matrices are row by row: element (i, j) is at i * 3 + j.
            float r[9];
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    r[i * 3 + j] = a[i * 3 + 0] * b[0 * 3 + j] + a[i * 3 + 1] * b[1 * 3 + j] + a[i * 3 + 2] * b[2 * 3 + j];
            std::memcpy(out, r, sizeof r);
        }

        // Treats v as a column vector, so each result is a row of m times v. The local buffer lets
        // out and v be the same array.
        void Apply(const float* m, const float* v, float* out)
        {
            float r[3];
            for (int i = 0; i < 3; ++i)
                r[i] = m[i * 3 + 0] * v[0] + m[i * 3 + 1] * v[1] + m[i * 3 + 2] * v[2];
            std::memcpy(out, r, sizeof r);
        }

        // The diagonal of a row-by-row 3x3 matrix sits at indices 0, 4 and 8, which are the
        // multiples of 4 below 9.
        void SetIdentity(float* m)
        {
            for (int i = 0; i < 9; ++i)
                m[i] = (i % 4 == 0) ? 1.0f : 0.0f;
        }

        // Computes one node's world transform from its local one and the parent's stored world
        // transform. The parent must therefore be up to date already; UpdateBelow ensures that for
        // the nodes under its start by going from the top down. Without a parent, local and world
        // are the same.
        void UpdateOne(void* node)
        {
            auto* memory = static_cast<NodeMemory*>(node);
            float* worldRotation = Game::Node::WorldRotation(node);
            float* worldTranslation = Game::Node::WorldTranslation(node);
            if (NodeMemory* parent = memory->parent)
            {
                void* p = parent->game;
                Multiply(Game::Node::WorldRotation(p), Game::Node::LocalRotation(node), worldRotation);
                float moved[3];
                Apply(Game::Node::WorldRotation(p), Game::Node::LocalTranslation(node), moved);
                const float scale = Game::Node::WorldScale(p);
                const float* base = Game::Node::WorldTranslation(p);
                // The local offset is turned by the parent's rotation, then scaled, then added to
                // the parent's position. With no rotation, a parent at z 68 and a local z of 6
                // give 74 at parent scale 1 and 80 at scale 2.
                for (int i = 0; i < 3; ++i)
                    worldTranslation[i] = base[i] + scale * moved[i];
                Game::Node::WorldScale(node) = scale * Game::Node::LocalScale(node);
            }
            else
            {
                std::memcpy(worldRotation, Game::Node::LocalRotation(node), 9 * sizeof(float));
                std::memcpy(worldTranslation, Game::Node::LocalTranslation(node), 3 * sizeof(float));
                Game::Node::WorldScale(node) = Game::Node::LocalScale(node);
            }
        }

        // Walks the tree in depth-first order, each node before its children. The visitor runs
        // after the node's own world transform is written and before the children are computed, so
        // a world transform it changes carries down to them.
        void UpdateBelow(void* node, NodeVisitor visit, void* context)
        {
            UpdateOne(node);
            if (visit)
                visit(node, context);
            // Read after the visitor has run, so changes it makes to the child array take effect.
            // The walk follows the game's array, whatever the node's kind, and therefore needs the
            // null checks: the array may be missing or have null entries.
            void** children = Game::Node::Children(node);
            const unsigned count = Game::Node::ChildCount(node);
            for (unsigned i = 0; children && i < count; ++i)
                if (children[i])
                    UpdateBelow(children[i], visit, context);
        }
    }

    // Fills every slot with a trap and registers the table so that the trap's message can name its
    // owner. Only the pointers are stored, so both table and what must outlive any later trapped
    // call.
    void FillWithTraps(void** table, std::size_t count, const char* what)
    {
        FillNumbered(table, count, std::make_index_sequence<256>{});
        if (s_TrapOwnerCount < static_cast<int>(std::size(s_TrapOwners)))
            s_TrapOwners[s_TrapOwnerCount++] = {table, count, what};
    }

    // Puts a function into one slot of all four node tables, which also affects nodes built
    // earlier. A null function brings the numbered trap back. The slot must be below 64 and must
    // not be the type slot, since each table has its own type query there.
    void SetNodeSlot(unsigned slot, void* function)
    {
        if (slot >= kNodeSlots || slot == Game::Node::kTypeSlot)
            throw std::invalid_argument("SetNodeSlot: not a free node slot");
        // Filled with FillNumbered rather than FillWithTraps, because this array is gone after the
        // call and its address must not end up in the trap owner list.
        void* traps[kNodeSlots];
        FillNumbered(traps, kNodeSlots, std::make_index_sequence<256>{});
        for (auto& table : Tables().table)
            table[slot] = function ? function : traps[slot];
    }

    // A null argument restores that type's built-in identity. The leaf identity stays as it is.
    // Since type queries read the shared array, a type pointer fetched before this call may no
    // longer match afterwards.
    void SetParentTypeIdentities(const void* first, const void* second, const void* third)
    {
        s_Types[0] = first ? first : &s_TypeBytes[0];
        s_Types[1] = second ? second : &s_TypeBytes[1];
        s_Types[2] = third ? third : &s_TypeBytes[2];
    }

    namespace NodeTypes
    {
        // The index wraps around, so 4 answers the same identity as 1. It has to be zero or more,
        // because the remainder of a negative number is negative.
        const void* Parent(int which) { return s_Types[which % 3]; }
        const void* Leaf() { return s_Types[3]; }
        bool IsParent(const void* type)
        {
            return type && (type == s_Types[0] || type == s_Types[1] || type == s_Types[2]);
        }
    }

    // Looks for the mark right behind the game bytes, so the pointer must lead to memory that is
    // readable at least up to the end of the mark, not just to a bare game-sized node.
    bool IsModelNode(const void* node)
    {
        return node && static_cast<const NodeMemory*>(node)->mark == kNodeMark;
    }

    // Answers null both for the root and for something that is not a model node; callers that need
    // to tell them apart have to ask IsModelNode.
    void* ModelParent(const void* node)
    {
        if (!IsModelNode(node))
            return nullptr;
        NodeMemory* parent = static_cast<const NodeMemory*>(node)->parent;
        return parent ? parent->game : nullptr;
    }

    // Can start in the middle of a tree. The start node then builds on its parent's stored world
    // transform, which is not recomputed. Null and unmarked pointers are ignored.
    void UpdateWorldTransforms(void* node, NodeVisitor visit, void* context)
    {
        if (IsModelNode(node))
            UpdateBelow(node, visit, context);
    }

    // ---- Skeleton --------------------------------------------------------------

    struct Skeleton::Entry
    {
        // Held by pointer so the node keeps its address while the entry list grows; child arrays
        // and parent links refer to that address.
        std::unique_ptr<NodeMemory> memory;
        int parent = -1;
        NodeKind kind = NodeKind::Parent;
        bool named = false;
        std::string name;
        std::vector<void*> gameChildren;  // what the node's +0x118 points at (may hold nulls)
        std::vector<int> children;        // the same children by index, no nulls
    };

    Skeleton::Skeleton(std::string label) : m_Label(std::move(label)) {}
    // Defaulted here instead of in the class because destroying or moving the entries needs the
    // complete Entry type. A move hands over the entry pointers, so node addresses taken earlier
    // stay valid.
    Skeleton::~Skeleton() = default;
    Skeleton::Skeleton(Skeleton&&) noexcept = default;
    Skeleton& Skeleton::operator=(Skeleton&&) noexcept = default;

    // Allocates a zeroed node, sets its table, local transform and name, and links it to its
    // parent in both child lists. The result is the node's index, which grows by one per node.
    // World translation stays zero until UpdateWorld runs, so call that after the last Add.
    int Skeleton::Add(const char* name, int parent, NodeKind kind, Vec3 translation, int parentType)
    {
        if (parentType < -1 || parentType > 2)
            throw std::invalid_argument("Skeleton::Add: parentType is -1, 0, 1 or 2");
        // A negative parent is accepted only in an empty tree, and an empty tree accepts nothing
        // else. With five nodes, parents 0 to 4 pass, while -1 and 5 throw. This gives one root,
        // at index 0, and each parent a lower index than its children.
        if ((parent < 0) != m_Nodes.empty() || parent >= Count())
            throw std::logic_error("Skeleton::Add: the first node is the root, every other one needs a parent");

        auto entry = std::make_unique<Entry>();
        entry->memory = std::make_unique<NodeMemory>();
        NodeMemory& memory = *entry->memory;
        // Clears the child array, child count, name and parent link to null or zero. The mark has
        // to be written after this or it would be wiped.
        std::memset(&memory, 0, sizeof memory);
        memory.mark = kNodeMark;
        entry->parent = parent;
        entry->kind = kind;
        if (name)
        {
            entry->named = true;
            entry->name = name;
        }

        void* node = memory.game;
        const int index = Count();
        NodeTables& tables = Tables();
        // With parentType -1 the parent types rotate by index, so node 7 gets type 1. A leaf takes
        // table 3 whatever this value is.
        const int type = parentType >= 0 ? parentType : index % 3;
        void** table = kind == NodeKind::Parent ? tables.table[type] : tables.table[3];
        *static_cast<void***>(node) = table;
        // A zeroed matrix would collapse everything below the node to a point, so rotations start
        // as identity and, for the same reason, scales start at 1.
        SetIdentity(Game::Node::LocalRotation(node));
        SetIdentity(Game::Node::WorldRotation(node));
        Game::Node::LocalTranslation(node)[0] = translation.x;
        Game::Node::LocalTranslation(node)[1] = translation.y;
        Game::Node::LocalTranslation(node)[2] = translation.z;
        Game::Node::LocalScale(node) = 1.0f;
        Game::Node::WorldScale(node) = 1.0f;

        if (parent >= 0)
        {
            Entry& p = *m_Nodes[static_cast<std::size_t>(parent)];
            memory.parent = p.memory.get();
            p.gameChildren.push_back(node);
            p.children.push_back(index);
            // push_back may move the vector's storage, so the game's array pointer is stored again
            // after each growth, together with the count. The count field has 16 bits, so a node's
            // entries have to stay within 65535.
            Game::Node::Children(p.memory->game) = p.gameChildren.data();
            Game::Node::ChildCount(p.memory->game) = static_cast<std::uint16_t>(p.gameChildren.size());
        }
        m_Nodes.push_back(std::move(entry));
        // The name text lives in the entry, which never moves from here on.
        Entry& placed = *m_Nodes.back();
        // A node added without a name gets a null pointer, while one added with an empty string
        // gets a pointer to empty text.
        Game::Node::Name(node) = placed.named ? placed.name.c_str() : nullptr;
        return index;
    }

    // Adds a hole to the child array the game code sees. The index list gets nothing, so
    // Skeleton's own searches do not meet it, and node indices do not change.
    void Skeleton::AddNullChild(int parent)
    {
        if (parent < 0 || parent >= Count())
            throw std::logic_error("Skeleton::AddNullChild: no such node");
        Entry& p = *m_Nodes[static_cast<std::size_t>(parent)];
        p.gameChildren.push_back(nullptr);
        Game::Node::Children(p.memory->game) = p.gameChildren.data();
        Game::Node::ChildCount(p.memory->game) = static_cast<std::uint16_t>(p.gameChildren.size());
        ++m_NullChildren;
    }

    // The checked access throws std::out_of_range for a bad index. That includes -1, which turns
    // into a huge unsigned value, so a failed IndexOf or FindIndex result passed in here does not
    // go unnoticed.
    void* Skeleton::Node(int index) const
    {
        return m_Nodes.at(static_cast<std::size_t>(index))->memory->game;
    }

    int Skeleton::Parent(int index) const { return m_Nodes.at(static_cast<std::size_t>(index))->parent; }
    NodeKind Skeleton::Kind(int index) const { return m_Nodes.at(static_cast<std::size_t>(index))->kind; }

    const char* Skeleton::Name(int index) const
    {
        const Entry& e = *m_Nodes.at(static_cast<std::size_t>(index));
        return e.named ? e.name.c_str() : nullptr;
    }

    // Compares addresses one by one. Null gives -1, as no node has a null address.
    int Skeleton::IndexOf(const void* node) const
    {
        for (int i = 0; i < Count(); ++i)
            if (Node(i) == node)
                return i;
        return -1;
    }

    // Counts over all entries, including nodes below a leaf that FindFrom does not reach. Unnamed
    // nodes are skipped even when the name searched for is empty.
    int Skeleton::CountNamed(std::string_view name) const
    {
        int n = 0;
        for (const auto& e : m_Nodes)
            n += (e->named && e->name == name) ? 1 : 0;
        return n;
    }

    // Depth-first search for an exact name, so "HEAD" does not hit "HEADTRACK". Among duplicates
    // the first in tree order wins, not the lowest index: if the root has children 1 and 2, and 3
    // lies under 1, a name shared by 2 and 3 gives 3.
    int Skeleton::FindFrom(int index, std::string_view name) const
    {
        const Entry& e = *m_Nodes[static_cast<std::size_t>(index)];
        if (e.named && e.name == name)
            return index;
        // A leaf can match by its own name, but the search does not look below it, even if it has
        // children.
        if (e.kind != NodeKind::Parent)
            return -1;
        for (int child : e.children)
            if (int hit = FindFrom(child, name); hit >= 0)
                return hit;
        return -1;
    }

    int Skeleton::FindIndex(std::string_view name) const { return m_Nodes.empty() ? -1 : FindFrom(0, name); }

    void* Skeleton::Find(std::string_view name) const
    {
        const int index = FindIndex(name);
        return index < 0 ? nullptr : Node(index);
    }

    // Has to be run again after a node is added or a local transform changes, because nothing else
    // in Skeleton recomputes world values. An empty tree is left alone.
    void Skeleton::UpdateWorld()
    {
        if (!m_Nodes.empty())
            UpdateBelow(Root(), nullptr, nullptr);
    }

    // ---- the built-in trees ------------------------------------------------------

    namespace
    {
        enum class RowKind : std::uint8_t
        {
            Bone,       // a named parent-type node
            Geometry,   // a named leaf
            Unnamed,    // a parent-type node without a name; `name` is only its key here
            NullEntry,  // a null entry in the parent's children array
        };

        // One line of a tree table. The parent is given by its name in the tables, so its row must
        // come earlier, in the same table or one added before. Row order also fixes the order of
        // siblings in the child array.
        struct Row
        {
            const char* name;
            const char* parent;  // null for the root
            float x, y, z;
            RowKind kind = RowKind::Bone;
        };

        // Each arm from the upper arm down, hands and what they hold, as the
        // third- and first-person skeletons share it.
        const Row kLeftArm[] = {
            {"NPC L UpperArm [LUar]", "NPC L Clavicle [LClv]", -14, 0, 0},
            {"NPC L UpperarmTwist1 [LUt1]", "NPC L UpperArm [LUar]", -8, 0, 0},
            {"NPC L UpperarmTwist2 [LUt2]", "NPC L UpperArm [LUar]", -16, 0, 0},
            {"NPC L Forearm [LLar]", "NPC L UpperArm [LUar]", -26, 0, 0},
            {"NPC L ForearmTwist1 [LLt1]", "NPC L Forearm [LLar]", -8, 0, 0},
            {"NPC L ForearmTwist2 [LLt2]", "NPC L Forearm [LLar]", -16, 0, 0},
            {"NPC L Hand [LHnd]", "NPC L Forearm [LLar]", -24, 0, 0},
            {"NPC L Finger00 [LF00]", "NPC L Hand [LHnd]", -2, 3, 0},
            {"NPC L Finger01 [LF01]", "NPC L Finger00 [LF00]", -2, 1, 0},
            {"NPC L Finger02 [LF02]", "NPC L Finger01 [LF01]", -2, 1, 0},
            {"NPC L Finger10 [LF10]", "NPC L Hand [LHnd]", -6, 2, 0},
            {"NPC L Finger11 [LF11]", "NPC L Finger10 [LF10]", -3, 0, 0},
            {"NPC L Finger12 [LF12]", "NPC L Finger11 [LF11]", -2, 0, 0},
            {"NPC L Finger20 [LF20]", "NPC L Hand [LHnd]", -6, 0, 0},
            {"NPC L Finger21 [LF21]", "NPC L Finger20 [LF20]", -3, 0, 0},
            {"NPC L Finger22 [LF22]", "NPC L Finger21 [LF21]", -2, 0, 0},
            {"NPC L Finger30 [LF30]", "NPC L Hand [LHnd]", -6, -1, 0},
            {"NPC L Finger31 [LF31]", "NPC L Finger30 [LF30]", -3, 0, 0},
            {"NPC L Finger32 [LF32]", "NPC L Finger31 [LF31]", -2, 0, 0},
            {"NPC L Finger40 [LF40]", "NPC L Hand [LHnd]", -5, -2, 0},
            {"NPC L Finger41 [LF41]", "NPC L Finger40 [LF40]", -2, 0, 0},
            {"NPC L Finger42 [LF42]", "NPC L Finger41 [LF41]", -2, 0, 0},
            {"NPC L MagicNode [LMag]", "NPC L Hand [LHnd]", -6, 3, 0},
            {"SHIELD", "NPC L Hand [LHnd]", -3, 0, 2},
            {"AnimObjectL", "NPC L Hand [LHnd]", -4, 0, 0},
        };
        // The left arm with x negated. The chain from the root puts the left hand at (-67, 0, 114)
        // and the right at (67, 0, 114): x is 3 + 14 + 26 + 24, and z is 68 + 6 + 10 + 12 + 18.
        // The null entry is the last of the right hand's children, so a walk has to cope with a
        // hole at the end too.
        const Row kRightArm[] = {
            {"NPC R UpperArm [RUar]", "NPC R Clavicle [RClv]", 14, 0, 0},
            {"NPC R UpperarmTwist1 [RUt1]", "NPC R UpperArm [RUar]", 8, 0, 0},
            {"NPC R UpperarmTwist2 [RUt2]", "NPC R UpperArm [RUar]", 16, 0, 0},
            {"NPC R Forearm [RLar]", "NPC R UpperArm [RUar]", 26, 0, 0},
            {"NPC R ForearmTwist1 [RLt1]", "NPC R Forearm [RLar]", 8, 0, 0},
            {"NPC R ForearmTwist2 [RLt2]", "NPC R Forearm [RLar]", 16, 0, 0},
            {"NPC R Hand [RHnd]", "NPC R Forearm [RLar]", 24, 0, 0},
            {"NPC R Finger00 [RF00]", "NPC R Hand [RHnd]", 2, 3, 0},
            {"NPC R Finger01 [RF01]", "NPC R Finger00 [RF00]", 2, 1, 0},
            {"NPC R Finger02 [RF02]", "NPC R Finger01 [RF01]", 2, 1, 0},
            {"NPC R Finger10 [RF10]", "NPC R Hand [RHnd]", 6, 2, 0},
            {"NPC R Finger11 [RF11]", "NPC R Finger10 [RF10]", 3, 0, 0},
            {"NPC R Finger12 [RF12]", "NPC R Finger11 [RF11]", 2, 0, 0},
            {"NPC R Finger20 [RF20]", "NPC R Hand [RHnd]", 6, 0, 0},
            {"NPC R Finger21 [RF21]", "NPC R Finger20 [RF20]", 3, 0, 0},
            {"NPC R Finger22 [RF22]", "NPC R Finger21 [RF21]", 2, 0, 0},
            {"NPC R Finger30 [RF30]", "NPC R Hand [RHnd]", 6, -1, 0},
            {"NPC R Finger31 [RF31]", "NPC R Finger30 [RF30]", 3, 0, 0},
            {"NPC R Finger32 [RF32]", "NPC R Finger31 [RF31]", 2, 0, 0},
            {"NPC R Finger40 [RF40]", "NPC R Hand [RHnd]", 5, -2, 0},
            {"NPC R Finger41 [RF41]", "NPC R Finger40 [RF40]", 2, 0, 0},
            {"NPC R Finger42 [RF42]", "NPC R Finger41 [RF41]", 2, 0, 0},
            {"NPC R MagicNode [RMag]", "NPC R Hand [RHnd]", 6, 3, 0},
            {"WEAPON", "NPC R Hand [RHnd]", 3, 0, 2},
            {"AnimObjectR", "NPC R Hand [RHnd]", 4, 0, 0},
            {"", "NPC R Hand [RHnd]", 0, 0, 0, RowKind::NullEntry},
        };

        // The third-person human, in children order: kHumanBody, kLeftArm,
        // kHumanRightShoulder, kRightArm, kHumanRest. Translations are local,
        // z up, y forward, x to the right; the head ends up about 122 units
        // above the root.
        const Row kHumanBody[] = {
            {"NPC Root [Root]", nullptr, 0, 0, 0},
            {"HEADTRACK", "NPC Root [Root]", 0, 0, 120},                 // decoy for "HEAD"
            {"x_NPC LookNode [Look]", "NPC Root [Root]", 0, 40, 120},
            {"#bumper", "NPC Root [Root]", 0, 0, 0, RowKind::Unnamed},
            {"CharacterBumper", "#bumper", 0, 0, 60, RowKind::Geometry},
            {"", "NPC Root [Root]", 0, 0, 0, RowKind::NullEntry},
            {"NPC COM [COM ]", "NPC Root [Root]", 0, 0, 68},
            {"NPC Pelvis [Pelv]", "NPC COM [COM ]", 0, 0, 0},
            {"NPC L Thigh [LThg]", "NPC Pelvis [Pelv]", -10, 0, -4},
            {"NPC L Calf [LClf]", "NPC L Thigh [LThg]", 0, 0, -30},
            {"NPC L Foot [Lft ]", "NPC L Calf [LClf]", 0, 0, -30},
            {"NPC L Toe0 [LToe]", "NPC L Foot [Lft ]", 0, 8, -4},
            {"NPC L CalfTwist [LCt1]", "NPC L Calf [LClf]", 0, 0, -12},
            {"NPC L ThighTwist [LTt1]", "NPC L Thigh [LThg]", 0, 0, -14},
            {"NPC L Toe1", "NPC L Toe0 [LToe]", 0, 3, 0},
            {"NPC L FrontThigh", "NPC L Thigh [LThg]", 0, 3, -8},
            {"NPC L RearThigh", "NPC L Thigh [LThg]", 0, -3, -8},
            {"NPC R Thigh [RThg]", "NPC Pelvis [Pelv]", 10, 0, -4},
            {"NPC R Calf [RClf]", "NPC R Thigh [RThg]", 0, 0, -30},
            {"NPC R Foot [Rft ]", "NPC R Calf [RClf]", 0, 0, -30},
            {"NPC R Toe0 [RToe]", "NPC R Foot [Rft ]", 0, 8, -4},
            {"NPC R CalfTwist [RCt1]", "NPC R Calf [RClf]", 0, 0, -12},
            {"NPC R ThighTwist [RTt1]", "NPC R Thigh [RThg]", 0, 0, -14},
            {"NPC R Toe1", "NPC R Toe0 [RToe]", 0, 3, 0},
            {"NPC R FrontThigh", "NPC R Thigh [RThg]", 0, 3, -8},
            {"NPC R RearThigh", "NPC R Thigh [RThg]", 0, -3, -8},
            {"SkirtFBone01", "NPC Pelvis [Pelv]", 0, 8, -2},
            {"SkirtFBone02", "SkirtFBone01", 0, 1, -8},
            {"SkirtFBone03", "SkirtFBone02", 0, 1, -8},
            {"SkirtBBone01", "NPC Pelvis [Pelv]", 0, -8, -2},
            {"SkirtBBone02", "SkirtBBone01", 0, -1, -8},
            {"SkirtBBone03", "SkirtBBone02", 0, -1, -8},
            {"SkirtLBone01", "NPC Pelvis [Pelv]", -9, 0, -2},
            {"SkirtLBone02", "SkirtLBone01", -1, 0, -8},
            {"SkirtLBone03", "SkirtLBone02", -1, 0, -8},
            {"SkirtRBone01", "NPC Pelvis [Pelv]", 9, 0, -2},
            {"SkirtRBone02", "SkirtRBone01", 1, 0, -8},
            {"SkirtRBone03", "SkirtRBone02", 1, 0, -8},
            {"WeaponSword", "NPC Pelvis [Pelv]", -11, 2, 0},
            {"WeaponDagger", "NPC Pelvis [Pelv]", 11, 2, 0},
            {"WeaponAxe", "NPC Pelvis [Pelv]", -11, -2, 0},
            {"WeaponMace", "NPC Pelvis [Pelv]", -11, -3, 0},
            {"NPC Spine [Spn0]", "NPC Pelvis [Pelv]", 0, 0, 6},
            {"NPC Spine1 [Spn1]", "NPC Spine [Spn0]", 0, 0, 10},
            {"NPC Spine2 [Spn2]", "NPC Spine1 [Spn1]", 0, 0, 12},
            {"Scull Jaw", "NPC Spine2 [Spn2]", 0, 4, 26},                 // decoy for "Scull"
            {"NPC Neck [Neck]", "NPC Spine2 [Spn2]", 0, 1, 20},
            {"NPC Head MagicNode [Hmag]", "NPC Neck [Neck]", 0, 9, 10},  // decoy for "NPC Head"
            {"NPC Head [Head]", "NPC Neck [Neck]", 0, 1, 6},
            {"NPCEyeBone", "NPC Head [Head]", 0, 7, 4},
            {"NPC L Eye", "NPC Head [Head]", -3, 8, 4},
            {"NPC R Eye", "NPC Head [Head]", 3, 8, 4},
            {"NPC Jaw", "NPC Head [Head]", 0, 5, -3},
            {"NPC Tongue1", "NPC Jaw", 0, 2, 0},
            {"NPC Head Helmet", "NPC Head [Head]", 0, 0, 6},
            {"MaleHeadNord", "NPC Head [Head]", 0, 0, 0, RowKind::Geometry},
            {"#hair", "NPC Head [Head]", 0, 0, 4, RowKind::Unnamed},
            {"HairMale", "#hair", 0, 0, 0, RowKind::Geometry},
            {"Camera3rd [Cam3]", "NPC Spine2 [Spn2]", 0, 6, 24},
            {"", "NPC Spine2 [Spn2]", 0, 0, 0, RowKind::NullEntry},
            {"NPC L Clavicle [LClv]", "NPC Spine2 [Spn2]", -3, 0, 18},
            {"NPC L Pauldron", "NPC L Clavicle [LClv]", -10, 0, 3},
        };
        // Has to be added before kRightArm, whose first row hangs from this clavicle, and after
        // kHumanBody, which supplies the spine.
        const Row kHumanRightShoulder[] = {
            {"NPC R Clavicle [RClv]", "NPC Spine2 [Spn2]", 3, 0, 18},
            {"NPC R Pauldron", "NPC R Clavicle [RClv]", 10, 0, 3},
        };
        // Hangs rows on the body and on both arms, so it can only follow all of those tables. The
        // null entry under "#armor" sits before the boots, so a walk that stopped at the first
        // null would miss them.
        const Row kHumanRest[] = {
            {"NPC Back [Back]", "NPC Spine2 [Spn2]", 0, -10, 8},
            {"WeaponBack", "NPC Spine2 [Spn2]", 0, -12, 6},
            {"WeaponBow", "NPC Spine2 [Spn2]", 2, -12, 8},
            {"QUIVER", "NPC Spine2 [Spn2]", -4, -12, 4},
            {"ShieldBack", "NPC Spine2 [Spn2]", 0, -12, 0},
            {"WeaponStaff", "NPC Spine2 [Spn2]", 4, -12, 2},
            {"NPC L Breast", "NPC Spine2 [Spn2]", -5, 8, 8},
            {"NPC R Breast", "NPC Spine2 [Spn2]", 5, 8, 8},
            {"NPC L PreRearCalf", "NPC L Calf [LClf]", 0, -3, -6},
            {"NPC R PreRearCalf", "NPC R Calf [RClf]", 0, -3, -6},
            {"NPC L Butt", "NPC Pelvis [Pelv]", -5, -6, -4},
            {"NPC R Butt", "NPC Pelvis [Pelv]", 5, -6, -4},
            {"NPC Belly", "NPC Spine [Spn0]", 0, 8, 2},
            {"AnimObjectA", "NPC Root [Root]", 0, 0, 0},
            {"AnimObjectB", "NPC Root [Root]", 0, 0, 0},
            {"MagicEffectsNode", "NPC Root [Root]", 0, 0, 70},
            {"TorchFire", "NPC L Hand [LHnd]", -5, 0, 4},
            {"BOW", "NPC L Hand [LHnd]", -4, 0, 1},
            {"NPC L Wrist", "NPC L Forearm [LLar]", -23, 0, 0},
            {"NPC R Wrist", "NPC R Forearm [RLar]", 23, 0, 0},
            {"NPC Spine2 Armor", "NPC Spine2 [Spn2]", 0, 0, 4},
            {"x_NPC Translate [Pos ]", "NPC Root [Root]", 0, 0, 0},
            {"NPC L Elbow", "NPC L Forearm [LLar]", -1, -2, 0},
            {"NPC R Elbow", "NPC R Forearm [RLar]", 1, -2, 0},
            {"NPC L Knee", "NPC L Calf [LClf]", 0, 3, 1},
            {"NPC R Knee", "NPC R Calf [RClf]", 0, 3, 1},
            {"NPC L Heel", "NPC L Foot [Lft ]", 0, -3, -4},
            {"NPC R Heel", "NPC R Foot [Rft ]", 0, -3, -4},
            {"NPC Pelvis Cloth", "NPC Pelvis [Pelv]", 0, 0, -6},
            {"CME Body [Body]", "NPC Root [Root]", 0, 0, 0},
            {"CME L Shoulder", "NPC L Clavicle [LClv]", -8, 0, 2},
            {"CME R Shoulder", "NPC R Clavicle [RClv]", 8, 0, 2},
            {"CME Neck", "NPC Neck [Neck]", 0, 0, 2},
            {"#armor", "NPC Root [Root]", 0, 0, 0, RowKind::Unnamed},
            {"3rdPersonBody", "#armor", 0, 0, 0, RowKind::Geometry},
            {"3rdPersonHands", "#armor", 0, 0, 0, RowKind::Geometry},
            {"3rdPersonFeet", "#armor", 0, 0, 0, RowKind::Geometry},
            {"3rdPersonCuirass", "#armor", 0, 0, 0, RowKind::Geometry},
            {"", "#armor", 0, 0, 0, RowKind::NullEntry},
            {"3rdPersonBoots", "#armor", 0, 0, 0, RowKind::Geometry},
        };

        // The first-person skeleton: the spine and the two arms (kLeftArm,
        // kRightArm) with its arm geometry.
        const Row kFirstPersonSpine[] = {
            {"NPC Root [Root]", nullptr, 0, 0, 0},
            {"NPC COM [COM ]", "NPC Root [Root]", 0, 0, 68},
            {"NPC Pelvis [Pelv]", "NPC COM [COM ]", 0, 0, 0},
            {"NPC Spine [Spn0]", "NPC Pelvis [Pelv]", 0, 0, 6},
            {"NPC Spine1 [Spn1]", "NPC Spine [Spn0]", 0, 0, 10},
            {"NPC Spine2 [Spn2]", "NPC Spine1 [Spn1]", 0, 0, 12},
            {"NPC L Clavicle [LClv]", "NPC Spine2 [Spn2]", -3, 0, 18},
        };
        const Row kFirstPersonRightShoulder[] = {
            {"NPC R Clavicle [RClv]", "NPC Spine2 [Spn2]", 3, 0, 18},
        };
        // Hangs directly on the root and comes last, so these leaves follow the whole spine and
        // both arms in a depth-first walk.
        const Row kFirstPersonGeometry[] = {
            {"1stPersonArms", "NPC Root [Root]", 0, 0, 0, RowKind::Geometry},
            {"1stPersonHands", "NPC Root [Root]", 0, 0, 0, RowKind::Geometry},
        };

        // The werewolf's tail, added under its pelvis.
        const Row kTail[] = {
            {"TailBone01", "NPC Pelvis [Pelv]", 0, -10, 2},
            {"TailBone02", "TailBone01", 0, -10, -2},
            {"TailBone03", "TailBone02", 0, -10, -2},
            {"TailBone04", "TailBone03", 0, -10, -2},
            {"TailBone05", "TailBone04", 0, -10, -2},
        };

        // Changes applied while rows are added. Names in rename and drop are the ones in the
        // tables. Scale multiplies translations only; the nodes' own scale stays 1.
        struct Edit
        {
            const char* rename[2][2] = {};   // {from, to} pairs
            const char* const* drop = nullptr;
            std::size_t dropCount = 0;
            float scale = 1.0f;
        };

        void AddRows(Skeleton& tree, std::map<std::string, int>& keys, std::span<const Row> rows, const Edit& edit)
        {
            for (const Row& row : rows)
            {
                // A dropped row leaves no key behind, so any row naming it as parent would throw
                // below. Only rows without children in the tables can be dropped.
                bool dropped = false;
                for (std::size_t d = 0; d < edit.dropCount; ++d)
                    dropped = dropped || std::strcmp(edit.drop[d], row.name) == 0;
                if (dropped)
                    continue;
                int parent = -1;
                if (row.parent)
                {
                    // The key map is shared by all tables of one tree, which lets a later table
                    // attach to nodes of an earlier one.
                    auto it = keys.find(row.parent);
                    if (it == keys.end())
                        throw std::logic_error(std::string("skeleton table: unknown parent ") + row.parent);
                    parent = it->second;
                }
                // Handled before the key is stored, so a hole never becomes something another row
                // could name as its parent.
                if (row.kind == RowKind::NullEntry)
                {
                    tree.AddNullChild(parent);
                    continue;
                }
                const char* name = row.name;
                // An unused pair is null and is skipped, because strcmp needs two real strings.
                for (const auto& pair : edit.rename)
                    if (pair[0] && std::strcmp(pair[0], row.name) == 0)
                        name = pair[1];
                const Vec3 at{row.x * edit.scale, row.y * edit.scale, row.z * edit.scale};
                const NodeKind kind = row.kind == RowKind::Geometry ? NodeKind::Leaf : NodeKind::Parent;
                // As in an actor's model, nearly every bone is of one node
                // class: here the bones are of the first parent class, the
                // root of the second and the unnamed holders of the third.
                const int type = parent < 0 ? 1 : (row.kind == RowKind::Unnamed ? 2 : 0);
                const int index = tree.Add(row.kind == RowKind::Unnamed ? nullptr : name, parent, kind, at, type);
                // Stored under the table's name, not the renamed one. When "NPC Head [Head]"
                // becomes "NPC UpperLid", the eye rows still find their parent by the old name.
                // Unnamed holders are reachable the same way, through keys such as "#hair".
                keys[row.name] = index;
            }
        }

        // A tree from its tables, added in turn.
        Skeleton Build(const char* label, std::initializer_list<std::span<const Row>> tables, const Edit& edit = {})
        {
            Skeleton tree(label);
            std::map<std::string, int> keys;
            for (std::span<const Row> rows : tables)
                AddRows(tree, keys, rows, edit);
            // One pass after the last table is enough, since world transforms depend only on the
            // finished local values and parent links.
            tree.UpdateWorld();
            return tree;
        }

        // The third-person human, with `extra` rows added after it.
        Skeleton BuildHuman(const char* label, const Edit& edit = {}, std::span<const Row> extra = {})
        {
            // The order is part of the data: each table attaches to nodes of the ones before it.
            // An empty extra span adds no rows.
            return Build(label, {kHumanBody, kLeftArm, kHumanRightShoulder, kRightArm, kHumanRest, extra}, edit);
        }

        // None of these rows is a parent in the tables, which is what allows dropping them.
        // Without the cuirass and boots, the null entry becomes the last child of "#armor".
        const char* const kNoEquipment[] = {"WeaponBack", "WeaponBow", "QUIVER", "ShieldBack", "WeaponStaff",
                                            "WeaponSword", "WeaponDagger", "WeaponAxe", "WeaponMace", "SHIELD",
                                            "WEAPON", "BOW", "TorchFire", "3rdPersonCuirass", "3rdPersonBoots"};
    }

    Skeleton BuildHumanThirdPerson() { return BuildHuman("HumanThirdPerson"); }

    // Shares the arm tables with the third-person tree but has no neck or head, so a search for a
    // head node gives -1 here.
    Skeleton BuildHumanFirstPerson()
    {
        return Build("HumanFirstPerson",
                     {kFirstPersonSpine, kLeftArm, kFirstPersonRightShoulder, kRightArm, kFirstPersonGeometry});
    }

    // The human without equipment, 1.25 times as large and with a tail. The head lands at 122 *
    // 1.25 = 152.5 above the root, and the tail rows are scaled as well, the first to (0, -12.5,
    // 2.5). The head's new name is also the beginning of "NPC Head MagicNode [Hmag]", so only an
    // exact comparison tells them apart.
    Skeleton BuildWerewolf()
    {
        Edit edit;
        edit.rename[0][0] = "NPC Head [Head]";
        edit.rename[0][1] = "NPC Head";
        edit.drop = kNoEquipment;
        edit.dropCount = std::size(kNoEquipment);
        edit.scale = 1.25f;
        return BuildHuman("Werewolf", edit, kTail);
    }

    // Position and children of the head stay as in the human; only its name differs, so a search
    // for "NPC Head [Head]" gives -1 and "NPC UpperLid" finds the node.
    Skeleton BuildUpperLidCreature()
    {
        Edit edit;
        edit.rename[0][0] = "NPC Head [Head]";
        edit.rename[0][1] = "NPC UpperLid";
        return BuildHuman("UpperLidCreature", edit);
    }

    // The head node is still there under another name. "NPC Head MagicNode [Hmag]" and "NPC Head
    // Helmet" remain, so a search by prefix would still find something while an exact one does
    // not.
    Skeleton BuildHeadless()
    {
        Edit edit;
        edit.rename[0][0] = "NPC Head [Head]";
        edit.rename[0][1] = "NPC Crown [Crwn]";
        return BuildHuman("Headless", edit);
    }

    // The same options give the same tree, since all choices come from one engine seeded here. The
    // order of the draws is part of the result: adding, removing or moving one changes everything
    // that follows for a given seed.
    Skeleton BuildRandomSkeleton(const RandomSkeletonOptions& options)
    {
        std::mt19937 engine(options.seed);
        // Divides a 32-bit draw by 2 to the 32nd, so the result is at least 0 and below 1. A share
        // of 0 therefore never matches and a share of 1 always does. The helper below needs n
        // above zero.
        auto uniform = [&engine]() { return static_cast<double>(engine()) / 4294967296.0; };
        auto below = [&engine](std::size_t n) { return static_cast<std::size_t>(engine() % n); };

        Skeleton tree("Random" + std::to_string(options.seed));
        std::vector<int> canHaveChildren;
        // Zero or negative counts become 1, so the tree has a root in any case.
        const int count = options.nodeCount < 1 ? 1 : options.nodeCount;
        for (int i = 0; i < count; ++i)
        {
            std::string name = "Bone" + std::to_string(i);
            bool named = true;
            // One draw is split into bands. With unnamedShare 0.1 and poolShare 0.3, 0.05 gives no
            // name, 0.25 a name from the pool and 0.7 the numbered name. With an empty pool the
            // middle band also keeps the numbered name. Pool names can repeat within a tree.
            const double pick = uniform();
            if (pick < options.unnamedShare)
                named = false;
            else if (pick < options.unnamedShare + options.poolShare && !options.namePool.empty())
                name = options.namePool[below(options.namePool.size())];

            NodeKind kind = NodeKind::Parent;
            bool takesChildren = true;
            // The root skips both leaf bands, so it is a parent type that takes children. That
            // keeps the candidate list from being empty when the second node picks its parent.
            const double shape = uniform();
            if (i > 0 && shape < options.leafShare)
            {
                kind = NodeKind::Leaf;
                takesChildren = false;
            }
            else if (i > 0 && shape < options.leafShare + options.opaqueLeafShare)
                kind = NodeKind::Leaf;  // a leaf type with a children array

            // Only earlier nodes are in the list, which satisfies Add's rule that the parent must
            // exist. Opaque leaves are in it too, so nodes can end up where FindFrom does not
            // look.
            const int parent = i == 0 ? -1 : canHaveChildren[below(canHaveChildren.size())];
            // Braces fix the evaluation order from left to right, so x, y and z take their draws
            // in that order. below(21) gives 0 to 20, hence x and y from -10 to 10 and z from 0 to
            // 20.
            const Vec3 at{static_cast<float>(below(21)) - 10.0f, static_cast<float>(below(21)) - 10.0f,
                          static_cast<float>(below(21))};
            const int index = tree.Add(named ? name.c_str() : nullptr, parent, kind, at);
            // The hole goes right behind the node just added. For the root the condition stops at
            // the parent test, so no draw is used up.
            if (parent >= 0 && uniform() < options.nullChildShare)
                tree.AddNullChild(parent);
            if (takesChildren)
                canHaveChildren.push_back(index);
        }
        tree.UpdateWorld();
        return tree;
    }
}
