// A picture of the player's figure as the plug-in's camera sees it, drawn on
// the CPU: the skeleton's bones as capsules between a joint and its figure
// parent, its joints as discs, shaded by depth, over a floor grid with the
// player's heading, with lines of text in a small bitmap font of its own.
// Portable: the stand-in game draws its pictures with it and the native tests
// look at the same pixels.
//
// The camera's axes are those of the game's camera node: the columns of its
// world rotation are the direction it looks along (column 0), up (column 1)
// and right (column 2). The field of view spans the width of a 4:3 picture
// of the same height; a wider picture sees more at the sides. Nothing closer
// along the view than the near distance is drawn: bones and floor lines are
// cut at that plane, a joint nearer than it is left out whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Pictures
{
    struct Point
    {
        float x = 0, y = 0, z = 0;
    };

    struct View
    {
        Point position;
        float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};   // row-major, as the game stores it
        float fovDegrees = 75;
        float nearDistance = 15;
    };

    // Where a point lands in a picture of `width` x `height` pixels: `depth`
    // along the view; `x`, `y` in pixels from the top left (meaningful only
    // when depth > 0); `inFront` when depth >= the near distance.
    struct Projected
    {
        float x = 0, y = 0, depth = 0;
        bool inFront = false;
    };
    Projected Project(const View& view, int width, int height, Point p);
    // Pixels per unit at depth 1 (the focal length in pixels).
    float FocalPixels(const View& view, int height);

    // What each pixel shows, in the id buffer.
    enum class Part : std::uint8_t
    {
        None,
        Floor,
        Heading,
        Head,
        Neck,
        Torso,
        LeftArm,
        RightArm,
        LeftLeg,
        RightLeg,
        Tail,
        FirstPersonLeftArm,
        FirstPersonRightArm,
        Equipment,
        Count
    };
    const char* PartName(Part part);

    // One joint of the figure: its place, the joint it hangs from (-1: none),
    // the bone's and the disc's radius in world units. `firstPerson` joints
    // are seen with the first-person field of view.
    struct Joint
    {
        Point at;
        int parent = -1;
        Part part = Part::Torso;
        float boneRadius = 2;
        float discRadius = 2.5f;
        bool firstPerson = false;
    };

    struct Scene
    {
        View view;
        float firstPersonFOVDegrees = 65;
        std::vector<Joint> joints;
        Point floorCentre;              // the floor's height and the grid's middle (the player's feet)
        float headingRadians = 0;       // the player's heading: 0 along +y, turning towards -x
        std::vector<std::string> labels;  // top left, one a line
    };

    struct Image
    {
        int width = 0, height = 0;
        std::vector<std::uint8_t> rgb;      // 3 bytes a pixel, rows from the top
        std::vector<float> depth;           // along the view; +infinity where nothing is
        std::vector<Part> parts;

        Image() = default;
        Image(int w, int h);
        Part PartAt(int x, int y) const { return parts[static_cast<std::size_t>(y * width + x)]; }
        // Pixels that show `part`.
        int Count(Part part) const;
        void Fill(std::uint8_t r, std::uint8_t g, std::uint8_t b);
    };

    Image Draw(const Scene& scene, int width, int height);

    // Text in the built-in 5x7 font (letters drawn as capitals), `scale`
    // pixels a font dot; characters it lacks show as '?'. Returns the width.
    int DrawText(Image& image, int x, int y, const std::string& text, const std::uint8_t colour[3], int scale = 1);

    // The pictures side by side, `columns` a row, with a gap between them.
    Image ContactSheet(const std::vector<const Image*>& pictures, int columns);

    bool WritePng(const std::string& path, const Image& image);
}
