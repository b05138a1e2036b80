// The node searches: the name classifier against a plain comparison, and the
// one-walk searches against the game's name-by-name search on the built-in
// and on random skeletons.
#include "ModelHost.h"

#include "camera/NodeSearch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
    using LorvaneModel::Skeleton;

    // The plain classification: a linear comparison with every name.
    std::uint8_t ReferenceMatch(const char* text)
    {
        // Nodes may have no name, and strcmp must not be given a null pointer.
        if (!text)
            return Lorvane::kNoNodeName;
        // The position in the table is the id, so the index of the first equal name is the result.
        for (std::size_t id = 0; id < Lorvane::kNodeNames.size(); ++id)
            if (std::strcmp(text, Lorvane::kNodeNames[id]) == 0)
                return static_cast<std::uint8_t>(id);
        return Lorvane::kNoNodeName;
    }

    // The head search as the game does it: name after name, each a whole walk.
    void* ReferenceHead(const Skeleton& tree)
    {
        // The order of the names is a priority: an earlier name wins wherever it stands in the
        // tree, even if a later name comes first in the walk.
        for (int id = Lorvane::kHeadFirst; id <= Lorvane::kHeadLast; ++id)
            if (void* node = tree.Find(Lorvane::kNodeNames[static_cast<std::size_t>(id)]))
                return node;
        return nullptr;
    }

    // Texts near every name: the name, every prefix, extensions, and every
    // single-byte change (including case).
    std::vector<std::string> NearTexts()
    {
        // Fixed texts that are too short, end in an extra space or differ only in case.
        std::vector<std::string> texts = {"", "N", "NPC", "NPC ", "NPC L", "NPC Head [Head] ", "npc head [head]"};
        for (const char* name : Lorvane::kNodeNames)
        {
            const std::string n = name;
            texts.push_back(n);
            // Stops one short of the full length, since the whole name is already in the list.
            // Length 0 adds the empty text.
            for (std::size_t len = 0; len < n.size(); ++len)
                texts.push_back(n.substr(0, len));
            texts.push_back(n + "x");
            texts.push_back(n + " ");
            // Flipping bit 0x20 turns 'H' into 'h' and the other way round. It turns a space into
            // a zero byte, so c_str() ends there and the text acts as a prefix. A replacement can
            // also equal the original letter, which leaves a true name in the list.
            for (std::size_t i = 0; i < n.size(); ++i)
                for (char c : {'x', ' ', 'A', 'e', '\x7f', static_cast<char>(n[i] ^ 0x20)})
                {
                    std::string changed = n;
                    changed[i] = c;
                    texts.push_back(changed);
                }
        }
        return texts;
    }

    TEST(CameraNodeNames, ClassifierEqualsThePlainComparison)
    {
        EXPECT_EQ(Lorvane::MatchNodeName(nullptr), Lorvane::kNoNodeName);
        int matches = 0;
        for (const std::string& text : NearTexts())
        {
            const std::uint8_t expected = ReferenceMatch(text.c_str());
            EXPECT_EQ(Lorvane::MatchNodeName(text.c_str()), expected) << '"' << text << '"';
            matches += expected != Lorvane::kNoNodeName;
        }
        // Every name is in the list itself, so there is at least one match per name. There can be
        // more, because some changes leave the name as it was. The check makes sure that the
        // comparison above did not see misses only.
        EXPECT_GE(matches, static_cast<int>(Lorvane::kNodeNames.size()));
    }

    TEST(CameraNodeNames, ClassifierOnEveryBuiltInSkeletonName)
    {
        for (Skeleton (*build)() : {&LorvaneModel::BuildHumanThirdPerson, &LorvaneModel::BuildHumanFirstPerson,
                                    &LorvaneModel::BuildWerewolf, &LorvaneModel::BuildUpperLidCreature,
                                    &LorvaneModel::BuildHeadless})
        {
            const Skeleton tree = build();
            // Goes through the nodes by index, so this check does not depend on any tree walk.
            for (int i = 0; i < tree.Count(); ++i)
                EXPECT_EQ(Lorvane::MatchNodeName(tree.Name(i)), ReferenceMatch(tree.Name(i)))
                    << tree.Label() << " node " << i;
        }
    }

    // The classifier reads no byte past a text's terminator: evaluated at
    // compile time on every prefix of every name, each in a block of exactly
    // its own length, where a read out of bounds is not a constant expression.
    constexpr bool PrefixesReadInBounds()
    {
        for (std::size_t id = 0; id < Lorvane::kNodeNames.size(); ++id)
        {
            const char* name = Lorvane::kNodeNames[id];
            // Counted by hand because std::strlen cannot be used in a constant expression.
            std::size_t length = 0;
            while (name[length])
                ++length;
            // Runs up to and including the full length, so the complete name is tested in a tight
            // block as well.
            for (std::size_t keep = 0; keep <= length; ++keep)
            {
                // Exactly the kept characters and the terminator: "NPC" gets four bytes, and
                // reading a fifth stops the compilation.
                char* text = new char[keep + 1];
                for (std::size_t i = 0; i < keep; ++i)
                    text[i] = name[i];
                text[keep] = '\0';
                const std::uint8_t match = Lorvane::MatchNodeName(text);
                // Freed before any return: a constant expression must release all the memory it
                // allocates.
                delete[] text;
                // Only the whole name has to give its own id. A shorter prefix may be a name
                // itself, as "NPC Head" is within "NPC Head [Head]", so its result is not
                // compared.
                if (keep == length && match != id)
                    return false;
            }
        }
        return true;
    }
    // Fails the build, not a test run, when the classifier reads too far or gives a name another
    // id.
    static_assert(PrefixesReadInBounds());

    // ---- searches ------------------------------------------------------------------------

    struct TreeCase
    {
        const char* label;
        Skeleton (*build)();
        const char* head;  // expected head name, null for none
    };

    // The searches read the type identities the model host assigns.
    class CameraNodeSearch : public ::testing::Test
    {
    protected:
        // A member of the fixture, so it exists before a test body builds its first tree and
        // outlives the trees. The CameraNodeNames tests do without it because they only compare
        // names.
        LorvaneModel::Host host;
    };

    TEST_F(CameraNodeSearch, HeadOfTheBuiltInSkeletons)
    {
        const TreeCase cases[] = {
            {"Human", &LorvaneModel::BuildHumanThirdPerson, "NPC Head [Head]"},
            {"Werewolf", &LorvaneModel::BuildWerewolf, "NPC Head"},
            {"UpperLid", &LorvaneModel::BuildUpperLidCreature, "NPC UpperLid"},
            {"Headless", &LorvaneModel::BuildHeadless, nullptr},
            {"FirstPerson", &LorvaneModel::BuildHumanFirstPerson, nullptr},
        };
        // The result is compared with the reference search and then with a name written out in the
        // table, so a mistake shared by both searches would still show. The ASSERT ends the test
        // before a null head could be asked for its name.
        for (const TreeCase& c : cases)
        {
            const Skeleton tree = c.build();
            void* head = Lorvane::FindHeadNode(tree.Root());
            EXPECT_EQ(head, ReferenceHead(tree)) << c.label;
            if (c.head)
            {
                ASSERT_NE(head, nullptr) << c.label;
                EXPECT_STREQ(Game::Node::Name(head), c.head) << c.label;
            }
            else
                EXPECT_EQ(head, nullptr) << c.label;
        }
        // A null root is an empty tree: both searches return null.
        EXPECT_EQ(Lorvane::FindHeadNode(nullptr), nullptr);
        EXPECT_EQ(Lorvane::FindNode(nullptr, "QUIVER"), nullptr);
    }

    // Every name, and every set of names the camera asks for together, from
    // one walk equals the name-by-name search.
    void ExpectSameAsNameByName(const Skeleton& tree, const std::string& label)
    {
        // One bit per name id, all set: with three names, (1 << 3) - 1 = 7, which is bits 0 to 2.
        // The count must stay below 64, as a shift by the full width is undefined.
        const std::uint64_t everything = (std::uint64_t{1} << Lorvane::kNodeNameCount) - 1;
        const std::uint64_t sets[] = {
            everything,
            Lorvane::kHeadNames,
            Lorvane::NodeBit(Lorvane::kLeftUpperArm) | Lorvane::NodeBit(Lorvane::kRightUpperArm),
            Lorvane::NodeBit(Lorvane::kWeapon),
            Lorvane::NodeBit(Lorvane::kNeck),
            Lorvane::kHeadNames | Lorvane::NodeBit(Lorvane::kCamera3rd),
            Lorvane::kHeadNames | Lorvane::NodeBit(Lorvane::kNeck),
            Lorvane::kHeadNames | Lorvane::NodeBit(Lorvane::kLeftUpperArm) | Lorvane::NodeBit(Lorvane::kRightUpperArm) |
                Lorvane::NodeBit(Lorvane::kWeaponBack) | Lorvane::NodeBit(Lorvane::kWeaponBow) |
                Lorvane::NodeBit(Lorvane::kQuiver),
            Lorvane::NodeBit(Lorvane::kQuiver) | Lorvane::NodeBit(Lorvane::kWeapon),
        };
        // Searched once per tree, because the expected head does not depend on the set.
        void* const head = ReferenceHead(tree);
        for (std::uint64_t set : sets)
        {
            const Lorvane::NodeSet found = Lorvane::FindNodes(tree.Root(), set);
            // Starts behind the head names, since those are reported together through `head`,
            // which is checked after this loop.
            for (std::size_t id = Lorvane::kHeadLast + 1; id < Lorvane::kNodeNameCount; ++id)
            {
                // A name outside the set must come back null even if the tree has such a node.
                void* expected = (set >> id) & 1 ? tree.Find(Lorvane::kNodeNames[id]) : nullptr;
                EXPECT_EQ(found[static_cast<Lorvane::NodeNameId>(id)], expected) << label << " set " << std::hex << set << " name " << Lorvane::kNodeNames[id];
                if ((set >> id) & 1)
                    EXPECT_EQ(Lorvane::FindNode(tree.Root(), Lorvane::kNodeNames[id]), expected) << label;
            }
            // Testing for any head bit is enough as long as a set asks for all the head names or
            // none. For a set with only some of them, `head` could be the wrong expectation.
            EXPECT_EQ(found.head, (set & Lorvane::kHeadNames) ? head : nullptr) << label << " set " << std::hex << set;
        }
        EXPECT_EQ(Lorvane::FindHeadNode(tree.Root()), head) << label;
    }

    TEST_F(CameraNodeSearch, OneWalkEqualsTheNameByNameSearchOnBuiltInTrees)
    {
        for (Skeleton (*build)() : {&LorvaneModel::BuildHumanThirdPerson, &LorvaneModel::BuildHumanFirstPerson,
                                    &LorvaneModel::BuildWerewolf, &LorvaneModel::BuildUpperLidCreature,
                                    &LorvaneModel::BuildHeadless})
        {
            const Skeleton tree = build();
            ExpectSameAsNameByName(tree, tree.Label());
        }
    }

    TEST_F(CameraNodeSearch, OneWalkEqualsTheNameByNameSearchOnRandomTrees)
    {
        LorvaneModel::RandomSkeletonOptions options;
        for (const char* name : Lorvane::kNodeNames)
            options.namePool.push_back(name);
        // Decoys that nearly match: "HEADTRACK" goes on after "HEAD", and "QUIVE" stops one letter
        // short of "QUIVER". Taking one for the real name would give a node the reference search
        // does not return.
        for (const char* decoy : {"NPC Head MagicNode [Hmag]", "HEADTRACK", "Scull Jaw", "NPC L UpperarmTwist1 [LUt1]",
                                  "WeaponBackX", "QUIVE"})
            options.namePool.push_back(decoy);
        options.poolShare = 0.12;
        int withHead = 0;
        // The seeds are fixed, so a failing tree can be built again from the seed alone.
        for (std::uint32_t seed = 1; seed <= 300; ++seed)
        {
            options.seed = seed;
            // Sizes go from 20 to 260 nodes in steps of 40: seed 1 gives 60, seed 6 gives 260 and
            // seed 7 gives 20.
            options.nodeCount = 20 + static_cast<int>(seed % 7) * 40;
            const Skeleton tree = LorvaneModel::BuildRandomSkeleton(options);
            withHead += ReferenceHead(tree) != nullptr;
            ExpectSameAsNameByName(tree, tree.Label());
            // Stops at the first failing tree, so its messages are not buried under those of later
            // ones.
            if (HasFailure())
                break;
        }
        // The two bounds keep the random trees useful: both a found head and a missing one must
        // have been compared.
        EXPECT_GT(withHead, 100) << "the trees should mostly have a head";
        EXPECT_LT(withHead, 300) << "and sometimes none";
    }

    // A node with hundreds of children, a long chain, and a tree deeper than
    // the walk's stack with a sibling still to come at every level.
    TEST_F(CameraNodeSearch, WideAndDeepTrees)
    {
        Skeleton wide("wide");
        const int root = wide.Add("root", -1);
        const int hub = wide.Add("hub", root);
        // Most of the 600 children have no name, which the walk must get past. "QUIVER" at 450 is
        // of the parent kind, as 450 is a multiple of 3, and "Scull" at 590 is a leaf.
        for (int i = 0; i < 600; ++i)
            wide.Add(i == 450 ? "QUIVER" : (i == 590 ? "Scull" : nullptr), hub, i % 3 ? LorvaneModel::NodeKind::Leaf
                                                                                     : LorvaneModel::NodeKind::Parent);
        // Added after the hub, so the walk meets "Scull" before "NPC Head [Head]". A search that
        // stopped at the first head name would return the wrong node.
        const int late = wide.Add("late", root);
        wide.Add("NPC Head [Head]", late);
        // An empty child slot, which the walk must skip.
        wide.AddNullChild(hub);
        ExpectSameAsNameByName(wide, "wide");
        EXPECT_STREQ(Game::Node::Name(Lorvane::FindHeadNode(wide.Root())), "NPC Head [Head]");

        Skeleton deep("deep");
        int at = deep.Add("root", -1);
        // Each pass goes one level deeper, and every tenth level also gets a leaf. Both special
        // numbers are multiples of 10: "WEAPON" is a leaf 1501 levels below the root, and "HEAD"
        // is a link of the chain at level 1991.
        for (int i = 0; i < 2000; ++i)
        {
            if (i % 10 == 0)
                deep.Add(i == 1500 ? "WEAPON" : "leaf", at, LorvaneModel::NodeKind::Leaf);
            at = deep.Add(i == 1990 ? "HEAD" : nullptr, at);
        }
        ExpectSameAsNameByName(deep, "deep");
        EXPECT_STREQ(Game::Node::Name(Lorvane::FindHeadNode(deep.Root())), "HEAD");

        Skeleton nested("nested");
        at = nested.Add("root", -1);
        for (int i = 0; i < 300; ++i)
        {
            // The link down is added before its sibling, so at each of the 300 levels a sibling is
            // still waiting while the walk goes deeper.
            const int down = nested.Add(i == 250 ? "QUIVER" : nullptr, at);
            nested.Add(i == 200 ? "Scull" : (i == 120 ? "NPC Head" : "side"), at, i % 2 ? LorvaneModel::NodeKind::Leaf
                                                                                      : LorvaneModel::NodeKind::Parent);
            // Moves down only after both children hang on the same parent.
            at = down;
        }
        ExpectSameAsNameByName(nested, "nested");
        // "NPC Head" (second in the table) wins over "Scull", which comes first
        // in pre-order (the siblings come after the whole chain below them).
        EXPECT_STREQ(Game::Node::Name(Lorvane::FindHeadNode(nested.Root())), "NPC Head");
        // "QUIVER" is a link of the chain itself, 251 levels down, and is asked for alone here,
        // without any head name in the set.
        EXPECT_STREQ(Game::Node::Name(Lorvane::FindNodes(nested.Root(), Lorvane::NodeBit(Lorvane::kQuiver))[Lorvane::kQuiver]),
                     "QUIVER");
    }

    TEST_F(CameraNodeSearch, NothingAskedWalksNothing)
    {
        const Skeleton tree = LorvaneModel::BuildHumanThirdPerson();
        // The tree does have a head, so the empty result comes from the empty set and not from the
        // tree. The loop below starts at id 0 and so covers the head names too.
        const Lorvane::NodeSet found = Lorvane::FindNodes(tree.Root(), 0);
        EXPECT_EQ(found.found, 0u);
        for (std::size_t id = 0; id < Lorvane::kNodeNameCount; ++id)
            EXPECT_EQ(found[static_cast<Lorvane::NodeNameId>(id)], nullptr);
        EXPECT_EQ(found.head, nullptr);
    }
}
