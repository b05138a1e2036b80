// The model host itself: its trees in the game's node layout, the world update
// and its records, the entry points it assigns, and what each situation helper
// sets in the host objects.
#include "ModelHost.h"

#include "game/EntryPoints.h"
#include "game/GameLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace
{
    using namespace LorvaneModel;

    // The head names in the order the game's head search tries them (kept here
    // on their own, so a fault in the camera's copy cannot hide one in a tree).
    const char* const kHeadNames[] = {
        "NPC Head [Head]", "NPC Head", "Bip01 Head", "Boar_Reikling_Head", "Boar_Head", "Canine_Head",
        "ChaurusFlyerHead", "DragPriestNPC Head [Head]", "DwarvenSpiderHead_XYZ", "ElkScull",
        "FireAtronach_Head [Head]", "Goat_Head", "HEAD", "Head [Head]", "Horker_Head01", "HorseScull", "IW Head",
        "MainBody", "Mammoth Head", "Mcrab_Body", "NetchPelvis [Pelv]", "NPC M HeadNoodle01", "RabbitHead",
        "Sabrecat_Head [Head]", "Scull", "SlaughterfishHead", "Torso Main", "Wisp Head", "NPC UpperLid",
    };

    // A search over the node memory only (names, type query, children array),
    // as the game's own search reads it.
    void* WalkGameMemory(void* node, std::string_view name)
    {
        // Children arrays can hold null entries, so the recursion hands null in here. Treating it
        // as "not found" spares the loop below a check of its own.
        if (!node)
            return nullptr;
        // The whole text has to match: "NPC Head" does not hit a node named "NPC Head MagicNode
        // [Hmag]". Nodes without a name are passed over first, because comparing a string_view
        // with a null pointer is undefined.
        if (const char* text = Game::Node::Name(node); text && name == text)
            return node;
        // Only a node whose type pointer is one of the parent types has its children read. A name
        // held below any other node therefore stays out of reach, just as Skeleton::Find is
        // expected to behave in the random tree test.
        if (!NodeTypes::IsParent(Game::Node::Type(node)))
            return nullptr;
        void** children = Game::Node::Children(node);
        // The node is tested before its children and the children in array order, so this is a
        // pre-order walk. When a name occurs twice, the first one in that order is returned.
        for (unsigned i = 0; i < Game::Node::ChildCount(node); ++i)
            if (void* hit = WalkGameMemory(children[i], name))
                return hit;
        return nullptr;
    }

    // The result follows the order of kHeadNames, not the order of nodes in the tree, so it can be
    // compared directly with TreeCase::headNames. It relies on CountNamed, which also counts names
    // that Find cannot reach.
    std::vector<std::string> HeadNamesIn(const Skeleton& tree)
    {
        std::vector<std::string> found;
        for (const char* name : kHeadNames)
            if (tree.CountNamed(name) > 0)
                found.push_back(name);
        return found;
    }

    // ---- trees -------------------------------------------------------------------

    struct TreeCase
    {
        // Serves twice: it must equal the label the built Skeleton reports, and it becomes the
        // last part of the test's name. It must therefore be unique in the table and hold only
        // letters, digits and underscores.
        const char* label;
        Skeleton (*build)();
        // Both bounds are inclusive. They leave room for small changes to a tree while still
        // catching a missing or doubled branch.
        int minNodes, maxNodes;
        std::vector<std::string> headNames;   // head-table names present, in table order
        std::vector<const char*> required;     // names present exactly once
        std::vector<const char*> absent;
    };

    // This list and kEquipment must stay above kTrees. Objects in one source file are initialized
    // in the order of their definition, and the rows of kTrees copy from both vectors while the
    // table is being built.
    const std::vector<const char*> kBody = {"NPC Root [Root]", "NPC COM [COM ]", "NPC Pelvis [Pelv]",
                                            "NPC Spine [Spn0]", "NPC Neck [Neck]", "NPC L UpperArm [LUar]",
                                            "NPC R UpperArm [RUar]", "NPC L Hand [LHnd]", "NPC R Hand [RHnd]",
                                            "NPC L Finger42 [LF42]", "NPC R Calf [RClf]", "Camera3rd [Cam3]"};
    // Kept apart from kBody because the werewolf row uses it the other way round: there these
    // names must be absent.
    const std::vector<const char*> kEquipment = {"WeaponBack", "WeaponBow", "QUIVER"};

    // The first list is taken by value, so appending to it changes a copy and kBody stays as it is
    // for the following rows.
    std::vector<const char*> Join(std::vector<const char*> a, const std::vector<const char*>& b)
    {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }

    // Each row gives label, builder, node range, head names, required names and absent names. An
    // empty head list is a real expectation, not a skipped check: HumanFirstPerson and Headless
    // must contain no name from kHeadNames at all.
    const TreeCase kTrees[] = {
        {"HumanThirdPerson", &BuildHumanThirdPerson, 140, 170, {"NPC Head [Head]"}, Join(kBody, kEquipment), {}},
        {"HumanFirstPerson", &BuildHumanFirstPerson, 55, 65, {},
         {"NPC Root [Root]", "NPC L UpperArm [LUar]", "NPC R UpperArm [RUar]", "WEAPON"}, {"NPC Neck [Neck]"}},
        {"Werewolf", &BuildWerewolf, 130, 170, {"NPC Head"}, kBody, kEquipment},
        {"UpperLidCreature", &BuildUpperLidCreature, 140, 170, {"NPC UpperLid"}, Join(kBody, kEquipment), {}},
        {"Headless", &BuildHeadless, 140, 170, {}, Join(kBody, kEquipment), {}},
    };

    // GoogleTest finds this overload through the type's namespace and uses it when it prints the
    // parameter. Without it a failure would show the struct as raw bytes.
    void PrintTo(const TreeCase& c, std::ostream* os) { *os << c.label; }

    // Adds nothing to the base class; it names the suite and fixes the parameter type, so that
    // every TEST_P on it runs once per row of kTrees.
    class TreeTest : public ::testing::TestWithParam<TreeCase>
    {
    };

    TEST_P(TreeTest, HasItsSizeNamesAndHeadNames)
    {
        const TreeCase& c = GetParam();
        const Skeleton tree = c.build();
        EXPECT_EQ(tree.Label(), c.label);
        EXPECT_GE(tree.Count(), c.minNodes);
        EXPECT_LE(tree.Count(), c.maxNodes);
        // Compares whole lists, so an extra head name fails just as a missing one does.
        // UpperLidCreature, for example, must yield exactly {"NPC UpperLid"}; a stray "NPC Head"
        // would come first and break the match.
        EXPECT_EQ(HeadNamesIn(tree), c.headNames);
        for (const char* name : c.required)
            EXPECT_EQ(tree.CountNamed(name), 1) << name;
        for (const char* name : c.absent)
            EXPECT_EQ(tree.CountNamed(name), 0) << name;
    }

    TEST_P(TreeTest, NodeMemoryMatchesTheTree)
    {
        const Skeleton tree = GetParam().build();
        // One flag for each parent class, indexed as in NodeTypes::Parent(k). They are gathered
        // over the whole tree and judged after the loop.
        bool sawType[3] = {};
        bool unnamedParent = false;
        int leaves = 0;
        int nullEntries = 0;
        for (int i = 0; i < tree.Count(); ++i)
        {
            void* node = tree.Node(i);
            // An ASSERT, because everything after it reads the node's raw memory through the game
            // layout and makes sense only for a node of the model.
            ASSERT_TRUE(IsModelNode(node));
            const char* name = Game::Node::Name(node);
            ASSERT_EQ(name, tree.Name(i));   // the very text the tree holds
            const void* type = Game::Node::Type(node);
            if (tree.Kind(i) == NodeKind::Parent)
            {
                ASSERT_TRUE(NodeTypes::IsParent(type));
                for (int k = 0; k < 3; ++k)
                    sawType[k] = sawType[k] || type == NodeTypes::Parent(k);
                unnamedParent = unnamedParent || name == nullptr;
            }
            else
            {
                EXPECT_EQ(type, NodeTypes::Leaf());
                ++leaves;
            }
            // A negative parent index marks the root, whose parent pointer in memory must be null.
            // For every other node the index and the pointer have to lead to the same parent.
            EXPECT_EQ(ModelParent(node), tree.Parent(i) < 0 ? nullptr : tree.Node(tree.Parent(i)));
            EXPECT_EQ(Game::Node::LocalScale(node), 1.0f);
            // This part runs for leaves too, so their child count is read as well. Every child
            // that is not null must point back to the node that lists it, which ties the downward
            // and upward links together.
            void** children = Game::Node::Children(node);
            for (unsigned k = 0; k < Game::Node::ChildCount(node); ++k)
            {
                if (!children[k])
                    ++nullEntries;
                else
                    EXPECT_EQ(ModelParent(children[k]), node);
            }
        }
        // The root is of the second parent class, bones of the first, the
        // unnamed holders of the third.
        EXPECT_EQ(Game::Node::Type(tree.Root()), NodeTypes::Parent(1));
        EXPECT_TRUE(sawType[0]);
        // An equality, so it works both ways: a tree with an unnamed parent must show the third
        // class, and a tree without one must not show it anywhere.
        EXPECT_EQ(sawType[2], unnamedParent);
        // The null entries found in the raw arrays must add up to the number the tree reports, so
        // none is lost or added when the node memory is laid out.
        EXPECT_EQ(nullEntries, tree.NullChildCount());
        // The first-person tree is excused only from having leaves and null entries. The checks
        // above still hold for it, including the match of the null count.
        if (tree.Label() != "HumanFirstPerson")
        {
            EXPECT_GT(leaves, 0);
            EXPECT_GT(nullEntries, 0);
        }
    }

    // The generator turns the label into the test name, giving names such as
    // Model/TreeTest.NodeMemoryMatchesTheTree/Werewolf in place of a bare index.
    INSTANTIATE_TEST_SUITE_P(Model, TreeTest, ::testing::ValuesIn(kTrees),
                             [](const auto& info) { return std::string(info.param.label); });

    TEST(ModelTrees, DecoysPrecedeTheWerewolfHeadInSearchOrder)
    {
        // A search that compared prefixes would stop at the magic node for
        // "NPC Head"; the real head comes after it in pre-order.
        const Skeleton wolf = BuildWerewolf();
        const int decoy = wolf.FindIndex("NPC Head MagicNode [Hmag]");
        const int head = wolf.FindIndex("NPC Head");
        // Both names must be found before the order is compared. A negative index for a missing
        // decoy would be below the head's index and pass the comparison without proving anything.
        ASSERT_GE(decoy, 0);
        ASSERT_GE(head, 0);
        EXPECT_LT(decoy, head);
        EXPECT_NE(wolf.Find("NPC Neck [Neck]"), wolf.Find("NPC Head"));
        EXPECT_EQ(ModelParent(wolf.Find("NPC Head")), wolf.Find("NPC Neck [Neck]"));
    }

    TEST(ModelTrees, RandomTreesAreSeededAndAgreeWithTheirNodeMemory)
    {
        // The options object is shared by all seeds and only its seed changes, so the 40 trees
        // differ through the seed alone.
        RandomSkeletonOptions options;
        // Drawing names from the head table makes the trees contain the very names looked up
        // below, including repeated ones.
        options.namePool.assign(std::begin(kHeadNames), std::end(kHeadNames));
        options.poolShare = 0.1;
        options.opaqueLeafShare = 0.15;
        // Summed over all seeds, because a single random tree need not contain a hidden name.
        int hiddenBehindLeaves = 0;
        for (std::uint32_t seed = 1; seed <= 40; ++seed)
        {
            options.seed = seed;
            const Skeleton a = BuildRandomSkeleton(options);
            // Built a second time from identical options. If parents or node kinds depended on
            // anything but the options, the two trees would drift apart and a failing seed could
            // not be reproduced.
            const Skeleton b = BuildRandomSkeleton(options);
            ASSERT_EQ(a.Count(), options.nodeCount);
            for (int i = 0; i < a.Count(); ++i)
            {
                ASSERT_EQ(a.Parent(i), b.Parent(i)) << seed;
                ASSERT_EQ(a.Kind(i), b.Kind(i)) << seed;
            }
            for (const char* name : kHeadNames)
            {
                void* found = a.Find(name);
                // Compares node pointers, not names. With a name present twice both searches must
                // stop at the same node, and where Find gives null the walk through memory must
                // give null too.
                EXPECT_EQ(WalkGameMemory(a.Root(), name), found) << "seed " << seed << " " << name;
                // The name exists in the tree but Find did not return it, so it sits where the
                // search does not descend.
                if (!found && a.CountNamed(name) > 0)
                    ++hiddenBehindLeaves;
            }
        }
        // The option must really produce names the search may not see.
        EXPECT_GT(hiddenBehindLeaves, 0);
    }

    // ---- the world update ---------------------------------------------------------

    constexpr float kPi = 3.14159265358979f;

    // Overwrites the node's local rotation with a row-major 3x3 matrix about z; it does not add to
    // a turn already there. At 90 degrees c is 0 and s is 1, so (x, y, z) becomes (-y, x, z).
    void RotateZ(void* node, float radians)
    {
        float* m = Game::Node::LocalRotation(node);
        const float c = std::cos(radians), s = std::sin(radians);
        const float r[9] = {c, -s, 0, s, c, 0, 0, 0, 1};
        std::memcpy(m, r, sizeof r);
    }

    // Calls the update through its entry point, as a caller in the game's place would, so a Host
    // must be alive. The record lives on this stack frame and is valid only during the call. The
    // default flags of 1 make a record the host accepts; 0 makes one it counts as bad.
    void CallUpdateNode(void* node, float time, std::uint32_t flags = 1)
    {
        Game::NodeUpdateRecord record{time, flags};
        reinterpret_cast<Game::UpdateNodeFnType>(EntryPoints::UpdateNodeFn.address())(node, &record);
    }

    TEST(ModelWorldUpdate, PropagatesRotationTranslationAndScaleDownTheTree)
    {
        Host host;
        void* root = host.ThirdPersonRoot();
        Game::Node::LocalTranslation(root)[0] = 100.0f;
        Game::Node::LocalScale(root) = 1.5f;
        RotateZ(root, kPi / 2);
        RotateZ(host.ThirdPersonNode("NPC Spine [Spn0]"), kPi / 2);

        // The edits above change local values only. The world values read below are the result of
        // this one call on the root.
        CallUpdateNode(root, host.NodeUpdateTime());

        // Thigh: COM (0,0,68), pelvis (0,0,0), thigh (-10,0,-4); turned by 90
        // degrees (x,y,z) -> (-y,x,z) and scaled by 1.5 around the root.
        const float* thigh = Game::Node::WorldTranslation(host.ThirdPersonNode("NPC L Thigh [LThg]"));
        // The offsets from the root add up to (-10, 0, 64). The quarter turn makes that (0, -10,
        // 64), the scale makes it (0, -15, 96), and the root's own x of 100 gives (100, -15, 96).
        // The turned spine plays no part, since the thigh hangs from the pelvis.
        EXPECT_NEAR(thigh[0], 100.0f, 1e-3);
        EXPECT_NEAR(thigh[1], -15.0f, 1e-3);
        EXPECT_NEAR(thigh[2], 96.0f, 1e-3);
        // Scales multiply down the tree. Every local scale between root and thigh is still 1, so
        // the root's 1.5 arrives unchanged.
        EXPECT_FLOAT_EQ(Game::Node::WorldScale(host.ThirdPersonNode("NPC L Thigh [LThg]")), 1.5f);

        // Below the turned spine the world rotation is turned twice: 180 degrees.
        const float* neck = Game::Node::WorldRotation(host.ThirdPersonNode("NPC Neck [Neck]"));
        // Two quarter turns about z, one from the root and one from the spine, make a half turn: x
        // and y change sign and z stays.
        const float halfTurn[9] = {-1, 0, 0, 0, -1, 0, 0, 0, 1};
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(neck[i], halfTurn[i], 1e-5) << i;
        // The neck's offset (0,1,20) from Spine2 is turned 180 degrees: y -1 * 1.5.
        const float* spine2 = Game::Node::WorldTranslation(host.ThirdPersonNode("NPC Spine2 [Spn2]"));
        const float* neckAt = Game::Node::WorldTranslation(host.ThirdPersonNode("NPC Neck [Neck]"));
        // Taking the difference of two world positions removes everything above Spine2, so only
        // the neck's own offset remains: (0, 1, 20) turned to (0, -1, 20) and scaled to (0, -1.5,
        // 30).
        EXPECT_NEAR(neckAt[0] - spine2[0], 0.0f, 1e-3);
        EXPECT_NEAR(neckAt[1] - spine2[1], -1.5f, 1e-3);
        EXPECT_NEAR(neckAt[2] - spine2[2], 30.0f, 1e-3);
    }

    TEST(ModelWorldUpdate, RecordsHiddenNodesPerThirdPersonRootCall)
    {
        Host host;
        void* head = host.ThirdPersonNode("NPC Head [Head]");
        void* back = host.ThirdPersonNode("WeaponBack");
        void* quiver = host.ThirdPersonNode("QUIVER");

        // Gives the log an earlier entry to keep apart from the next one; it is read back further
        // down with an index of 1 from the end.
        CallUpdateNode(host.ThirdPersonRoot(), host.NodeUpdateTime());   // nothing hidden
        Game::Node::LocalScale(head) = 0.001f;
        Game::Node::LocalScale(back) = 0.002f;      // at the bound: counts as hidden
        Game::Node::LocalScale(quiver) = 0.0021f;   // just above: drawn
        CallUpdateNode(host.ThirdPersonRoot(), host.NodeUpdateTime());
        CallUpdateNode(host.FirstPersonRoot(), host.NodeUpdateTime());
        // The camera node has its own counter, so this call raises the total without adding a
        // third-person record. It is also the last call, which is why lastFlags ends as 0.
        CallUpdateNode(host.CameraNode(), host.NodeUpdateTime(), 0);      // a bad record

        const NodeUpdateLog& log = host.Nodes();
        EXPECT_EQ(log.calls, 4u);
        EXPECT_EQ(log.thirdPersonRootCalls, 2u);
        EXPECT_EQ(log.firstPersonRootCalls, 1u);
        EXPECT_EQ(log.cameraNodeCalls, 1u);
        EXPECT_EQ(log.badRecords, 1u);
        EXPECT_EQ(log.lastFlags, 0u);

        const ThirdPersonUpdate* last = log.LastThirdPerson();
        ASSERT_NE(last, nullptr);
        // Updates are numbered from 1, so the second one carries 2.
        EXPECT_EQ(last->call, 2u);
        // Only the head and WeaponBack count. The head's children end with the same tiny world
        // scale, yet they are not added, so the count must not be taken from world scales.
        EXPECT_EQ(last->hiddenCount, 2);
        EXPECT_TRUE(last->Saw("NPC Head [Head]"));
        EXPECT_TRUE(last->Saw("WeaponBack"));
        EXPECT_FALSE(last->Saw("QUIVER"));
        EXPECT_FLOAT_EQ(Game::Node::WorldScale(head), 0.001f);
        // The hidden head's children inherit its scale.
        EXPECT_FLOAT_EQ(Game::Node::WorldScale(host.ThirdPersonNode("NPCEyeBone")), 0.001f);

        // The index counts back from the newest record: 0 is the last update, 1 the one before it.
        // Two were recorded, so 2 is already past the end and gives null.
        const ThirdPersonUpdate* first = log.ThirdPersonFromEnd(1);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->hiddenCount, 0);
        EXPECT_EQ(log.ThirdPersonFromEnd(2), nullptr);

        // Clears the ring together with the counters. Asking for the last update afterwards gives
        // null and not a stale record.
        host.ResetRecords();
        EXPECT_EQ(host.Nodes().calls, 0u);
        EXPECT_EQ(host.Nodes().LastThirdPerson(), nullptr);
    }

    TEST(ModelWorldUpdate, RingKeepsTheLastUpdatesInOrder)
    {
        Host host;
        // Three updates more than the ring holds, so it has to wrap and drop the oldest three.
        for (int i = 0; i < NodeUpdateLog::kKeep + 3; ++i)
            CallUpdateNode(host.ThirdPersonRoot(), host.NodeUpdateTime());
        for (int k = 0; k < NodeUpdateLog::kKeep; ++k)
        {
            const ThirdPersonUpdate* u = host.Nodes().ThirdPersonFromEnd(k);
            ASSERT_NE(u, nullptr);
            // The newest record (k = 0) carries kKeep + 3 and the oldest still held (k = kKeep -
            // 1) carries 4. Updates 1 to 3 have been overwritten.
            EXPECT_EQ(u->call, static_cast<std::uint32_t>(NodeUpdateLog::kKeep + 3 - k));
        }
        // The index is limited by the ring's size, not by the number of calls made: a record that
        // was overwritten reads as null.
        EXPECT_EQ(host.Nodes().ThirdPersonFromEnd(NodeUpdateLog::kKeep), nullptr);
    }

    // ---- entry points and game functions ---------------------------------------------

    TEST(ModelEntries, EveryEntryIsAssignedWhileTheHostLivesAndClearedAfter)
    {
        {
            // Lives in an inner block so that its destructor has run before the checks that follow
            // the block.
            Host host;
            EXPECT_EQ(Host::Current(), &host);
            std::vector<std::uintptr_t> seen;
            for (GameEntryPoint* entry : EntryPoints::All())
            {
                ASSERT_TRUE(entry->IsResolved()) << entry->Name();
                ASSERT_NE(entry->address(), 0u) << entry->Name();
                seen.push_back(entry->address());
            }
            // adjacent_find compares neighbours only, so the addresses must be sorted for two
            // equal ones to meet.
            std::sort(seen.begin(), seen.end());
            EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end()) << "two entries share an address";

            // The Var entries hold the address of a game variable, so one dereference gives its
            // value: a pointer here, a float for the field of view and the update time.
            // NodeTypeId2 is different: its address itself is the type, and it is compared without
            // a dereference.
            EXPECT_EQ(*EntryPoints::PlayerVar.as<void*>(), host.Player());
            EXPECT_EQ(*EntryPoints::CameraVar.as<void*>(), host.Camera());
            EXPECT_EQ(*EntryPoints::ControlsObjectVar.as<void*>(), host.Controls());
            EXPECT_EQ(*EntryPoints::StatusObjectVar.as<void*>(), host.Status());
            EXPECT_EQ(*EntryPoints::MenuManagerVar.as<void*>(), host.MenuManager());
            EXPECT_EQ(*EntryPoints::DefaultFOVVar.as<float>(), Defaults::kDefaultFOV);
            EXPECT_EQ(*EntryPoints::NodeUpdateTimeVar.as<float>(), Defaults::kNodeUpdateTime);
            EXPECT_EQ(EntryPoints::NodeTypeId2.as<const void>(), NodeTypes::Parent(1));
            EXPECT_EQ(EntryPoints::UpdateNodeFn.address(), reinterpret_cast<std::uintptr_t>(&Host::UpdateNode));

            // Taking an object away sets the game variable to null and leaves its entry usable, so
            // a caller can still read the variable and has to test what it finds.
            host.SetPlayerPresent(false);
            host.SetMenuManagerPresent(false);
            EXPECT_EQ(*EntryPoints::PlayerVar.as<void*>(), nullptr);
            EXPECT_EQ(*EntryPoints::MenuManagerVar.as<void*>(), nullptr);
        }
        EXPECT_EQ(Host::Current(), nullptr);
        // A destroyed host must leave no entry resolved; otherwise a later call would jump into
        // functions whose host is gone.
        for (GameEntryPoint* entry : EntryPoints::All())
            EXPECT_FALSE(entry->IsResolved()) << entry->Name();
    }

    TEST(ModelEntries, VirtualSlotsAnswerFromTheHost)
    {
        Host host;
        void* player = *EntryPoints::PlayerVar.as<void*>();
        EXPECT_EQ(Game::Player::ThirdPersonRoot(player), host.HumanThirdPerson().Root());
        EXPECT_EQ(Game::Player::FirstPersonRoot(player), host.FirstPersonTree().Root());
        // The first argument stands for the third-person root, the second for the first-person
        // root. Only the third-person query turns null here.
        host.SetRootsPresent(false, true);
        EXPECT_EQ(Game::Player::ThirdPersonRoot(player), nullptr);
        EXPECT_FALSE(Game::Player::IsDead(player));
        host.SetDead(true);
        EXPECT_TRUE(Game::Player::IsDead(player));
        // The first-person query is counted here as well: two third-person calls and one
        // first-person call make 3, while getRootFirstPerson counts only the last kind.
        EXPECT_EQ(host.Calls().getRoot, 3u);
        EXPECT_EQ(host.Calls().getRootFirstPerson, 1u);
        EXPECT_EQ(host.Calls().isDead, 2u);
        EXPECT_EQ(host.Calls().isDeadAskedFalse, 0u);

        // The function is fetched from the effect object's own virtual table, so both the slot's
        // position and the routine behind it are put to the test.
        auto slot59 = reinterpret_cast<Game::Effect::AttachFn>(
            Game::VirtualSlot(host.EffectObject(), Game::Effect::kAttachSlot));
        // Set before the call because the host notes the byte as it stands when the routine runs;
        // the record below must show this 1.
        Game::Player::ByteBDB(player) = 1;
        EXPECT_EQ(slot59(host.EffectObject()), 1u);
        EXPECT_EQ(host.Calls().shaderReferenceEffect2.count, 1u);
        EXPECT_EQ(host.Calls().shaderReferenceEffect2.byteBDBAtLastCall, 1);
        EXPECT_EQ(host.Calls().shaderReferenceEffect2.lastEffect, host.EffectObject());

        auto update = reinterpret_cast<StateUpdateFnType>(
            Game::VirtualSlot(host.CurrentState(), Game::kCameraStateUpdateSlot));
        // Only its address matters. The host keeps the second argument of the state update, and
        // the test checks that this very pointer came through.
        int stackLocal = 0;
        update(host.CurrentState(), &stackLocal, nullptr, nullptr);
        EXPECT_EQ(host.Calls().stateUpdate, 1u);
        // A new host starts in the state with id 0, so the current state and CameraState(0) are
        // the same object.
        EXPECT_EQ(host.Calls().lastStateUpdated, host.CameraState(0));
        EXPECT_EQ(host.Calls().lastStateUpdateStack, &stackLocal);
    }

    TEST(ModelEntries, EffectRoutinesSeeTheByteBDBOfTheirCall)
    {
        Host host;
        using Fn = Game::Effect::AttachFn;
        auto model1 = reinterpret_cast<Fn>(EntryPoints::ModelReferenceEffect1Fn.address());
        auto shader1 = reinterpret_cast<Fn>(EntryPoints::ShaderReferenceEffect1Fn.address());
        // A value unlike the 1 that a new host returns, so the checks below show that the routines
        // pass on the configured result.
        host.SetEffectResult(0x55);
        // The byte changes between the two calls. Each routine keeps its own record, so the first
        // still shows 0x81 after the second has seen 0x80; a shared record would show 0x80 for
        // both.
        Game::Player::ByteBDB(host.Player()) = 0x81;
        EXPECT_EQ(model1(host.EffectObject()), 0x55u);
        Game::Player::ByteBDB(host.Player()) = 0x80;
        EXPECT_EQ(shader1(host.EffectObject()), 0x55u);
        EXPECT_EQ(host.Calls().modelReferenceEffect1.byteBDBAtLastCall, 0x81);
        EXPECT_EQ(host.Calls().shaderReferenceEffect1.byteBDBAtLastCall, 0x80);
        EXPECT_EQ(host.Calls().modelReferenceEffect2.count, 0u);
    }

    TEST(ModelEntries, MenusAnswerByNameThroughTheNameHandle)
    {
        Host host;
        auto makeName = reinterpret_cast<Game::MakeNameFnType>(EntryPoints::MakeNameFn.address());
        auto isOpen = reinterpret_cast<Game::IsMenuOpenFnType>(EntryPoints::IsMenuOpenFn.address());
        // Makes a fresh name handle for each question and keeps it alive until isOpen has
        // answered. makeName must return the handle it was given. The manager is a parameter so
        // that a wrong one can be passed as well.
        auto ask = [&](const char* text, void* manager) {
            Game::NameHandle handle;
            EXPECT_EQ(makeName(&handle, text), &handle);
            return isOpen(manager, &handle);
        };
        host.OpenMap();
        EXPECT_TRUE(ask("MapMenu", host.MenuManager()));
        EXPECT_FALSE(ask("Dialogue Menu", host.MenuManager()));
        EXPECT_FALSE(ask("mapmenu", host.MenuManager()));   // names are exact
        host.OpenDialogue();
        // Both menus are open at this point. Closing one by name must leave the other open, which
        // the next two checks confirm.
        host.CloseMenu("MapMenu");
        EXPECT_FALSE(ask("MapMenu", host.MenuManager()));
        EXPECT_TRUE(ask("Dialogue Menu", host.MenuManager()));
        EXPECT_EQ(host.Calls().isMenuOpenFaults, 0u);
        // The dialogue menu is still open, so the answer is false only because the wrong object
        // was passed. The host records a fault and does not abort.
        EXPECT_FALSE(ask("Dialogue Menu", host.Player()));  // not the menu manager
        EXPECT_EQ(host.Calls().isMenuOpenFaults, 1u);
        // One name is made for each of the six questions above; the answer does not affect the
        // count.
        EXPECT_EQ(host.Calls().makeName, 6u);
    }

    TEST(ModelEntries, LockCountsAndCatchesUnbalancedUse)
    {
        Host host;
        auto acquire = reinterpret_cast<Game::LockFnType>(EntryPoints::AcquireLockFn.address());
        auto release = reinterpret_cast<Game::LockFnType>(EntryPoints::ReleaseLockFn.address());
        void* lock = Game::Player::Lock(host.Player());
        acquire(lock);
        EXPECT_FALSE(host.LockBalanced());
        release(lock);
        EXPECT_TRUE(host.LockBalanced());
        // The maximum depth is kept after the lock is released. It stays at 1 here, since the lock
        // was never taken twice at once.
        EXPECT_EQ(host.Calls().lockMaxDepth, 1);

        release(lock);                 // without an acquire
        EXPECT_FALSE(host.LockBalanced());
        // Clears the imbalance left by the extra release, so the faults and the depth below come
        // from the next two calls alone.
        host.ResetRecords();
        acquire(host.Player());        // not the lock at +0x80
        release(host.Player());
        // Each call with a wrong address counts as one fault, the acquire as well as the release.
        EXPECT_EQ(host.Calls().lockFaults, 2u);
        EXPECT_EQ(host.Calls().lockDepth, 0);
    }

    TEST(ModelEntries, GameRoutinesRecordTheirArguments)
    {
        Host host;
        auto classify = reinterpret_cast<Game::ClassifyObjectFnType>(EntryPoints::ClassifyObjectFn.address());
        auto refresh = reinterpret_cast<Game::SlotRefreshFnType>(EntryPoints::SlotRefreshFn.address());
        host.DrawBow();
        EXPECT_EQ(classify(nullptr, nullptr, host.Player(), nullptr), Defaults::kClassBow);
        EXPECT_EQ(host.Calls().classifyBadArgs, 0u);
        // Differs from the call before only in its first argument, which must be null; that alone
        // makes the host count bad arguments.
        classify(host.Player(), nullptr, host.Player(), nullptr);
        EXPECT_EQ(host.Calls().classifyBadArgs, 1u);

        void** slots = Game::Player::SlotArray(host.Player());
        // The host tells the slots apart by the pointer it receives. Two refreshes of slots[2]
        // raise that counter to 2, and a pointer that is not in the array is counted under
        // slotRefreshOther.
        refresh(slots[2]);
        refresh(slots[2]);
        refresh(host.Player());
        EXPECT_EQ(host.Calls().slotRefresh[2], 2u);
        EXPECT_EQ(host.Calls().slotRefresh[0], 0u);
        EXPECT_EQ(host.Calls().slotRefreshOther, 1u);

        int a = 0;
        // The first arguments are stored in call order, so index 0 must hold the first-person root
        // and index 1 the third-person root. Swapping these two calls would swap the records.
        Host::BothRootsTarget(host.FirstPersonRoot(), &a, 1, 0);
        Host::BothRootsTarget(host.ThirdPersonRoot(), &a, 1, 0);
        EXPECT_EQ(host.Calls().bothRootsTarget, 2u);
        EXPECT_EQ(host.Calls().bothRootsFirstArgs[0], host.FirstPersonRoot());
        EXPECT_EQ(host.Calls().bothRootsFirstArgs[1], host.ThirdPersonRoot());
        EXPECT_EQ(host.Calls().bothRootsA, &a);
        EXPECT_EQ(host.Calls().bothRootsB, 1);
    }

    TEST(ModelEntriesDeathTest, MisuseAbortsWithAMessage)
    {
        // Must come before the first EXPECT_DEATH. In this style GoogleTest starts the test
        // program anew for each death check, so the aborting code runs in a process of its own and
        // this one goes on.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // Slot 5 is one the model player does not answer. The text is matched against the child's
        // error output, so the abort has to name both the slot and the object.
        EXPECT_DEATH(
            {
                Host host;
                using Slot = void(GAME_CALL*)(void*);
                reinterpret_cast<Slot>(Game::VirtualSlot(host.Player(), 5))(host.Player());
            },
            "unexpected virtual call of slot 5 on the model player");
        // The entry points and Host::Current() are shared by the whole process, so two living
        // hosts would overwrite each other. The second constructor must abort while the first host
        // is alive.
        EXPECT_DEATH(
            {
                Host first;
                Host second;
            },
            "a second model host");
    }

    // ---- situations ---------------------------------------------------------------------

    // What a situation leaves in the host; -1 (or null) means "not checked".
    struct Expect
    {
        // Every real value in these fields is zero or more, which leaves -1 free to mean "not
        // checked". The comparisons convert to unsigned only after that test.
        int cameraId = -1;
        int sitSleep = -1;
        int movement = -1;         // W1 bits 6-9 as a value 0..15
        int weaponOut = -1;
        int flag14 = -1;
        int status4C = -1;
        int status4D = -1;
        // The complete flag word, not a set of bits to look for.
        int controls = -1;
        int thirdPersonByte28 = -1;
        int riding = -1;           // mount set with its byte +0x15 bit 1
        int dead = -1;
        // The answer of the game's function, not the host's stored byte. The two run opposite:
        // after SitInScriptedScene the byte is 1 and the answer is false.
        int gameBool = -1;
        const char* race = nullptr;
        const char* tree = nullptr;
    };

    struct SituationCase
    {
        const char* name;
        // Runs on a new host and may chain several helpers. The steps before the last one set up a
        // state that the last must change or leave alone.
        std::function<void(Host&)> apply;
        Expect expect;
    };

    // Goes through the entry point, so it needs a living Host.
    bool GameBoolAnswer()
    {
        return reinterpret_cast<Game::GameBoolFnType>(EntryPoints::GameBoolFn.address())();
    }

    // Lets a row set just the fields it cares about by name. Everything else keeps its "not
    // checked" value, so a new field in Expect does not touch the existing rows.
    Expect With(std::function<void(Expect&)> fill)
    {
        Expect e;
        fill(e);
        return e;
    }

    const SituationCase kSituations[] = {
        {"Reset", [](Host&) {}, With([](Expect& e) {
             // No helper is applied in this row, so it pins down the state a new host starts in.
             // The other rows are read against it, above all the control flags of 0x63.
             e.cameraId = 0; e.sitSleep = 0; e.movement = 0; e.weaponOut = 0; e.flag14 = 0; e.status4C = 0;
             e.status4D = 0; e.controls = 0x63; e.thirdPersonByte28 = 1; e.riding = 0; e.dead = 0;
             e.gameBool = 1; e.race = "NordRace"; e.tree = "HumanThirdPerson"; })},
        {"Walk", [](Host& h) { h.Sprint(); h.Walk(); }, With([](Expect& e) { e.movement = 1; })},
        {"Run", [](Host& h) { h.Run(); }, With([](Expect& e) { e.movement = 2; })},
        {"Sprint", [](Host& h) { h.Sprint(); }, With([](Expect& e) { e.movement = 4; })},
        {"Sneak", [](Host& h) { h.Run(); h.Sneak(); }, With([](Expect& e) { e.movement = 8; })},
        {"SneakSprint", [](Host& h) { h.SneakSprint(); }, With([](Expect& e) { e.movement = 12; })},
        {"DrawWeapon", [](Host& h) { h.DrawWeapon(); }, With([](Expect& e) { e.weaponOut = 1; })},
        {"SheatheWeapon", [](Host& h) { h.DrawWeapon(); h.SheatheWeapon(); }, With([](Expect& e) { e.weaponOut = 0; })},
        {"ThirdPerson", [](Host& h) { h.ThirdPerson(); }, With([](Expect& e) { e.cameraId = 9; e.thirdPersonByte28 = 1; })},
        {"SitOnChair", [](Host& h) { h.SetControls(0); h.SitOnChair(); }, With([](Expect& e) {
             // The flags are cleared first. Starting from 0x63 the two low bits would be set
             // already, and 0x3 could not show that sitting down sets them.
             e.cameraId = 0; e.sitSleep = 3; e.controls = 0x3; e.status4C = 0; })},
        {"EnterFurniture", [](Host& h) { h.EnterFurniture(); }, With([](Expect& e) { e.cameraId = 5; e.sitSleep = 2; })},
        {"StandUpFromFurniture", [](Host& h) { h.StandUpFromFurniture(); }, With([](Expect& e) { e.cameraId = 5; e.sitSleep = 4; })},
        {"Craft", [](Host& h) { h.Craft(); }, With([](Expect& e) { e.cameraId = 9; e.sitSleep = 3; e.thirdPersonByte28 = 0; })},
        {"StopCrafting", [](Host& h) { h.Craft(); h.StopCrafting(); }, With([](Expect& e) { e.sitSleep = 0; e.thirdPersonByte28 = 1; })},
        {"Sleep", [](Host& h) { h.Sleep(); }, With([](Expect& e) { e.cameraId = 0; e.sitSleep = 7; })},
        {"Wake", [](Host& h) { h.Sleep(); h.SetControls(0); h.Wake(); }, With([](Expect& e) { e.sitSleep = 0; e.controls = 0x2; })},
        {"SitInScriptedScene", [](Host& h) { h.SitInScriptedScene(); }, With([](Expect& e) {
             // Starts from the default 0x63 and must end at exactly 0x2, so bits 0, 5 and 6 have
             // been taken away.
             e.cameraId = 0; e.sitSleep = 3; e.status4C = 1; e.controls = 0x2; e.gameBool = 0; })},
        {"MountHorse", [](Host& h) { h.MountHorse(); }, With([](Expect& e) { e.cameraId = 10; e.sitSleep = 2; e.riding = 1; })},
        {"RideHorse", [](Host& h) { h.RideHorse(); }, With([](Expect& e) { e.cameraId = 10; e.sitSleep = 3; e.riding = 1; e.weaponOut = 0; })},
        {"DrawOnHorseback", [](Host& h) { h.DrawOnHorseback(); }, With([](Expect& e) {
             e.cameraId = 10; e.sitSleep = 3; e.riding = 1; e.weaponOut = 1; })},
        {"DismountHorse", [](Host& h) { h.RideHorse(); h.DismountHorse(); }, With([](Expect& e) { e.cameraId = 10; e.sitSleep = 4; })},
        {"MountDragon", [](Host& h) { h.MountDragon(); }, With([](Expect& e) { e.cameraId = 8; e.sitSleep = 2; e.riding = 1; })},
        {"FlyDragon", [](Host& h) { h.FlyDragon(); }, With([](Expect& e) { e.cameraId = 12; e.sitSleep = 3; e.riding = 1; })},
        {"DismountDragon", [](Host& h) { h.FlyDragon(); h.DismountDragon(); }, With([](Expect& e) { e.cameraId = 12; e.sitSleep = 4; })},
        {"KillMove", [](Host& h) { h.KillMove(); }, With([](Expect& e) { e.cameraId = 2; e.flag14 = 1; })},
        {"PairedKillMove", [](Host& h) { h.PairedKillMove(); }, With([](Expect& e) { e.cameraId = 6; e.status4D = 1; e.flag14 = 1; })},
        {"Ragdoll", [](Host& h) { h.Ragdoll(); }, With([](Expect& e) { e.cameraId = 11; e.dead = 0; })},
        {"Die", [](Host& h) { h.Die(); }, With([](Expect& e) { e.cameraId = 11; e.dead = 1; })},
        {"BeginTransformation", [](Host& h) { h.SetActorFlag(Game::Player::kFlagBit14, true); h.BeginTransformation(); },
         With([](Expect& e) { e.cameraId = 6; e.status4D = 1; e.flag14 = 0; })},
        {"BecomeWerewolf", [](Host& h) { h.BecomeWerewolf(); }, With([](Expect& e) {
             // The only row that expects a tree other than the human one; race and skeleton have
             // to change together.
             e.cameraId = 9; e.status4D = 1; e.flag14 = 0; e.race = "WerewolfBeastRace"; e.tree = "Werewolf"; })},
        {"BecomeVampireLord", [](Host& h) { h.BecomeWerewolf(); h.BecomeVampireLord(); }, With([](Expect& e) {
             // Becoming a werewolf first puts the other tree in place. Without that step the human
             // tree would just be the default and would prove nothing.
             e.cameraId = 9; e.status4D = 1; e.race = "DLC1VampireBeastRace"; e.tree = "HumanThirdPerson"; })},
        {"BecomeLich", [](Host& h) { h.BecomeLich(); }, With([](Expect& e) {
             e.cameraId = 9; e.status4D = 1; e.race = "NecroLichRace"; })},
        {"BecomeHuman", [](Host& h) { h.BecomeWerewolf(); h.BecomeHuman(); }, With([](Expect& e) {
             e.status4D = 0; e.race = "NordRace"; e.tree = "HumanThirdPerson"; })},
        {"ScriptedScene", [](Host& h) { h.ThirdPerson(); h.ScriptedScene(); }, With([](Expect& e) {
             // The third-person state is chosen beforehand to show that the scene leaves the
             // camera alone. From the controls it takes bit 0 only: 0x63 becomes 0x62.
             e.cameraId = 9; e.status4C = 1; e.controls = 0x62; })},
        {"EndScriptedScene", [](Host& h) { h.ScriptedScene(); h.EndScriptedScene(); }, With([](Expect& e) {
             // The scene's change is undone exactly: bit 0 returns and the flags are 0x63 again.
             e.status4C = 0; e.controls = 0x63; })},
        {"Cannibal", [](Host& h) { h.Cannibal(); }, With([](Expect& e) { e.cameraId = 6; })},
    };

    void PrintTo(const SituationCase& c, std::ostream* os) { *os << c.name; }

    class SituationTest : public ::testing::TestWithParam<SituationCase>
    {
    };

    TEST_P(SituationTest, SetsTheHostBitsItDocuments)
    {
        // Where the default already holds what a helper must set, the case
        // first moves the host away from it.
        Host host;
        // Everything below only reads. Each expectation is checked on its own, so one failing
        // field does not hide the others, except where an ASSERT guards a pointer.
        GetParam().apply(host);
        const Expect& e = GetParam().expect;
        // The objects are reached through the entry points and not through the host's accessors,
        // so the test sees what a user of the game's variables would see.
        void* player = *EntryPoints::PlayerVar.as<void*>();
        void* camera = *EntryPoints::CameraVar.as<void*>();
        void* controls = *EntryPoints::ControlsObjectVar.as<void*>();
        void* status = *EntryPoints::StatusObjectVar.as<void*>();
        const std::uint32_t w1 = Game::Player::ActorState1(player);

        if (e.cameraId >= 0)
        {
            EXPECT_EQ(Game::CameraState::Id(Game::Camera::CurrentState(camera)), static_cast<std::uint32_t>(e.cameraId));
        }
        if (e.sitSleep >= 0)
        {
            EXPECT_EQ((w1 & Game::Player::kSitSleepMask) >> Game::Player::kSitSleepShift, static_cast<std::uint32_t>(e.sitSleep));
        }
        if (e.movement >= 0)
        {
            // Example: with bits 8 and 9 set the word holds 0x300, and 0x300 >> 6 is 12, the value
            // the SneakSprint row expects. The Sneak row runs first and expects 8, so the running
            // bit must be gone; otherwise it would read 10.
            EXPECT_EQ((w1 >> 6) & 0xF, static_cast<std::uint32_t>(e.movement));
        }
        if (e.weaponOut >= 0)
        {
            // The weapon field is an ordered value: everything from kWeaponOut upwards counts as
            // drawn. Both sides stay unshifted, so the comparison works on the masked word
            // directly.
            EXPECT_EQ((Game::Player::ActorState2(player) & Game::Player::kWeaponMask) >= Game::Player::kWeaponOut,
                      e.weaponOut == 1);
        }
        if (e.flag14 >= 0)
        {
            EXPECT_EQ((Game::Player::ActorFlags(player) & Game::Player::kFlagBit14) != 0, e.flag14 == 1);
        }
        if (e.status4C >= 0)
        {
            EXPECT_EQ(Game::Status::Byte4C(status) != 0, e.status4C == 1);
        }
        if (e.status4D >= 0)
        {
            EXPECT_EQ(Game::Status::Byte4D(status) != 0, e.status4D == 1);
        }
        if (e.controls >= 0)
        {
            EXPECT_EQ(Game::Controls::Flags(controls), static_cast<std::uint32_t>(e.controls));
        }
        if (e.thirdPersonByte28 >= 0)
        {
            // Read from the third-person state itself, not from the current one, so it can be
            // checked while another camera is active, as in the Reset row.
            EXPECT_EQ(Game::CameraState::Byte28(Game::Camera::ThirdPersonState(camera)), e.thirdPersonByte28);
        }
        if (e.riding >= 0)
        {
            void* mount = Game::Player::Mount(player);
            // A null mount makes the left side false before its byte is read. Having no mount and
            // having one without the bit both count as not riding.
            EXPECT_EQ(mount && (Game::Mount::Byte15(mount) & 0x2), e.riding == 1);
        }
        if (e.dead >= 0)
        {
            EXPECT_EQ(Game::Player::IsDead(player), e.dead == 1);
        }
        if (e.gameBool >= 0)
        {
            EXPECT_EQ(GameBoolAnswer(), e.gameBool == 1);
        }
        if (e.race)
        {
            const char* text = Game::Race::Text(Game::Player::Race(player));
            // Stops the test here when the race has no text, before the text is compared.
            ASSERT_NE(text, nullptr);
            EXPECT_STREQ(text, e.race);
        }
        if (e.tree)
        {
            void* root = Game::Player::ThirdPersonRoot(player);
            // First the player's virtual call must give the root of the host's current tree, then
            // that tree must be the expected one. Changing the tree without changing the answer,
            // or the reverse, would fail.
            EXPECT_EQ(root, host.ThirdPersonTree().Root());
            EXPECT_EQ(host.ThirdPersonTree().Label(), e.tree);
        }
    }

    INSTANTIATE_TEST_SUITE_P(Model, SituationTest, ::testing::ValuesIn(kSituations),
                             [](const auto& info) { return std::string(info.param.name); });

    TEST(ModelSituations, DetailsBeyondTheCommonBits)
    {
        // One host goes through all the steps without a reset between them, so that the later
        // Reset has several kinds of change to undo at once.
        Host host;
        host.SitInScriptedScene();
        EXPECT_EQ(host.GameBoolByte(), 1);
        host.Cannibal();
        EXPECT_EQ(Game::Player::ByteBDB(host.Player()) & 1, 1);
        host.DrawBow(true);
        // Nothing is masked off after the shift, so any bit set above the attack value would also
        // break the match with 9.
        EXPECT_EQ(Game::Player::ActorState1(host.Player()) >> Game::Player::kAttackShift, 9u);
        host.OpenMap();
        EXPECT_TRUE(host.IsMenuOpen("MapMenu"));

        host.Reset();   // undoes all of it
        EXPECT_EQ(host.GameBoolByte(), 0);
        EXPECT_EQ(Game::Player::ByteBDB(host.Player()), 0);
        // The whole word must be 0, which covers the movement, sit and attack fields together.
        EXPECT_EQ(Game::Player::ActorState1(host.Player()), 0u);
        EXPECT_FALSE(host.IsMenuOpen("MapMenu"));

        host.ThirdPerson(true);
        // Passing true must push the camera more than 0.1 beyond its base distance; a distance
        // equal to the base would not do.
        EXPECT_GT(Game::CameraState::Distance78(host.CurrentState()), 0.1f + Defaults::kCameraDistanceBase);
        host.SetCameraNodePresent(false);
        // Absence is shown by this field alone. The child pointer checked next stays in the array,
        // so code that only tests the pointer for null would take the node as present.
        EXPECT_EQ(Game::Node::CameraChildPresent(host.CameraRoot()), 0);
        EXPECT_EQ(Game::Node::Children(host.CameraRoot())[0], host.CameraNode());
    }

    // The game's animation poses the skeletons each frame: standing, the
    // body's feet on the floor under the hips and its hands at its sides;
    // seated (S = 3), the knees forward of the hips at seat height and the
    // feet still on the floor; the first-person hands in front of the
    // shoulders. Turned with the player's heading.
    TEST(ModelFrame, TheAnimationPosesTheLimbs)
    {
        Host host;
        // A heading other than zero makes the player's axes differ from the world's. At zero, a
        // pose that ignored the heading would pass unnoticed.
        host.SetHeading(0.5f);
        const float c = std::cos(0.5f), s = std::sin(0.5f);
        // Takes a node's world position, subtracts the player's and turns the rest back by the
        // heading. A point one unit ahead lies at (-s, c) in the world; it gives x = -c*s + s*c =
        // 0 and y = s*s + c*c = 1, so straight ahead is always +y.
        auto at = [&](Skeleton& tree, const char* name) {
            const float* p = Game::Node::WorldTranslation(tree.Find(name));
            const Vec3 r = host.PlayerPosition();
            // In the player's axes: right, forward, up.
            const float dx = p[0] - r.x, dy = p[1] - r.y;
            return Vec3{c * dx + s * dy, -s * dx + c * dy, p[2] - r.z};
        };
        // Standing has to come first: the host is shared by both rounds and nothing makes it stand
        // up again.
        for (bool seated : {false, true})
        {
            SCOPED_TRACE(seated ? "seated" : "standing");
            if (seated)
                host.SitOnChair();
            // Must follow the change of situation and come before any position is read, because
            // this is the step that poses the skeletons.
            host.UpdateActor();
            Skeleton& body = host.HumanThirdPerson();
            for (const char* side : {"L", "R"})
            {
                SCOPED_TRACE(side);
                const std::string n = std::string("NPC ") + side;
                const Vec3 hip = at(body, (n + " Thigh [" + side + "Thg]").c_str());
                const Vec3 knee = at(body, (n + " Calf [" + side + "Clf]").c_str());
                // The blank before the closing bracket belongs to the name: for the left side it
                // is "NPC L Foot [Lft ]". Names match exactly, so without it the node would not be
                // found.
                const Vec3 foot = at(body, (n + " Foot [" + side + "ft ]").c_str());
                const Vec3 hand = at(body, (n + " Hand [" + side + "Hnd]").c_str());
                const Vec3 shoulder = at(body, (n + " UpperArm [" + side + "Uar]").c_str());
                // Accepts 2 to 6 units above the player's position, in both poses.
                EXPECT_NEAR(foot.z, 4.0f, 2.0f) << "the foot is on the floor";
                EXPECT_LT(hand.z, shoulder.z - 40.0f) << "the arm hangs down";
                EXPECT_NEAR(hand.x, shoulder.x, 12.0f);
                if (seated)
                {
                    // Sitting turns the same 30 units from downward to forward: the knee is about
                    // 30 ahead of the hip and within 2 units of its height.
                    EXPECT_NEAR(knee.y - hip.y, 30.0f, 1.0f) << "the thigh points forward";
                    EXPECT_NEAR(knee.z, hip.z, 2.0f);
                }
                else
                {
                    // The standing thigh hangs straight down, so the knee shares the hip's forward
                    // position and lies 30 below it. The narrow tolerance only allows for float
                    // rounding.
                    EXPECT_NEAR(knee.y, hip.y, 0.01f);
                    EXPECT_NEAR(hip.z - knee.z, 30.0f, 0.01f);
                }
                // The first-person tree is measured in the same player axes and must meet the same
                // bound whether the player stands or sits.
                const Vec3 fpShoulder = at(host.FirstPersonTree(), (n + " UpperArm [" + side + "Uar]").c_str());
                const Vec3 fpHand = at(host.FirstPersonTree(), (n + " Hand [" + side + "Hnd]").c_str());
                EXPECT_GT(fpHand.y - fpShoulder.y, 30.0f) << "the first-person hand is held forward";
            }
        }
    }
}
