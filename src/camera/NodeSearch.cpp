#include "camera/NodeSearch.h"

#include "game/EntryPoints.h"
#include "game/GameLayout.h"

#include <cstring>

namespace Lorvane
{
    namespace
    {
        constexpr bool EveryNameMatchesItsId()
        {
            for (std::size_t id = 0; id < kNodeNames.size(); ++id)
                if (MatchNodeName(kNodeNames[id]) != id)
                    return false;
            return true;
        }
        static_assert(EveryNameMatchesItsId(), "MatchNodeName disagrees with kNodeNames");
        static_assert(kNodeNameCount <= 64, "the names must fit a 64-bit set");

        // The three parent types, read once per walk.
        struct ParentTypes
        {
            const void* type1;
            const void* type2;
            const void* type3;

            ParentTypes()
                : type1(reinterpret_cast<const void*>(EntryPoints::NodeTypeId1.address())),
                  type2(reinterpret_cast<const void*>(EntryPoints::NodeTypeId2.address())),
                  type3(reinterpret_cast<const void*>(EntryPoints::NodeTypeId3.address()))
            {
            }

            // The node's type query answers one of the three parent types.
            bool IsParent(void* node) const
            {
                const void* type = Game::Node::Type(node);
                return type == type1 || type == type2 || type == type3;
            }
        };

        void* FindNodeIn(void* node, const char* name, const ParentTypes& types)
        {
            const char* own = Game::Node::Name(node);
            if (own && std::strcmp(own, name) == 0)
                return node;
            if (!types.IsParent(node))
                return nullptr;
            void** children = Game::Node::Children(node);
            if (!children)
                return nullptr;
            const unsigned count = Game::Node::ChildCount(node);
            for (unsigned i = 0; i < count; ++i)
                if (void* child = children[i])
                    if (void* hit = FindNodeIn(child, name, types))
                        return hit;
            return nullptr;
        }

        // The walk of FindNodes: pre-order, children in index order, the way
        // FindNodeIn goes. Instead of recursing, the child arrays still being
        // walked are kept as ranges on a fixed stack, one per level, with the
        // innermost range in registers; a child entry is read only when its
        // turn comes, as the recursive search reads it. A tree deeper than
        // the stack has its deeper levels walked recursively. kMask holds
        // every name the walk may be asked for. Returns the names still
        // pending.
        //
        // The type query answers the node's class, and every node of a class
        // shares its virtual table, so the walk asks it once for each table
        // in a row and keeps the answer: the last table that answered a
        // parent type and the last that did not. A skeleton is nearly all
        // bones of one class, with geometry of another at its leaves.
        template <std::uint64_t kMask>
        std::uint64_t Walk(void* root, std::uint64_t pending, std::uint64_t settle, NodeSet& set,
                           const ParentTypes& types);

        // The children of a node whose level does not fit the walk's stack, each
        // walked on its own, in order; stops once the asked names are settled.
        template <std::uint64_t kMask>
        [[gnu::noinline]] std::uint64_t WalkChildren(void** children, std::size_t count, std::uint64_t pending,
                                                     std::uint64_t settle, NodeSet& set, const ParentTypes& types)
        {
            for (std::size_t i = 0; i < count && (pending & settle) != 0; ++i)
                if (void* child = children[i])
                    pending = Walk<kMask>(child, pending, settle, set, types);
            return pending;
        }

        template <std::uint64_t kMask>
        std::uint64_t Walk(void* root, std::uint64_t pending, std::uint64_t settle, NodeSet& set,
                           const ParentTypes& types)
        {
            struct Range
            {
                void** next;
                void** end;
            };
            constexpr unsigned kDepth = 64;
            Range outer[kDepth];
            Range* top = outer;  // one past the innermost saved range
            void** next = nullptr;  // the innermost range
            void** end = nullptr;
            void** parentTable = nullptr;
            void** otherTable = nullptr;

            void* node = root;
            for (;;)
            {
                const std::uint8_t id = Detail::MatchNames<kMask>(Game::Node::Name(node));
                if (id != kNoNodeName && ((pending >> id) & 1))
                {
                    set.nodes[id] = node;
                    pending &= ~(std::uint64_t{1} << id);
                    if ((pending & settle) == 0)
                        return pending;
                }

                void** const table = Game::VirtualTable(node);
                bool parent = true;
                if (table == parentTable)
                {
                    // Keeps the compiler from treating the two as one value
                    // from here on, which costs a register copy every node.
                    asm("" : "+r"(parentTable));
                }
                else
                {
                    if (table == otherTable)
                        parent = false;
                    else if (types.IsParent(node))
                        parentTable = table;
                    else
                    {
                        otherTable = table;
                        parent = false;
                    }
                }
                if (parent)
                {
                    // Most bones have no children: the count is read first.
                    if (const std::size_t count = Game::Node::ChildCount(node))
                        if (void** children = Game::Node::Children(node))
                        {
                            void* const first = children[0];
                            if (count > 1 && next != end && top == outer + kDepth)
                            {
                                // A level deeper than the stack holds.
                                pending = WalkChildren<kMask>(children, count, pending, settle, set, types);
                                if ((pending & settle) == 0)
                                    return pending;
                            }
                            else
                            {
                                // The first child is next in pre-order and the
                                // others become the innermost range. The range
                                // around is saved unless nothing is left of it,
                                // and a bone chain (one child) leaves the
                                // ranges as they are.
                                if (count > 1)
                                {
                                    if (next != end)
                                        *top++ = Range{next, end};
                                    next = children + 1;
                                    end = children + count;
                                }
                                if (first)
                                {
                                    node = first;
                                    continue;
                                }
                            }
                        }
                }

                // The next node in pre-order: the next non-null entry of the
                // innermost range, else of the ranges around it.
                do
                {
                    while (next == end)
                    {
                        if (top == outer)
                            return pending;
                        --top;
                        next = top->next;
                        end = top->end;
                    }
                    node = *next;
                    ++next;
                } while (!node);
            }
        }

        // The walk compiled for the smallest of these sets that holds the
        // asked names.
        constexpr std::uint64_t kArmNames = NodeBit(kLeftUpperArm) | NodeBit(kRightUpperArm);
        constexpr std::uint64_t kAnchorNames = kHeadNames | NodeBit(kNeck) | NodeBit(kCamera3rd);
        constexpr std::uint64_t kEquipmentNames = NodeBit(kWeaponBack) | NodeBit(kWeaponBow) | NodeBit(kQuiver);
        constexpr std::uint64_t kBodyNames = kHeadNames | kArmNames | kEquipmentNames;

        std::uint64_t WalkFor(std::uint64_t wanted, void* root, std::uint64_t settle, NodeSet& set,
                              const ParentTypes& types)
        {
            auto within = [wanted](std::uint64_t names) { return (wanted & ~names) == 0; };
            if (within(kHeadNames))
                return Walk<kHeadNames>(root, wanted, settle, set, types);
            if (within(kAnchorNames))
                return Walk<kAnchorNames>(root, wanted, settle, set, types);
            if (within(kArmNames))
                return Walk<kArmNames>(root, wanted, settle, set, types);
            if (within(NodeBit(kWeapon)))
                return Walk<NodeBit(kWeapon)>(root, wanted, settle, set, types);
            if (within(kHeadNames | kEquipmentNames))
                return Walk<kHeadNames | kEquipmentNames>(root, wanted, settle, set, types);
            if (within(kBodyNames))
                return Walk<kBodyNames>(root, wanted, settle, set, types);
            return Walk<kAllNodeNames>(root, wanted, settle, set, types);
        }
    }

    void* FindNode(void* root, const char* name)
    {
        if (!root || !name)
            return nullptr;
        const ParentTypes types;
        return FindNodeIn(root, name, types);
    }

    NodeSet FindNodes(void* root, std::uint64_t wanted)
    {
        NodeSet set;
        wanted &= (std::uint64_t{1} << kNodeNameCount) - 1;
        if (!root || wanted == 0)
            return set;

        const bool head = (wanted & kHeadNames) != 0;
        if (head)
            wanted |= kHeadNames;
        // The head is settled once the first head name is found: no later
        // name can win over it. Any other head found first may still lose to
        // an earlier name found later in the walk.
        const std::uint64_t settle = (wanted & ~kHeadNames) | (head ? NodeBit(kHeadFirst) : 0);
        const std::uint64_t pending = WalkFor(wanted, root, settle, set, ParentTypes());

        set.found = wanted & ~pending;
        const std::uint64_t headsFound = set.found & kHeadNames;
        if (headsFound)
            set.head = set.nodes[static_cast<std::size_t>(__builtin_ctzll(headsFound))];
        return set;
    }

    void* FindHeadNode(void* root) { return FindNodes(root, kHeadNames).head; }
}
