// The first-person body: which nodes the frame's world update sees hidden,
// that every local scale is back afterwards, the arm choice, the first-person
// arm scale, and the list of hidden nodes itself.
#include "CameraTest.h"

#include "camera/Body.h"

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{
    using namespace CameraTesting;
    using LorvaneModel::Host;

    // Node names are matched as whole strings, bracketed suffix included. The first-person tree
    // has arm nodes under the same two arm names, so a name alone does not say which tree a node
    // belongs to.
    const char* const kHead = "NPC Head [Head]";
    const char* const kNeck = "NPC Neck [Neck]";
    const char* const kLeftArm = "NPC L UpperArm [LUar]";
    const char* const kRightArm = "NPC R UpperArm [RUar]";
    // The names checked one by one in each hide case. "NPC UpperLid" is in no case's expected
    // list, so the standing tree must never show it hidden.
    const char* const kWatched[] = {kHead, kNeck, kLeftArm, kRightArm, "WeaponBack", "WeaponBow", "QUIVER",
                                    "NPC UpperLid"};

    // Every local scale of a tree, by node.
    std::map<void*, float> Scales(const LorvaneModel::Skeleton& tree)
    {
        // Keyed by node address, so two snapshots compare equal only when the same nodes hold
        // exactly the same scales.
        std::map<void*, float> scales;
        for (int i = 0; i < tree.Count(); ++i)
            scales[tree.Node(i)] = Game::Node::LocalScale(tree.Node(i));
        return scales;
    }

    using Setup = std::function<void(Host&, ConfigSystem&)>;

    // One row of the hide table. The test runs setup, then the given frames, then the optional
    // second situation with one frame, and only after that the single frame whose result is
    // checked.
    struct HideCase
    {
        const char* name;
        Setup setup;
        // Warm-up frames only. The measured frame comes on top, so a row with 3 here has run 4
        // frames when it is checked.
        int frames;
        std::vector<const char*> hidden;  // what the last world update saw hidden, of kWatched
        Setup then = nullptr;             // a second situation, one frame more
    };

    // GoogleTest finds this overload by the argument's type and prints the case name in failures
    // instead of the raw bytes of the struct.
    void PrintTo(const HideCase& c, std::ostream* os) { *os << c.name; }

    // Head hiding on; equipment hiding as shipped (all three on).
    void HeadOff(Host&, ConfigSystem& c) { c.bEnableHead = false; }

    // The order of names in a hidden list does not matter, but a name may appear only once: the
    // list's length is also compared with the number of nodes hidden.
    const std::vector<HideCase> kHideCases = {
        {"StandingHeadShown", [](Host&, ConfigSystem&) {}, 2, {"WeaponBack", "WeaponBow", "QUIVER"}},
        {"StandingHeadHidden", HeadOff, 2, {kHead, "WeaponBack", "WeaponBow", "QUIVER"}},
        {"EquipmentShown",
         [](Host&, ConfigSystem& c) {
             // With all three equipment switches off and the head switch untouched, nothing is
             // left to hide, so the expected count is 0.
             c.bHide2HWeapon = false;
             c.bHideBow = false;
             c.bHideQuiver = false;
         },
         2,
         {}},
        {"OnlyTheQuiverHidden",
         [](Host&, ConfigSystem& c) {
             // The quiver switch keeps its shipped value. One node hidden out of three shows that
             // each switch acts on its own node.
             c.bHide2HWeapon = false;
             c.bHideBow = false;
         },
         2,
         {"QUIVER"}},
        // Sword drawn: the body's arms are hidden unless the third-person arms are wanted.
        {"SwordDrawn", [](Host& h, ConfigSystem&) { h.DrawWeapon(); }, 2,
         {kLeftArm, kRightArm, "WeaponBack", "WeaponBow", "QUIVER"}},
        {"SwordDrawnBodyArms",
         [](Host& h, ConfigSystem& c) {
             // Same situation as SwordDrawn with one switch added. The two arm nodes drop out of
             // the expected list while the equipment stays in it.
             h.DrawWeapon();
             c.bEnableThirdPersonArms = true;
         },
         2,
         {"WeaponBack", "WeaponBow", "QUIVER"}},
        // A bow follows bEnableThirdPersonArmsBow, bow aiming only bEnableThirdPersonArmsBowAim.
        {"BowDrawn", [](Host& h, ConfigSystem&) { h.DrawBow(false); }, 2,
         {kLeftArm, kRightArm, "WeaponBack", "WeaponBow", "QUIVER"}},
        {"BowDrawnBodyArms",
         [](Host& h, ConfigSystem& c) {
             // The argument false means drawn but not aimed. The bow switch decides the arms here;
             // the aiming cases below pass true.
             h.DrawBow(false);
             c.bEnableThirdPersonArmsBow = true;
         },
         2,
         {"WeaponBack", "WeaponBow", "QUIVER"}},
        {"BowAimingOtherSwitchesOn",
         [](Host& h, ConfigSystem& c) {
             // Both other arm switches are on and the arms are still hidden, which proves that
             // neither of them counts while aiming.
             h.DrawBow(true);
             c.bEnableThirdPersonArms = true;
             c.bEnableThirdPersonArmsBow = true;
         },
         2,
         {kLeftArm, kRightArm, "WeaponBack", "WeaponBow", "QUIVER"}},
        {"BowAimingBodyArms",
         [](Host& h, ConfigSystem& c) {
             // Only the aiming switch is on, and that is enough to keep the body's arms.
             h.DrawBow(true);
             c.bEnableThirdPersonArmsBowAim = true;
         },
         2,
         {"WeaponBack", "WeaponBow", "QUIVER"}},
        // Control bits 0 and 1 both clear: the head is never hidden.
        {"NoControlsKeepTheHead",
         [](Host& h, ConfigSystem& c) {
             // The head switch alone would hide the head, as in StandingHeadHidden. The value 0x40
             // has bits 0 and 1 clear, and that overrules the switch.
             c.bEnableHead = false;
             h.SetControls(0x40);
         },
         2,
         {"WeaponBack", "WeaponBow", "QUIVER"}},
        {"ControlBit1AloneHidesTheHead",
         [](Host& h, ConfigSystem& c) {
             // 0x02 is bit 1 without bit 0. One of the two bits is enough for the head switch to
             // apply again.
             c.bEnableHead = false;
             h.SetControls(0x02);
         },
         2,
         {kHead, "WeaponBack", "WeaponBow", "QUIVER"}},
        // Riding takes the special rules even with the head switch off: only
        // the horse rule could hide the head.
        {"RidingHeadSwitchOffHorseOn",
         [](Host& h, ConfigSystem& c) {
             // The horse switch keeps its default, so the horse rule says to show the head, and
             // that wins over the general switch.
             c.bEnableHead = false;
             h.MountHorse();
             h.RideHorse();
         },
         3,
         {"WeaponBack", "WeaponBow", "QUIVER"}},
        {"RidingHorseRuleHides",
         [](Host& h, ConfigSystem& c) {
             // The mirror of the case above: the general head switch is left on, so the horse rule
             // alone hides the head.
             c.bEnableHeadHorse = false;
             h.MountHorse();
             h.RideHorse();
         },
         3,
         {kHead, "WeaponBack", "WeaponBow", "QUIVER"}},
        // At the horse camera without a mount the horse rule does not apply.
        {"HorseCameraNotRiding",
         [](Host& h, ConfigSystem& c) {
             // The mount is taken away last, after RideHorse, so that the horse camera stays while
             // the player no longer rides.
             c.bEnableHeadHorse = false;
             h.RideHorse();
             h.SetMount(LorvaneModel::MountKind::None);
         },
         3,
         {"WeaponBack", "WeaponBow", "QUIVER"}},
        {"RidingDragonRuleOnlyAtTheDragonCamera",
         [](Host& h, ConfigSystem& c) {
             // The player does ride, but a horse. The dragon switch must have no say at the horse
             // camera.
             c.bEnableHeadDragon = false;
             h.MountHorse();
             h.RideHorse();
         },
         3,
         {"WeaponBack", "WeaponBow", "QUIVER"}},
        {"FlyingDragonRuleHides",
         [](Host& h, ConfigSystem& c) {
             // Flying needs a frame in between: one frame runs after mounting, then FlyDragon is
             // applied with one more frame, and the third frame is the measured one.
             c.bEnableHeadDragon = false;
             h.MountDragon();
         },
         1,
         {kHead, "WeaponBack", "WeaponBow", "QUIVER"},
         [](Host& h, ConfigSystem&) { h.FlyDragon(); }},
        {"VampireLordRule",
         [](Host& h, ConfigSystem& c) {
             // Both switches are off here. The next case turns only the vampire lord's own switch
             // back on, and the head returns, so that switch is the one that decides.
             c.bEnableHead = false;
             c.bEnableHeadVampireLord = false;
             h.BecomeVampireLord();
         },
         3,
         {kHead, "WeaponBack", "WeaponBow", "QUIVER"}},
        // The vampire lord with its own switch on keeps the head even with
        // the head switch off.
        {"VampireLordHeadSwitchOffOwnSwitchOn",
         [](Host& h, ConfigSystem& c) {
             c.bEnableHead = false;
             h.BecomeVampireLord();
         },
         3,
         {"WeaponBack", "WeaponBow", "QUIVER"}},
        {"ScriptedRule",
         [](Host& h, ConfigSystem& c) {
             // Control bit 1 is set because the head is never hidden with bits 0 and 1 both clear.
             // Camera id 9 moves the scene to the third-person state, where the scripted rule is
             // tried.
             c.bEnableHeadScripted = false;
             h.ScriptedScene();
             h.SetControlBits(Game::Controls::kBit1, true);
             h.SetCameraId(9);
         },
         3,
         {kHead, "WeaponBack", "WeaponBow", "QUIVER"}},
        // Third person, zoomed out: no first-person treatment, nothing hidden.
        {"ThirdPersonNothing",
         [](Host& h, ConfigSystem& c) {
             // The head switch is off and the equipment switches are on, so an empty expected list
             // shows that the whole hiding pass is left out, not just the head rule.
             c.bEnableHead = false;
             h.ThirdPerson(true);
         },
         3,
         {}},
    };

    class CameraHideTest : public CameraTest, public ::testing::WithParamInterface<HideCase>
    {
    };

    // Three checks work together: each watched name on its own, the total count for nodes outside
    // the watched list, and the scales before and after for the restore.
    TEST_P(CameraHideTest, WorldUpdateSeesTheNodesHiddenAndScalesComeBack)
    {
        const HideCase& c = GetParam();
        c.setup(host, config);
        Frames(c.frames);
        if (c.then)
        {
            // For situations that can only be reached from an earlier one that has already run
            // some frames.
            c.then(host, config);
            Frames(1);
        }
        // Taken after the warm-up, so only what the measured frame changes can make the comparison
        // below fail.
        const auto before = Scales(host.ThirdPersonTree());
        Frame();
        const std::vector<const char*>& expected = c.hidden;
        for (const char* name : kWatched)
        {
            // One side is turned into a std::string so that the characters are compared. Comparing
            // two const char pointers would compare addresses.
            const bool want = std::find_if(expected.begin(), expected.end(),
                                           [name](const char* n) { return std::string(n) == name; }) != expected.end();
            EXPECT_EQ(HiddenInLastUpdate(name), want) << name;
        }
        // Catches a hidden node that is not in kWatched. StandingHeadHidden, for example, allows
        // exactly 4 hidden nodes in the whole tree.
        EXPECT_EQ(HiddenCountInLastUpdate(), static_cast<int>(expected.size()));
        // Exact equality is right here: a restore must put the stored value back, not one worked
        // out again.
        EXPECT_EQ(Scales(host.ThirdPersonTree()), before) << "a local scale was not given back";
        // The list is shared across frames, so an entry left over would carry an old scale into
        // the next frame.
        EXPECT_EQ(Lorvane::HiddenNodeList::Get().Size(), 0u);
    }

    // The case name becomes part of the test name, so it must be unique and made of letters and
    // digits.
    INSTANTIATE_TEST_SUITE_P(Situations, CameraHideTest, ::testing::ValuesIn(kHideCases),
                             [](const auto& info) { return std::string(info.param.name); });

    using CameraBodyTest = CameraTest;

    // On the werewolf tree the head rule acts on the neck node. The general head switch is off
    // throughout, so the change at the end comes from the werewolf switch alone.
    TEST_F(CameraBodyTest, WerewolfHidesTheNeckNotTheHead)
    {
        config.bEnableHead = false;
        config.bEnableHeadWerewolf = false;
        host.BecomeWerewolf();
        Frames(3);
        // Stops the test if the werewolf sub-state was not reached, since the checks below would
        // then describe another situation.
        ASSERT_EQ(ActiveSub(), 19);
        EXPECT_TRUE(HiddenInLastUpdate(kNeck));
        EXPECT_FALSE(HiddenInLastUpdate("NPC Head"));
        EXPECT_EQ(HiddenCountInLastUpdate(), 1) << "the werewolf tree has no equipment nodes";
        // One frame is enough for the switch to take effect, because the nodes to hide are chosen
        // anew for every frame.
        config.bEnableHeadWerewolf = true;
        Frame();
        EXPECT_EQ(HiddenCountInLastUpdate(), 0);
    }

    TEST_F(CameraBodyTest, UpperLidCreatureHidesItsOnlyHeadName)
    {
        // The tree is a local that the host uses by reference, so the Reset at the end has to come
        // while it still exists.
        LorvaneModel::Skeleton creature = LorvaneModel::BuildUpperLidCreature();
        host.UseThirdPersonTree(creature);
        config.bEnableHead = false;
        Frames(2);
        EXPECT_TRUE(HiddenInLastUpdate("NPC UpperLid"));
        host.Reset();
    }

    // A node shrunk already (by the game or another mod) is neither hidden
    // again nor restored; one just above the threshold is both.
    TEST_F(CameraBodyTest, NodeShrunkBySomeoneElseIsLeftAlone)
    {
        // The value recorded is what Hide must return: true when the node was shrunk and its scale
        // stored, false when it was left as it is.
        struct Case
        {
            float scale;
            bool recorded;
        } cases[] = {
            {0.0019999f, false}, {0.0015f, false}, {0.0f, false},
            // The float nearest 0.002 lies above 0.002 in double precision.
            {0.002f, true}, {0.0020001f, true}, {1.0f, true},
        };
        void* quiver = host.ThirdPersonNode("QUIVER");
        for (const Case& c : cases)
        {
            // For 1.0 the frame shrinks the quiver, the update sees it hidden, and 1.0 comes back.
            // For 0.0015 the update also sees it hidden, but only because it was that small
            // already.
            Game::Node::LocalScale(quiver) = c.scale;
            Frame();
            EXPECT_TRUE(HiddenInLastUpdate("QUIVER")) << c.scale;
            EXPECT_EQ(Game::Node::LocalScale(quiver), c.scale) << "given back as it was";
            // The frame has emptied this shared list, so Hide is tried here on a list without
            // entries and its result depends on the scale alone.
            auto& list = Lorvane::HiddenNodeList::Get();
            EXPECT_EQ(list.Hide(quiver), c.recorded) << c.scale;
            // Empties the list before the next scale is tried. With an entry left in it, a later
            // restore would write this round's scale over the next one.
            list.RestoreAll();
            EXPECT_EQ(Game::Node::LocalScale(quiver), c.scale);
        }
        // Puts the quiver back to its normal scale, as the last step of the loop does only because
        // its last case is 1.0.
        Game::Node::LocalScale(quiver) = 1.0f;
    }

    // The first-person arms do the opposite of the body's arms: they are shrunk when the body's
    // arms are used and shown when those are hidden.
    TEST_F(CameraBodyTest, FirstPersonArmScaleFollowsTheArmChoice)
    {
        void* left = host.FirstPersonNode(kLeftArm);
        void* right = host.FirstPersonNode(kRightArm);
        Frame();
        // Unlike the body's nodes, these keep the small scale after the frame. They are set by the
        // arm choice and not given back by the hidden-node list.
        EXPECT_EQ(Game::Node::LocalScale(left), 0.001f) << "sheathed: body arms, first-person arms hidden";
        EXPECT_EQ(Game::Node::LocalScale(right), 0.001f);
        host.DrawWeapon();
        Frame();
        EXPECT_EQ(Game::Node::LocalScale(left), 1.0f);
        EXPECT_EQ(Game::Node::LocalScale(right), 1.0f);
    }

    // HideNodes asked on its own, outside the node update: it shrinks what the
    // frame's update would see hidden and the restore gives every scale back.
    TEST_F(CameraBodyTest, HideNodesOnItsOwnShrinksThenRestores)
    {
        const char* const equipment[] = {"WeaponBack", "WeaponBow", "QUIVER"};
        // The order matters: the weapon stays drawn once drawn, so the sheathed round has to come
        // first.
        for (bool drawn : {false, true})
        {
            if (drawn)
                host.DrawWeapon();
            Frame();
            // False shrinks the nodes and leaves them so, which lets the test read the small
            // scales directly. Within a frame they are already restored by the time Frame returns.
            controller.HideNodes(false);
            for (const char* name : equipment)
                EXPECT_EQ(Game::Node::LocalScale(host.ThirdPersonNode(name)), 0.001f) << name;
            // Sheathed, the body's arms are the ones shown and keep 1.0. Drawn, the first-person
            // arms take over and the body's go down to 0.001.
            for (const char* arm : {kLeftArm, kRightArm})
                EXPECT_EQ(Game::Node::LocalScale(host.ThirdPersonNode(arm)), drawn ? 0.001f : 1.0f)
                    << arm << (drawn ? ", first-person arms shown" : ", body arms shown");
            controller.HideNodes(true);
            for (const char* name : {kLeftArm, kRightArm, "WeaponBack", "WeaponBow", "QUIVER"})
                EXPECT_EQ(Game::Node::LocalScale(host.ThirdPersonNode(name)), 1.0f) << name;
        }
    }

    // No frame runs between the changes and the questions, so the answer must come from the game's
    // present state and not from a value kept since the last frame.
    TEST_F(CameraBodyTest, ArmChoiceOutsideFirstPersonAndWhileRiding)
    {
        host.DrawWeapon();
        Frame();
        EXPECT_FALSE(controller.UseThirdPersonArms());
        host.SetMount(LorvaneModel::MountKind::Horse);
        EXPECT_TRUE(controller.UseThirdPersonArms()) << "riding";
        // The mount is removed first, so that the next true can come only from leaving first
        // person.
        host.SetMount(LorvaneModel::MountKind::None);
        host.ThirdPerson();
        EXPECT_TRUE(controller.UseThirdPersonArms()) << "not first person";
        EXPECT_TRUE(host.LockBalanced());
        EXPECT_EQ(host.Calls().classifyBadArgs, 0u);
    }

    TEST_F(CameraBodyTest, NodeUpdateCallsAndRecords)
    {
        // Two frames let the state settle. The records are then cleared, so the counts below
        // belong to exactly one frame.
        Frames(2);
        host.ResetRecords();
        Frame();
        EXPECT_EQ(host.Nodes().thirdPersonRootCalls, 2u) << "the game's update and the one with the nodes hidden";
        EXPECT_EQ(host.Nodes().firstPersonRootCalls, 1u);
        EXPECT_EQ(host.Nodes().badRecords, 0u);
        EXPECT_EQ(host.Nodes().notModelNodes, 0u);

        // Zoomed-out third person hides nothing, so the second update of the body is not needed
        // and the count falls from 2 to 1.
        host.ThirdPerson(true);
        Frames(2);
        host.ResetRecords();
        Frame();
        EXPECT_EQ(host.Nodes().thirdPersonRootCalls, 1u) << "only the game's own update";
        EXPECT_EQ(host.Nodes().firstPersonRootCalls, 1u);
        EXPECT_EQ(host.Nodes().cameraNodeCalls, 0u);
    }

    // The body's root scale is copied to the first-person root, and the height offset is added to
    // the body's position. Both happen once per frame.
    TEST_F(CameraBodyTest, PlayerScaleAndHeightOffset)
    {
        config.fBodyHeightOffset = 3.5f;
        host.SitInScriptedScene();  // first person at the head: the body offset is 0
        Frames(2);
        void* third = host.ThirdPersonRoot();
        void* first = host.FirstPersonRoot();
        // A value other than 1 is needed, or an uncopied scale would look the same as a copied
        // one.
        Game::Node::LocalScale(third) = 1.1f;
        Frame();
        EXPECT_EQ(Game::Node::LocalScale(first), 1.1f);
        // Lifted once from where the actor put it this frame.
        EXPECT_FLOAT_EQ(Game::Node::LocalTranslation(third)[2], host.PlayerPosition().z + 3.5f);
        // With the switch off, the first-person root keeps the 1.1 of the earlier frame although
        // the body's root is now 1.2.
        config.bAdjustPlayerScale = false;
        Game::Node::LocalScale(third) = 1.2f;
        Frame();
        EXPECT_EQ(Game::Node::LocalScale(first), 1.1f);
        Game::Node::LocalScale(third) = 1.0f;
        Game::Node::LocalScale(first) = 1.0f;
    }

    // ---- the list itself ------------------------------------------------------------------

    TEST(CameraHiddenNodeList, RestoresEveryScaleWhenItGoesAway)
    {
        // Declared outside the block that holds the list, so the nodes still exist when the list's
        // destructor writes their scales back.
        LorvaneModel::Skeleton tree("list");
        const int root = tree.Add("root", -1);
        std::vector<void*> nodes;
        for (int i = 0; i < 6; ++i)
        {
            nodes.push_back(tree.Node(tree.Add(("n" + std::to_string(i)).c_str(), root)));
            // The scales run 0.5, 1.5 and so on up to 5.5. All differ, so a scale given back to
            // the wrong node would show.
            Game::Node::LocalScale(nodes.back()) = 0.5f + static_cast<float>(i);
        }
        {
            // The inner block is the point of the test: leaving it destroys the list, and no
            // RestoreAll is called.
            Lorvane::HiddenNodeList list;
            for (void* node : nodes)
                EXPECT_TRUE(list.Hide(node));
            EXPECT_EQ(list.Size(), nodes.size());
            for (void* node : nodes)
                EXPECT_EQ(Game::Node::LocalScale(node), 0.001f);
            // A second entry would store 0.001 as the scale to give back, and the true scale could
            // be lost.
            EXPECT_FALSE(list.Hide(nodes[0])) << "already shrunk";
        }
        for (std::size_t i = 0; i < nodes.size(); ++i)
            EXPECT_EQ(Game::Node::LocalScale(nodes[i]), 0.5f + static_cast<float>(i));
    }

    TEST(CameraHiddenNodeList, AFullListLeavesTheNodeAlone)
    {
        LorvaneModel::Skeleton tree("full");
        const int root = tree.Add("root", -1);
        // Declared after the tree and therefore destroyed before it, so a restore at the end can
        // still reach the nodes.
        Lorvane::HiddenNodeList list;
        std::vector<void*> nodes;
        // The condition is "less than or equal" on purpose: it makes one node more than the list
        // can hold.
        for (std::size_t i = 0; i <= Lorvane::HiddenNodeList::kCapacity; ++i)
            nodes.push_back(tree.Node(tree.Add(nullptr, root)));
        for (std::size_t i = 0; i < Lorvane::HiddenNodeList::kCapacity; ++i)
            EXPECT_TRUE(list.Hide(nodes[i]));
        EXPECT_FALSE(list.Hide(nodes.back()));
        // A node that cannot be recorded must not be shrunk, because nothing would remember which
        // scale to give back.
        EXPECT_EQ(Game::Node::LocalScale(nodes.back()), 1.0f);
        list.RestoreAll();
        EXPECT_EQ(list.Size(), 0u);
        for (void* node : nodes)
            EXPECT_EQ(Game::Node::LocalScale(node), 1.0f);
    }
}
