/*
 * Turns the model host's skeletons and camera into a picture scene, and writes the text lines that
 * go with it. One table of bone names decides which nodes become joints, which body part each
 * belongs to and how thick it is. The scene walks the third-person tree first and, in the
 * first-person camera, the first-person tree after it; both append to the same joint list, so
 * parent links are positions in that shared list. The labels are worked out separately, straight
 * from the host, and need no scene.
 */
#include "FigureScene.h"

#include "game/GameLayout.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace StandIn
{
    namespace
    {
        using Pictures::Part;

        // A node the frame shrank to hide it (0.001 of its size) is not drawn.
        constexpr float kShrunk = 0.01f;

        Pictures::Point At(const float* v) { return {v[0], v[1], v[2]}; }

        // Climbs from the node itself up to the root, since a flag on an ancestor hides everything
        // below it. A negative index ends the climb.
        bool NotDrawn(const LorvaneModel::Skeleton& tree, int index)
        {
            for (int i = index; i >= 0; i = tree.Parent(i))
                if (Game::Node::Flags(tree.Node(i)) & Game::Node::kNotDrawn)
                    return true;
            return false;
        }

        // The joints of `tree` that the figure has and the frame left shown,
        // each hanging from its nearest figure ancestor.
        void AddTree(const LorvaneModel::Skeleton& tree, bool firstPerson, std::vector<Pictures::Joint>& joints)
        {
            // Must come before the root is read below: an empty tree adds nothing, and a flagged
            // root hides the whole tree.
            if (tree.Count() == 0 || NotDrawn(tree, 0))
                return;
            // Built anew on each call; the pointers stay good because the table is static and
            // never changes.
            std::unordered_map<std::string, const FigureBone*> bones;
            for (const FigureBone& b : FigureBones())
                bones.emplace(b.name, &b);
            // Both the hiding threshold and the radii follow the root's scale. At a root scale of
            // 1.1, a node is dropped at 0.011 or less, and a disc radius of 6 becomes 6.6.
            const float rootScale = Game::Node::WorldScale(tree.Root());
            // Maps a tree index to its position in the joint list; -1 marks a node that gave no
            // joint.
            std::vector<int> jointOf(static_cast<std::size_t>(tree.Count()), -1);
            for (int i = 0; i < tree.Count(); ++i)
            {
                const char* name = tree.Name(i);
                const auto it = name ? bones.find(name) : bones.end();
                if (it == bones.end())
                    continue;
                const FigureBone& bone = *it->second;
                // The first-person skeleton's body is never drawn: only its arms.
                if (firstPerson && bone.part != Part::LeftArm && bone.part != Part::RightArm)
                    continue;
                void* node = tree.Node(i);
                // Written as a negated "greater than" so that a scale equal to the threshold, or
                // one that is not a number, also drops the node.
                if (!(Game::Node::WorldScale(node) > kShrunk * rootScale) || NotDrawn(tree, i))
                    continue;
                int parent = -1;
                // Passes over ancestors without a joint until one has a position. This relies on
                // the tree listing parents before children, as a later parent would still read -1.
                // A first-person upper arm ends with -1, because the torso bones above it were
                // skipped.
                for (int p = tree.Parent(i); p >= 0 && parent < 0; p = tree.Parent(p))
                    parent = jointOf[static_cast<std::size_t>(p)];
                Pictures::Joint j;
                j.at = At(Game::Node::WorldTranslation(node));
                j.parent = parent;
                j.part = bone.part;
                if (firstPerson)
                    j.part = bone.part == Part::LeftArm ? Part::FirstPersonLeftArm : Part::FirstPersonRightArm;
                j.boneRadius = bone.boneRadius * rootScale;
                j.discRadius = bone.discRadius * rootScale;
                j.firstPerson = firstPerson;
                // Taken before the push, so it is the new joint's own position. If the
                // third-person tree left 30 joints, the first arm joint of the first-person tree
                // gets 30.
                jointOf[static_cast<std::size_t>(i)] = static_cast<int>(joints.size());
                joints.push_back(j);
            }
        }

        // Tries the two head names in turn; the result is null when the skeleton has neither.
        void* HeadOf(LorvaneModel::Host& host)
        {
            void* head = host.ThirdPersonNode("NPC Head [Head]");
            return head ? head : host.ThirdPersonNode("NPC Head");
        }
    }

    // Names are matched exactly, including the space inside "[COM ]". The order of rows carries no
    // meaning, since the hierarchy comes from the tree.
    const std::vector<FigureBone>& FigureBones()
    {
        // Radii in units of the skeleton (its root at scale 1).
        static const std::vector<FigureBone> bones = {
            {"NPC COM [COM ]", Part::Torso, 6, 6},
            {"NPC Pelvis [Pelv]", Part::Torso, 7, 8},
            {"NPC Spine [Spn0]", Part::Torso, 7, 7},
            {"NPC Spine1 [Spn1]", Part::Torso, 8, 8},
            {"NPC Spine2 [Spn2]", Part::Torso, 9, 9},
            {"NPC L Clavicle [LClv]", Part::Torso, 4, 4},
            {"NPC R Clavicle [RClv]", Part::Torso, 4, 4},
            {"NPC Neck [Neck]", Part::Neck, 3.5f, 3.5f},
            {"NPC Head [Head]", Part::Head, 3.5f, 6},
            {"NPC Head", Part::Head, 3.5f, 6},
            {"NPC Head Helmet", Part::Head, 7.5f, 7.5f},
            {"NPC L Eye", Part::Head, 1.5f, 1.5f},
            {"NPC R Eye", Part::Head, 1.5f, 1.5f},
            {"NPC Jaw", Part::Head, 3, 3},
            {"NPC L UpperArm [LUar]", Part::LeftArm, 3.5f, 4},
            {"NPC L Forearm [LLar]", Part::LeftArm, 3.5f, 3},
            {"NPC L Hand [LHnd]", Part::LeftArm, 3, 3},
            {"NPC L Finger22 [LF22]", Part::LeftArm, 2, 1.5f},
            {"NPC R UpperArm [RUar]", Part::RightArm, 3.5f, 4},
            {"NPC R Forearm [RLar]", Part::RightArm, 3.5f, 3},
            {"NPC R Hand [RHnd]", Part::RightArm, 3, 3},
            {"NPC R Finger22 [RF22]", Part::RightArm, 2, 1.5f},
            {"NPC L Thigh [LThg]", Part::LeftLeg, 6, 6},
            {"NPC L Calf [LClf]", Part::LeftLeg, 5.5f, 4.5f},
            {"NPC L Foot [Lft ]", Part::LeftLeg, 4, 3.5f},
            {"NPC L Toe0 [LToe]", Part::LeftLeg, 3, 2.5f},
            {"NPC R Thigh [RThg]", Part::RightLeg, 6, 6},
            {"NPC R Calf [RClf]", Part::RightLeg, 5.5f, 4.5f},
            {"NPC R Foot [Rft ]", Part::RightLeg, 4, 3.5f},
            {"NPC R Toe0 [RToe]", Part::RightLeg, 3, 2.5f},
            {"TailBone01", Part::Tail, 4, 4},
            {"TailBone02", Part::Tail, 3.5f, 3.5f},
            {"TailBone03", Part::Tail, 3, 3},
            {"TailBone04", Part::Tail, 2.5f, 2.5f},
            {"TailBone05", Part::Tail, 2, 2},
            {"WeaponBack", Part::Equipment, 1.5f, 4},
            {"WeaponBow", Part::Equipment, 1.5f, 4},
            {"QUIVER", Part::Equipment, 1.5f, 4},
        };
        return bones;
    }

    Pictures::Scene SceneOf(LorvaneModel::Host& host)
    {
        Pictures::Scene scene;
        void* cameraNode = host.CameraNode();
        scene.view.position = At(Game::Node::WorldTranslation(cameraNode));
        // The byte count comes from the destination, so the node's rotation must have the same
        // layout and at least that size.
        std::memcpy(scene.view.rotation, Game::Node::WorldRotation(cameraNode), sizeof scene.view.rotation);
        scene.view.fovDegrees = Game::Camera::WorldFOV(host.Camera());
        scene.view.nearDistance = host.CameraNodeNearDistance();
        scene.firstPersonFOVDegrees = Game::Camera::FirstPersonFOV(host.Camera());
        AddTree(host.ThirdPersonTree(), false, scene.joints);
        if (host.CameraId() == Game::CameraId::FirstPerson)
            AddTree(host.FirstPersonTree(), true, scene.joints);
        const LorvaneModel::Vec3 feet = host.PlayerPosition();
        scene.floorCentre = {feet.x, feet.y, feet.z};
        scene.headingRadians = host.Heading();
        return scene;
    }

    std::vector<std::string> LabelsOf(LorvaneModel::Host& host, const std::string& situation)
    {
        // One buffer serves all the lines, as each push copies it into a string. Longer text is
        // cut at 159 characters, so a very long situation loses the camera id.
        char line[160];
        std::vector<std::string> labels;
        std::snprintf(line, sizeof line, "%s  (camera %d)", situation.c_str(), host.CameraId());
        labels.push_back(line);
        std::snprintf(line, sizeof line, "FOV %.1f  hands %.1f  near %.1f", Game::Camera::WorldFOV(host.Camera()),
                      Game::Camera::FirstPersonFOV(host.Camera()), host.CameraNodeNearDistance());
        labels.push_back(line);
        if (void* head = HeadOf(host))
        {
            const float* c = Game::Node::WorldTranslation(host.CameraNode());
            const float* h = Game::Node::WorldTranslation(head);
            const float dx = c[0] - h[0], dy = c[1] - h[1], dz = c[2] - h[2];
            // Projects the world offset onto the player's axes. At heading 0, right is dx and
            // forward is dy; at a quarter turn, right is dy and forward is -dx.
            const float s = std::sin(host.Heading()), co = std::cos(host.Heading());
            // The player's right is (cos, sin), forward (-sin, cos).
            // What rounds to zero is shown as +0.0, whatever its sign.
            auto shown = [](float v) { return std::fabs(v) < 0.05f ? 0.0f : v; };
            std::snprintf(line, sizeof line, "camera-head: right %+.1f forward %+.1f up %+.1f",
                          shown(co * dx + s * dy), shown(-s * dx + co * dy), shown(dz));
        }
        else
            std::snprintf(line, sizeof line, "camera-head: no head");
        labels.push_back(line);
        return labels;
    }
}
