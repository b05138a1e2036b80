// Pictures of the player's figure as the plug-in's camera sees it (the
// stand-in's drawing, tools/standin/Picture.h and FigureScene.h), after real
// frames of the camera code on the model's game frame. The tests look at the
// pixels: where a body part lies is worked out here from the skeleton and the
// camera (projection and near plane) on their own, and compared with what the
// picture shows there.
#include "CameraTest.h"
#include "FigureScene.h"
#include "Picture.h"
#include "Situations.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace
{
    using namespace CameraTesting;
    using Pictures::Part;

    constexpr int kWidth = 400, kHeight = 225;
    // A first-person field of view wide enough to see the feet below the
    // camera when it looks down 60 degrees (at the shipped 90 the bottom edge
    // of the picture is 7 degrees past straight down).
    constexpr float kWideFOV = 100;

    class CameraPictureTest : public CameraTest
    {
    protected:
        // Plays a situation as the stand-in does: from standing in first
        // person, its steps from its second frame on, `frames` frames.
        void Play(const std::string& name, int frames = 60)
        {
            host.Reset();
            host.CloseAllMenus();
            Frames(2);
            const LorvaneModel::Situation* situation = LorvaneModel::FindSituation(name);
            ASSERT_NE(situation, nullptr) << name;
            for (int k = 0; k < frames; ++k)
            {
                for (const LorvaneModel::SituationStep& step : situation->steps)
                    if (step.at == k)
                        step.apply(host);
                Frame();
            }
        }

        Pictures::Image Picture(const std::string& name)
        {
            Pictures::Scene scene = StandIn::SceneOf(host);
            scene.labels = StandIn::LabelsOf(host, name);
            Pictures::Image image = Pictures::Draw(scene, kWidth, kHeight);
            // LORVANE_PICTURE_DIR keeps the pictures for a person to look at.
            if (const char* dir = std::getenv("LORVANE_PICTURE_DIR"))
                Pictures::WritePng(std::string(dir) + "/" + name + ".png", image);
            return image;
        }

        // Where a world point lies in the picture, worked out here from the
        // camera node's world transform, the world field of view (over the
        // width of a 4:3 picture) and the near distance.
        struct Seen
        {
            float x = 0, y = 0, depth = 0;
            bool inFront = false, inside = false;
        };
        Seen Where(const float* p, bool firstPerson = false) const
        {
            const float* r = Game::Node::WorldRotation(host.CameraNode());
            const float* c = Game::Node::WorldTranslation(host.CameraNode());
            const double d[3] = {p[0] - c[0], p[1] - c[1], p[2] - c[2]};
            const double ahead = r[0] * d[0] + r[3] * d[1] + r[6] * d[2];
            const double up = r[1] * d[0] + r[4] * d[1] + r[7] * d[2];
            const double right = r[2] * d[0] + r[5] * d[1] + r[8] * d[2];
            const double fov = firstPerson ? Game::Camera::FirstPersonFOV(host.Camera()) : Game::Camera::WorldFOV(host.Camera());
            const double focal = kHeight * 2.0 / 3.0 / std::tan(fov * 3.14159265358979 / 360.0);
            Seen s;
            s.depth = static_cast<float>(ahead);
            s.inFront = ahead >= host.CameraNodeNearDistance();
            if (ahead > 0)
            {
                s.x = static_cast<float>(kWidth / 2.0 + right / ahead * focal);
                s.y = static_cast<float>(kHeight / 2.0 - up / ahead * focal);
            }
            s.inside = s.inFront && s.x >= 0 && s.y >= 0 && s.x < kWidth && s.y < kHeight;
            return s;
        }
        Seen WhereNode(const char* name) const
        {
            void* node = host.ThirdPersonNode(name);
            EXPECT_NE(node, nullptr) << name;
            return node ? Where(Game::Node::WorldTranslation(node)) : Seen{};
        }

        static Part PartAt(const Pictures::Image& image, const Seen& s)
        {
            return image.PartAt(static_cast<int>(s.x), static_cast<int>(s.y));
        }
    };

    // The parts of the body the third-person skeleton gives.
    constexpr Part kBodyParts[] = {Part::Head,    Part::Neck,     Part::Torso, Part::LeftArm,  Part::RightArm,
                                   Part::LeftLeg, Part::RightLeg, Part::Tail,  Part::Equipment};
    int BodyPixels(const Pictures::Image& image)
    {
        int n = 0;
        for (Part p : kBodyParts)
            n += image.Count(p);
        return n;
    }

    // Every situation of the stand-in gives a picture: the floor is in it,
    // and nothing of the figure is nearer than the near distance.
    TEST_F(CameraPictureTest, EverySituationDrawsNothingNearerThanTheNearPlane)
    {
        for (const LorvaneModel::Situation& situation : LorvaneModel::Situations())
        {
            SCOPED_TRACE(situation.name);
            Play(situation.name);
            const Pictures::Image image = Picture(situation.name);
            EXPECT_GT(image.Count(Part::Floor), 0);
            float nearest = 1e30f;
            for (std::size_t i = 0; i < image.parts.size(); ++i)
                if (image.parts[i] != Part::None && image.parts[i] != Part::Floor)
                    nearest = std::min(nearest, image.depth[i]);
            EXPECT_GE(nearest, host.CameraNodeNearDistance() - 1e-3f);
        }
    }

    // Ordinary first person, without head bob (with it the body stands 30
    // units behind the camera, out of sight), at a field of view of 100. The camera behind the head,
    // looking ahead: the head fills the middle of the picture when it is
    // shown, and not one pixel of it when the plug-in hides it. The camera
    // in front of the face, looking down 60 degrees: the legs and the feet
    // are seen past the belly (where they project, the picture shows them)
    // and the head is not.
    TEST_F(CameraPictureTest, FirstPersonHidesTheHeadAndShowsTheLegs)
    {
        const struct
        {
            const char* name;
            bool headSwitch;    // bEnableHead
            float cameraY;      // fCameraPosY: ahead of the head
            float lookDegrees;  // down
            bool headInView, legsSeen;  // where the joints project, whatever is drawn
        } cases[] = {
            {"behind the head, head shown", true, -40, 0, true, false},
            {"behind the head, head hidden", false, -40, 0, true, false},
            {"ahead of the face, looking down, head shown", true, 15, 60, false, true},
            {"ahead of the face, looking down, head hidden", false, 15, 60, false, true},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            SetHeadBobPosition(config, false);
            config.bEnableHead = c.headSwitch;
            config.fCameraPosY = c.cameraY;
            config.fFOVFirstPerson = kWideFOV;
            Play("stand");
            host.SetLookAngle(c.lookDegrees * 3.14159265f / 180.0f);
            Frames(3);
            const Pictures::Image image = Picture(std::string("first-person ") + c.name);
            // Where the head's bones lie: in the picture when the camera is behind it.
            const Seen head = WhereNode("NPC Head [Head]");
            const Seen top = WhereNode("NPC Head Helmet");
            EXPECT_EQ(head.inside && top.inside, c.headInView);
            if (c.headInView && c.headSwitch)
            {
                EXPECT_GT(image.Count(Part::Head), 200);
                EXPECT_EQ(PartAt(image, top), Part::Head);
            }
            else
                EXPECT_EQ(image.Count(Part::Head), 0);
            if (c.legsSeen)
                for (const char* name : {"NPC L Calf [LClf]", "NPC R Calf [RClf]", "NPC L Foot [Lft ]",
                                         "NPC R Foot [Rft ]", "NPC L Toe0 [LToe]", "NPC R Toe0 [RToe]"})
                {
                    SCOPED_TRACE(name);
                    const Seen s = WhereNode(name);
                    ASSERT_TRUE(s.inside) << s.x << ", " << s.y << " at depth " << s.depth;
                    EXPECT_EQ(PartAt(image, s), name[4] == 'L' ? Part::LeftLeg : Part::RightLeg);
                }
        }
    }

    // Seated (head bob on, as shipped: the body is not pushed back), looking
    // down as far as the seat allows: the knees lie in the picture, and the
    // picture shows the legs there. Looking ahead they lie below it.
    TEST_F(CameraPictureTest, SeatedTheKneesAreInView)
    {
        for (float look : {config.fSittingMaxLookingDown, 0.0f})
        {
            SCOPED_TRACE(look);
            Play("sit");
            host.SetLookAngle(look * 3.14159265f / 180.0f);
            Frames(3);
            const Pictures::Image image = Picture(look > 0 ? "seated looking down" : "seated looking ahead");
            for (const char* knee : {"NPC L Calf [LClf]", "NPC R Calf [RClf]"})
            {
                SCOPED_TRACE(knee);
                const Seen s = WhereNode(knee);
                EXPECT_EQ(s.inside, look > 0) << s.x << ", " << s.y << " at depth " << s.depth;
                if (s.inside)
                    EXPECT_EQ(PartAt(image, s), knee[4] == 'L' ? Part::LeftLeg : Part::RightLeg);
            }
            if (look > 0)
                EXPECT_GT(image.Count(Part::LeftLeg) + image.Count(Part::RightLeg), 500);
        }
    }

    // bEnableBody off: in first person nothing of the body is drawn, in the
    // view that shows the legs and the feet with it on.
    TEST_F(CameraPictureTest, BodySwitchedOffNothingOfTheBody)
    {
        for (bool body : {true, false})
        {
            SCOPED_TRACE(body ? "bEnableBody on" : "bEnableBody off");
            SetHeadBobPosition(config, false);
            config.bEnableBody = body;
            config.fCameraPosY = 15;
            config.fFOVFirstPerson = kWideFOV;
            Play("stand");
            host.SetLookAngle(3.14159265f / 3.0f);
            Frames(3);
            const Pictures::Image image = Picture(body ? "body on" : "body off");
            const Seen foot = WhereNode("NPC L Foot [Lft ]");
            const Seen toe = WhereNode("NPC R Toe0 [RToe]");
            ASSERT_TRUE(foot.inside && toe.inside);
            if (body)
            {
                EXPECT_EQ(PartAt(image, foot), Part::LeftLeg);
                EXPECT_EQ(PartAt(image, toe), Part::RightLeg);
                EXPECT_GT(BodyPixels(image), 2000);
            }
            else
                EXPECT_EQ(BodyPixels(image), 0);
        }
    }

    // Weapon drawn: the first-person arms are shown. Where their joints lie
    // along the view is worked out from the skeleton; a near distance past
    // the farthest of them leaves no pixel of them, the shipped one shows
    // them where they project.
    TEST_F(CameraPictureTest, NearDistancePastTheArmsClipsThem)
    {
        SetHeadBobPosition(config, false);
        Play("draw");
        // The farthest node of the first-person skeleton (its arms reach farthest).
        float farthest = 0;
        const LorvaneModel::Skeleton& arms = host.FirstPersonTree();
        for (int i = 0; i < arms.Count(); ++i)
            farthest = std::max(farthest, Where(Game::Node::WorldTranslation(arms.Node(i)), true).depth);
        ASSERT_GT(farthest, host.CameraNodeNearDistance()) << "the arms lie behind the near plane already";
        const Pictures::Image shown = Picture("arms, shipped near distance");
        const Seen hand = Where(Game::Node::WorldTranslation(host.FirstPersonNode("NPC R Hand [RHnd]")), true);
        ASSERT_TRUE(hand.inside);
        EXPECT_EQ(PartAt(shown, hand), Part::FirstPersonRightArm);
        EXPECT_GT(shown.Count(Part::FirstPersonLeftArm), 0);

        // The first-person near distance past the arms, applied whatever the zoom.
        config.fNearDistanceFirstPerson = farthest + 5;
        config.fNearDistancePitchThreshold = 100;
        Frames(2);
        ASSERT_FLOAT_EQ(host.CameraNodeNearDistance(), farthest + 5);
        const Pictures::Image clipped = Picture("arms, near distance past them");
        EXPECT_EQ(clipped.Count(Part::FirstPersonLeftArm), 0);
        EXPECT_EQ(clipped.Count(Part::FirstPersonRightArm), 0);
        EXPECT_GT(clipped.Count(Part::Floor), 0);
    }

    // Each picture says what decides it: the situation and the game's camera,
    // the field of view and near distance the plug-in wrote, and where the
    // camera is from the head in the player's axes (here the seated offset,
    // with the player turned).
    TEST_F(CameraPictureTest, LabelsSayWhatDecidesThePicture)
    {
        config.fFOVFirstPerson = 87;
        config.fFOVFirstPersonHands = 71.5f;
        config.fNearDistanceSitting = 6.5f;
        config.fCameraPosX = 1;
        config.fCameraPosY = 3;
        config.fCameraPosZ = -2;
        Play("sit");
        host.SetHeading(1.0f);
        Frames(3);
        const std::vector<std::string> labels = StandIn::LabelsOf(host, "sit");
        ASSERT_EQ(labels.size(), 3u);
        EXPECT_EQ(labels[0], "sit  (camera 0)");
        EXPECT_EQ(labels[1], "FOV 87.0  hands 71.5  near 6.5");
        EXPECT_EQ(labels[2], "camera-head: right +1.0 forward +3.0 up -2.0");
        // Drawn into the picture's top left corner, over the sky.
        Pictures::Scene scene = StandIn::SceneOf(host);
        const Pictures::Image bare = Pictures::Draw(scene, kWidth, kHeight);
        scene.labels = labels;
        const Pictures::Image labelled = Pictures::Draw(scene, kWidth, kHeight);
        int changed = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < kWidth; ++x)
                for (int k = 0; k < 3; ++k)
                    changed += bare.rgb[static_cast<std::size_t>(y * kWidth + x) * 3 + k] !=
                               labelled.rgb[static_cast<std::size_t>(y * kWidth + x) * 3 + k];
        EXPECT_GT(changed, 500);
        EXPECT_EQ(bare.rgb.size(), labelled.rgb.size());
    }

    // The drawing on its own: a point straight ahead lands in the middle, a
    // bone that crosses the near plane is drawn from the plane on, a joint
    // nearer than it is not drawn at all.
    TEST(PictureDrawing, ProjectionAndNearPlane)
    {
        Pictures::Scene scene;
        // Looking along +y, up +z, right +x (the camera node's axes as columns).
        const float axes[9] = {0, 0, 1, 1, 0, 0, 0, 1, 0};
        std::copy(std::begin(axes), std::end(axes), scene.view.rotation);
        scene.view.fovDegrees = 90;
        scene.view.nearDistance = 20;
        scene.floorCentre = {0, 0, -1000};
        const Pictures::Projected ahead = Pictures::Project(scene.view, kWidth, kHeight, {0, 100, 0});
        EXPECT_FLOAT_EQ(ahead.x, kWidth / 2.0f);
        EXPECT_FLOAT_EQ(ahead.y, kHeight / 2.0f);
        // 45 degrees to the right and up at a field of view of 90 over a 4:3 width.
        const Pictures::Projected corner = Pictures::Project(scene.view, kWidth, kHeight, {50, 50, 50});
        EXPECT_FLOAT_EQ(corner.x, kWidth / 2.0f + kHeight * 2.0f / 3.0f);
        EXPECT_FLOAT_EQ(corner.y, kHeight / 2.0f - kHeight * 2.0f / 3.0f);

        Pictures::Joint from, to, alone;
        from.at = {-10, 5, 0};
        to.at = {-10, 200, 0};
        to.parent = 0;
        alone.at = {10, 15, 0};   // nearer than 20
        alone.part = Part::Head;
        alone.discRadius = 4;
        scene.joints = {from, to, alone};
        const Pictures::Image image = Pictures::Draw(scene, kWidth, kHeight);
        EXPECT_EQ(image.Count(Part::Head), 0);
        ASSERT_GT(image.Count(Part::Torso), 0);
        float nearest = 1e30f;
        for (std::size_t i = 0; i < image.parts.size(); ++i)
            if (image.parts[i] == Part::Torso)
                nearest = std::min(nearest, image.depth[i]);
        EXPECT_NEAR(nearest, 20.0f, 0.5f);
        // Where the bone meets the plane it is drawn: 10 to the left at depth 20.
        const Pictures::Projected cut = Pictures::Project(scene.view, kWidth, kHeight, {-10, 20, 0});
        EXPECT_EQ(image.PartAt(static_cast<int>(cut.x), static_cast<int>(cut.y)), Part::Torso);
        // Short of it, left of the cut, nothing.
        EXPECT_EQ(image.PartAt(static_cast<int>(cut.x) - 40, static_cast<int>(cut.y)), Part::None);
    }

    // The contact sheet puts the pictures in rows of its columns, each at
    // its cell's corner; the PNG written holds the image's pixels.
    TEST(PictureDrawing, ContactSheetAndPng)
    {
        Pictures::Image a(20, 10), b(30, 12), c(8, 8);
        a.Fill(200, 0, 0);
        b.Fill(0, 200, 0);
        c.Fill(0, 0, 200);
        const Pictures::Image sheet = Pictures::ContactSheet({&a, &b, &c}, 2);
        // Cells of the largest picture (30 x 12) with a gap of 4 around them.
        ASSERT_EQ(sheet.width, 4 + 2 * (30 + 4));
        ASSERT_EQ(sheet.height, 4 + 2 * (12 + 4));
        auto pixel = [&](const Pictures::Image& image, int x, int y) {
            const std::uint8_t* p = &image.rgb[static_cast<std::size_t>(y * image.width + x) * 3];
            return std::array<int, 3>{p[0], p[1], p[2]};
        };
        EXPECT_EQ(pixel(sheet, 4, 4), (std::array<int, 3>{200, 0, 0}));
        EXPECT_EQ(pixel(sheet, 4 + 34 + 29, 4 + 11), (std::array<int, 3>{0, 200, 0}));
        EXPECT_EQ(pixel(sheet, 4 + 7, 4 + 16 + 7), (std::array<int, 3>{0, 0, 200}));
        EXPECT_NE(pixel(sheet, 4 + 20, 4), (std::array<int, 3>{200, 0, 0})) << "past the first picture";

        TestSupport::TempFolder folder;
        const std::string file = folder.Path() + "sheet.png";
        ASSERT_TRUE(Pictures::WritePng(file, sheet));
        int w = 0, h = 0, n = 0;
        unsigned char* read = stbi_load(file.c_str(), &w, &h, &n, 3);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(w, sheet.width);
        EXPECT_EQ(h, sheet.height);
        EXPECT_TRUE(std::equal(sheet.rgb.begin(), sheet.rgb.end(), read));
        stbi_image_free(read);
        EXPECT_FALSE(Pictures::WritePng(folder.Path() + "no-such-folder/x.png", sheet));
    }
}
