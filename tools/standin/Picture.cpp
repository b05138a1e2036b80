#include "Picture.h"

#include <algorithm>
#include <cmath>
#include <limits>

// The image writer is compiled here for this file alone (the stand-in's
// screenshots have their own copy).
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wunused-function"
#elif defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#include <stb/stb_image_write.h>
#if defined(__clang__)
#pragma clang diagnostic pop
#elif defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace Pictures
{
    namespace
    {
        constexpr float kPi = 3.14159265f;
        constexpr float kInfinity = std::numeric_limits<float>::infinity();

        Point Minus(Point a, Point b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
        Point Along(Point a, Point b, float t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t}; }

        float DepthOf(const View& view, Point p)
        {
            const Point d = Minus(p, view.position);
            const float* r = view.rotation;
            return r[0] * d.x + r[3] * d.y + r[6] * d.z;
        }

        struct Colour
        {
            float r, g, b;
        };

        Colour ColourOf(Part part)
        {
            switch (part)
            {
                case Part::Floor: return {0.45f, 0.50f, 0.45f};
                case Part::Heading: return {1.00f, 0.80f, 0.15f};
                case Part::Head: return {0.95f, 0.35f, 0.35f};
                case Part::Neck: return {0.85f, 0.55f, 0.45f};
                case Part::Torso: return {0.80f, 0.78f, 0.70f};
                case Part::LeftArm: return {0.35f, 0.65f, 0.95f};
                case Part::RightArm: return {0.30f, 0.85f, 0.75f};
                case Part::LeftLeg: return {0.65f, 0.45f, 0.90f};
                case Part::RightLeg: return {0.90f, 0.50f, 0.80f};
                case Part::Tail: return {0.70f, 0.60f, 0.40f};
                case Part::FirstPersonLeftArm: return {0.40f, 0.95f, 0.40f};
                case Part::FirstPersonRightArm: return {0.75f, 0.95f, 0.30f};
                case Part::Equipment: return {0.60f, 0.60f, 0.65f};
                default: return {1, 1, 1};
            }
        }

        std::uint8_t Byte(float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

        // Nearer is brighter: full light at the near plane, fading to a third
        // of it 800 units on.
        float Fog(float depth, float nearDistance)
        {
            return std::clamp(1.0f - (depth - nearDistance) / 1200.0f, 0.33f, 1.0f);
        }

        struct Canvas
        {
            Image& image;
            float nearDistance;

            void Put(int x, int y, float depth, Part part, Colour c, float light)
            {
                const std::size_t i = static_cast<std::size_t>(y * image.width + x);
                if (depth >= image.depth[i])
                    return;
                image.depth[i] = depth;
                image.parts[i] = part;
                image.rgb[i * 3 + 0] = Byte(c.r * light);
                image.rgb[i * 3 + 1] = Byte(c.g * light);
                image.rgb[i * 3 + 2] = Byte(c.b * light);
            }

            // A capsule between two projected points (a disc when they are
            // one), its radius and depth going linearly from end to end.
            void Capsule(const Projected& a, float ra, const Projected& b, float rb, Part part)
            {
                const float minX = std::min(a.x - ra, b.x - rb), maxX = std::max(a.x + ra, b.x + rb);
                const float minY = std::min(a.y - ra, b.y - rb), maxY = std::max(a.y + ra, b.y + rb);
                if (maxX < 0 || maxY < 0 || minX >= image.width || minY >= image.height)
                    return;
                const int x0 = std::max(0, static_cast<int>(std::floor(minX)));
                const int x1 = std::min(image.width - 1, static_cast<int>(std::ceil(maxX)));
                const int y0 = std::max(0, static_cast<int>(std::floor(minY)));
                const int y1 = std::min(image.height - 1, static_cast<int>(std::ceil(maxY)));
                const float dx = b.x - a.x, dy = b.y - a.y;
                const float length2 = dx * dx + dy * dy;
                const Colour c = ColourOf(part);
                for (int y = y0; y <= y1; ++y)
                    for (int x = x0; x <= x1; ++x)
                    {
                        const float px = static_cast<float>(x) + 0.5f - a.x, py = static_cast<float>(y) + 0.5f - a.y;
                        const float t = length2 > 0 ? std::clamp((px * dx + py * dy) / length2, 0.0f, 1.0f) : 0.0f;
                        const float ex = px - t * dx, ey = py - t * dy;
                        const float r = ra + (rb - ra) * t;
                        const float d2 = ex * ex + ey * ey;
                        if (d2 > r * r)
                            continue;
                        const float depth = a.depth + (b.depth - a.depth) * t;
                        const float across = r > 0 ? std::sqrt(std::max(0.0f, 1.0f - d2 / (r * r))) : 1.0f;
                        Put(x, y, depth, part, c, (0.45f + 0.55f * across) * Fog(depth, nearDistance));
                    }
            }

            // A line one pixel wide, drawn over what is there (the floor).
            void Line(float ax, float ay, float bx, float by, float depth, Part part)
            {
                // Cut to the picture first (Liang-Barsky), so that a line
                // whose end projects far away costs what its visible part does.
                float t0 = 0, t1 = 1;
                const float dx = bx - ax, dy = by - ay;
                const float p[4] = {-dx, dx, -dy, dy};
                const float q[4] = {ax, static_cast<float>(image.width - 1) - ax, ay,
                                    static_cast<float>(image.height - 1) - ay};
                for (int k = 0; k < 4; ++k)
                {
                    if (p[k] == 0)
                    {
                        if (q[k] < 0)
                            return;
                        continue;
                    }
                    const float t = q[k] / p[k];
                    if (p[k] < 0)
                        t0 = std::max(t0, t);
                    else
                        t1 = std::min(t1, t);
                }
                if (t0 > t1)
                    return;
                const float sx = ax + dx * t0, sy = ay + dy * t0, ex = ax + dx * t1, ey = ay + dy * t1;
                const int steps = std::max(1, static_cast<int>(std::ceil(std::max(std::fabs(ex - sx), std::fabs(ey - sy)))));
                const Colour c = ColourOf(part);
                const float light = Fog(depth, nearDistance);
                for (int k = 0; k <= steps; ++k)
                {
                    const float t = static_cast<float>(k) / static_cast<float>(steps);
                    const int x = static_cast<int>(sx + (ex - sx) * t + 0.5f);
                    const int y = static_cast<int>(sy + (ey - sy) * t + 0.5f);
                    if (x < 0 || y < 0 || x >= image.width || y >= image.height)
                        continue;
                    const std::size_t i = static_cast<std::size_t>(y * image.width + x);
                    image.parts[i] = part;
                    image.rgb[i * 3 + 0] = Byte(c.r * light);
                    image.rgb[i * 3 + 1] = Byte(c.g * light);
                    image.rgb[i * 3 + 2] = Byte(c.b * light);
                }
            }
        };

        // The segment's part at or beyond the near plane; false when none is.
        bool CutAtNear(const View& view, Point& a, Point& b)
        {
            const float da = DepthOf(view, a), db = DepthOf(view, b), n = view.nearDistance;
            if (da < n && db < n)
                return false;
            if (da < n)
                a = Along(a, b, (n - da) / (db - da));
            else if (db < n)
                b = Along(b, a, (n - db) / (da - db));
            return true;
        }

        // A bone (or a disc, a == b) of world radius r: cut at the near
        // plane, projected, drawn.
        void DrawBone(Canvas& canvas, const View& view, Point a, Point b, float r, Part part, bool disc)
        {
            if (disc)
            {
                if (DepthOf(view, a) < view.nearDistance)
                    return;
            }
            else if (!CutAtNear(view, a, b))
                return;
            const Projected pa = Project(view, canvas.image.width, canvas.image.height, a);
            const Projected pb = Project(view, canvas.image.width, canvas.image.height, b);
            const float f = FocalPixels(view, canvas.image.height);
            canvas.Capsule(pa, std::max(0.75f, r * f / pa.depth), pb, std::max(0.75f, r * f / pb.depth), part);
        }

        void DrawFloor(Canvas& canvas, const Scene& scene)
        {
            const View& view = scene.view;
            constexpr float kStep = 50, kReach = 600;
            const Point c = scene.floorCentre;
            auto line = [&](Point a, Point b) {
                if (!CutAtNear(view, a, b))
                    return;
                const Projected pa = Project(view, canvas.image.width, canvas.image.height, a);
                const Projected pb = Project(view, canvas.image.width, canvas.image.height, b);
                canvas.Line(pa.x, pa.y, pb.x, pb.y, 0.5f * (pa.depth + pb.depth), Part::Floor);
            };
            // World-aligned lines, so that a moving player passes over them.
            const float x0 = std::floor((c.x - kReach) / kStep) * kStep, y0 = std::floor((c.y - kReach) / kStep) * kStep;
            for (float x = x0; x <= c.x + kReach; x += kStep)
                line({x, c.y - kReach, c.z}, {x, c.y + kReach, c.z});
            for (float y = y0; y <= c.y + kReach; y += kStep)
                line({c.x - kReach, y, c.z}, {c.x + kReach, y, c.z});

            // The heading: an arrow on the floor from the feet forward.
            const float s = std::sin(scene.headingRadians), co = std::cos(scene.headingRadians);
            auto at = [&](float right, float forward) {
                return Point{c.x + co * right - s * forward, c.y + s * right + co * forward, c.z + 0.5f};
            };
            DrawBone(canvas, view, at(0, 0), at(0, 90), 1.5f, Part::Heading, false);
            DrawBone(canvas, view, at(0, 90), at(-12, 72), 1.5f, Part::Heading, false);
            DrawBone(canvas, view, at(0, 90), at(12, 72), 1.5f, Part::Heading, false);
        }

        // The font: 5 columns a glyph, bit 0 the top row of 7.
        struct Glyph
        {
            char c;
            std::uint8_t columns[5];
        };
        constexpr Glyph kFont[] = {
            {' ', {0x00, 0x00, 0x00, 0x00, 0x00}}, {'0', {0x3E, 0x51, 0x49, 0x45, 0x3E}},
            {'1', {0x00, 0x42, 0x7F, 0x40, 0x00}}, {'2', {0x42, 0x61, 0x51, 0x49, 0x46}},
            {'3', {0x21, 0x41, 0x45, 0x4B, 0x31}}, {'4', {0x18, 0x14, 0x12, 0x7F, 0x10}},
            {'5', {0x27, 0x45, 0x45, 0x45, 0x39}}, {'6', {0x3C, 0x4A, 0x49, 0x49, 0x30}},
            {'7', {0x01, 0x71, 0x09, 0x05, 0x03}}, {'8', {0x36, 0x49, 0x49, 0x49, 0x36}},
            {'9', {0x06, 0x49, 0x49, 0x29, 0x1E}}, {'A', {0x7E, 0x11, 0x11, 0x11, 0x7E}},
            {'B', {0x7F, 0x49, 0x49, 0x49, 0x36}}, {'C', {0x3E, 0x41, 0x41, 0x41, 0x22}},
            {'D', {0x7F, 0x41, 0x41, 0x22, 0x1C}}, {'E', {0x7F, 0x49, 0x49, 0x49, 0x41}},
            {'F', {0x7F, 0x09, 0x09, 0x09, 0x01}}, {'G', {0x3E, 0x41, 0x49, 0x49, 0x7A}},
            {'H', {0x7F, 0x08, 0x08, 0x08, 0x7F}}, {'I', {0x00, 0x41, 0x7F, 0x41, 0x00}},
            {'J', {0x20, 0x40, 0x41, 0x3F, 0x01}}, {'K', {0x7F, 0x08, 0x14, 0x22, 0x41}},
            {'L', {0x7F, 0x40, 0x40, 0x40, 0x40}}, {'M', {0x7F, 0x02, 0x0C, 0x02, 0x7F}},
            {'N', {0x7F, 0x04, 0x08, 0x10, 0x7F}}, {'O', {0x3E, 0x41, 0x41, 0x41, 0x3E}},
            {'P', {0x7F, 0x09, 0x09, 0x09, 0x06}}, {'Q', {0x3E, 0x41, 0x51, 0x21, 0x5E}},
            {'R', {0x7F, 0x09, 0x19, 0x29, 0x46}}, {'S', {0x26, 0x49, 0x49, 0x49, 0x32}},
            {'T', {0x01, 0x01, 0x7F, 0x01, 0x01}}, {'U', {0x3F, 0x40, 0x40, 0x40, 0x3F}},
            {'V', {0x1F, 0x20, 0x40, 0x20, 0x1F}}, {'W', {0x3F, 0x40, 0x30, 0x40, 0x3F}},
            {'X', {0x63, 0x14, 0x08, 0x14, 0x63}}, {'Y', {0x07, 0x08, 0x70, 0x08, 0x07}},
            {'Z', {0x61, 0x51, 0x49, 0x45, 0x43}}, {'-', {0x08, 0x08, 0x08, 0x08, 0x08}},
            {'+', {0x08, 0x08, 0x3E, 0x08, 0x08}}, {'.', {0x00, 0x60, 0x60, 0x00, 0x00}},
            {',', {0x00, 0x80, 0x60, 0x00, 0x00}}, {':', {0x00, 0x36, 0x36, 0x00, 0x00}},
            {'(', {0x00, 0x1C, 0x22, 0x41, 0x00}}, {')', {0x00, 0x41, 0x22, 0x1C, 0x00}},
            {'/', {0x20, 0x10, 0x08, 0x04, 0x02}}, {'=', {0x14, 0x14, 0x14, 0x14, 0x14}},
            {'_', {0x40, 0x40, 0x40, 0x40, 0x40}}, {'?', {0x02, 0x01, 0x51, 0x09, 0x06}},
        };

        const Glyph& GlyphOf(char c)
        {
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
            for (const Glyph& g : kFont)
                if (g.c == c)
                    return g;
            return kFont[std::size(kFont) - 1];
        }
    }

    float FocalPixels(const View& view, int height)
    {
        const float halfWidth = 0.5f * static_cast<float>(height) * 4.0f / 3.0f;
        return halfWidth / std::tan(0.5f * view.fovDegrees * kPi / 180.0f);
    }

    Projected Project(const View& view, int width, int height, Point p)
    {
        const Point d = Minus(p, view.position);
        const float* r = view.rotation;
        Projected out;
        out.depth = r[0] * d.x + r[3] * d.y + r[6] * d.z;
        const float up = r[1] * d.x + r[4] * d.y + r[7] * d.z;
        const float right = r[2] * d.x + r[5] * d.y + r[8] * d.z;
        out.inFront = out.depth >= view.nearDistance;
        if (out.depth > 0)
        {
            const float f = FocalPixels(view, height);
            out.x = 0.5f * static_cast<float>(width) + right / out.depth * f;
            out.y = 0.5f * static_cast<float>(height) - up / out.depth * f;
        }
        return out;
    }

    const char* PartName(Part part)
    {
        static const char* const names[] = {"none", "floor", "heading", "head", "neck", "torso", "left arm",
                                            "right arm", "left leg", "right leg", "tail", "first-person left arm",
                                            "first-person right arm", "equipment"};
        const auto i = static_cast<std::size_t>(part);
        return i < std::size(names) ? names[i] : "?";
    }

    Image::Image(int w, int h)
        : width(w),
          height(h),
          rgb(static_cast<std::size_t>(w * h) * 3, 0),
          depth(static_cast<std::size_t>(w * h), kInfinity),
          parts(static_cast<std::size_t>(w * h), Part::None)
    {
    }

    int Image::Count(Part part) const
    {
        return static_cast<int>(std::count(parts.begin(), parts.end(), part));
    }

    void Image::Fill(std::uint8_t r, std::uint8_t g, std::uint8_t b)
    {
        for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
        {
            rgb[i] = r;
            rgb[i + 1] = g;
            rgb[i + 2] = b;
        }
    }

    Image Draw(const Scene& scene, int width, int height)
    {
        Image image(width, height);
        // A sky darker towards the top, so that up and down read at a glance.
        for (int y = 0; y < height; ++y)
        {
            const float t = static_cast<float>(y) / static_cast<float>(height);
            for (int x = 0; x < width; ++x)
            {
                std::uint8_t* p = &image.rgb[static_cast<std::size_t>(y * width + x) * 3];
                p[0] = Byte(0.08f + 0.10f * t);
                p[1] = Byte(0.10f + 0.12f * t);
                p[2] = Byte(0.16f + 0.14f * t);
            }
        }
        Canvas canvas{image, scene.view.nearDistance};
        DrawFloor(canvas, scene);

        View firstPerson = scene.view;
        firstPerson.fovDegrees = scene.firstPersonFOVDegrees;
        for (const Joint& j : scene.joints)
        {
            const View& view = j.firstPerson ? firstPerson : scene.view;
            DrawBone(canvas, view, j.at, j.at, j.discRadius, j.part, true);
            if (j.parent >= 0 && j.parent < static_cast<int>(scene.joints.size()))
                DrawBone(canvas, view, scene.joints[static_cast<std::size_t>(j.parent)].at, j.at, j.boneRadius, j.part,
                         false);
        }

        const std::uint8_t white[3] = {240, 240, 240}, shadow[3] = {0, 0, 0};
        int y = 4;
        for (const std::string& line : scene.labels)
        {
            DrawText(image, 5, y + 1, line, shadow);
            DrawText(image, 4, y, line, white);
            y += 9;
        }
        return image;
    }

    int DrawText(Image& image, int x, int y, const std::string& text, const std::uint8_t colour[3], int scale)
    {
        const int start = x;
        for (char c : text)
        {
            const Glyph& g = GlyphOf(c);
            for (int col = 0; col < 5; ++col)
                for (int row = 0; row < 8; ++row)
                    if (g.columns[col] & (1u << row))
                        for (int sy = 0; sy < scale; ++sy)
                            for (int sx = 0; sx < scale; ++sx)
                            {
                                const int px = x + col * scale + sx, py = y + row * scale + sy;
                                if (px < 0 || py < 0 || px >= image.width || py >= image.height)
                                    continue;
                                std::uint8_t* p = &image.rgb[static_cast<std::size_t>(py * image.width + px) * 3];
                                p[0] = colour[0];
                                p[1] = colour[1];
                                p[2] = colour[2];
                            }
            x += 6 * scale;
        }
        return x - start;
    }

    Image ContactSheet(const std::vector<const Image*>& pictures, int columns)
    {
        constexpr int kGap = 4;
        int cellW = 0, cellH = 0;
        for (const Image* p : pictures)
        {
            cellW = std::max(cellW, p->width);
            cellH = std::max(cellH, p->height);
        }
        columns = std::max(1, std::min(columns, static_cast<int>(pictures.size())));
        const int rows = pictures.empty() ? 0 : (static_cast<int>(pictures.size()) + columns - 1) / columns;
        Image sheet(columns * (cellW + kGap) + kGap, rows * (cellH + kGap) + kGap);
        sheet.Fill(24, 24, 24);
        for (std::size_t i = 0; i < pictures.size(); ++i)
        {
            const Image& p = *pictures[i];
            const int ox = kGap + static_cast<int>(i % static_cast<std::size_t>(columns)) * (cellW + kGap);
            const int oy = kGap + static_cast<int>(i / static_cast<std::size_t>(columns)) * (cellH + kGap);
            for (int y = 0; y < p.height; ++y)
                std::copy_n(&p.rgb[static_cast<std::size_t>(y * p.width) * 3], static_cast<std::size_t>(p.width) * 3,
                            &sheet.rgb[static_cast<std::size_t>((oy + y) * sheet.width + ox) * 3]);
        }
        return sheet;
    }

    bool WritePng(const std::string& path, const Image& image)
    {
        if (image.width <= 0 || image.height <= 0)
            return false;
        return stbi_write_png(path.c_str(), image.width, image.height, 3, image.rgb.data(), image.width * 3) != 0;
    }
}
