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

        // The walk of FindNodes: pre-order, children in index order, with an
        // explicit stack of child arrays (no call per node but the game's type
        // query). A tree deeper than the stack continues recursively.
        struct Walk
        {
            static constexpr int kDepth = 64;

            ParentTypes types;
            std::uint64_t pending;   // asked names not found yet
            std::uint64_t settle;    // the walk is over once none of these is pending
            NodeSet* set;

            // Records the node's name; true when the walk is over.
            [[gnu::always_inline]] bool See(void* node)
            {
                const std::uint8_t id = MatchNodeName(Game::Node::Name(node));
                if (id == kNoNodeName || !((pending >> id) & 1))
                    return false;
                set->nodes[id] = node;
                pending &= ~(std::uint64_t{1} << id);
                return (pending & settle) == 0;
            }

            // True when the walk is over.
            bool Run(void* root)
            {
                struct Level
                {
                    void** children;
                    unsigned next;
                    unsigned count;
                };
                Level stack[kDepth];
                int depth = 0;
                void* node = root;
                for (;;)
                {
                    if (See(node))
                        return true;
                    if (types.IsParent(node))
                    {
                        void** children = Game::Node::Children(node);
                        const unsigned count = Game::Node::ChildCount(node);
                        if (children && count)
                        {
                            if (depth == kDepth)
                            {
                                for (unsigned i = 0; i < count; ++i)
                                    if (children[i] && Run(children[i]))
                                        return true;
                            }
                            else
                                stack[depth++] = Level{children, 0, count};
                        }
                    }
                    // The next node in pre-order.
                    node = nullptr;
                    while (depth > 0)
                    {
                        Level& level = stack[depth - 1];
                        while (level.next < level.count && !(node = level.children[level.next++]))
                        {
                        }
                        if (node)
                            break;
                        --depth;
                    }
                    if (!node)
                        return false;
                }
            }
        };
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
        Walk walk{ParentTypes(), wanted, settle, &set};
        walk.Run(root);

        const std::uint64_t headsFound = wanted & ~walk.pending & kHeadNames;
        if (headsFound)
            set.head = set.nodes[static_cast<std::size_t>(__builtin_ctzll(headsFound))];
        return set;
    }

    void* FindHeadNode(void* root) { return FindNodes(root, kHeadNames).head; }
}
