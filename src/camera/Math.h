// Vectors, row-major 3x3 matrices and quaternions as the camera placement
// uses them on the game's node transforms (floats, as the game stores them).
#pragma once

#include <cmath>

namespace Lorvane
{
    struct Vec3
    {
        float x = 0.0f;
        float y = 0.0f;
        float z = 0.0f;
    };

    inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    inline Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }

    // m[row * 3 + column].
    struct Mat3
    {
        float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

        float operator()(int row, int column) const { return m[row * 3 + column]; }
        float& operator()(int row, int column) { return m[row * 3 + column]; }
    };

    inline Vec3 operator*(const Mat3& r, Vec3 v)
    {
        return {r(0, 0) * v.x + r(0, 1) * v.y + r(0, 2) * v.z, r(1, 0) * v.x + r(1, 1) * v.y + r(1, 2) * v.z,
                r(2, 0) * v.x + r(2, 1) * v.y + r(2, 2) * v.z};
    }

    inline Mat3 operator*(const Mat3& a, const Mat3& b)
    {
        Mat3 out;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                out(i, j) = a(i, 0) * b(0, j) + a(i, 1) * b(1, j) + a(i, 2) * b(2, j);
        return out;
    }

    inline Mat3 Transpose(const Mat3& a)
    {
        Mat3 out;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                out(i, j) = a(j, i);
        return out;
    }

    // The inverse by the adjugate over the determinant. A singular matrix has
    // none: when 1 / determinant is not finite (a zero, a denormal or a NaN
    // determinant) the transpose stands in, the inverse of the pure rotation
    // such a matrix was meant to be, so callers never see infinities.
    inline Mat3 Inverse(const Mat3& a)
    {
        const float c00 = a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1);
        const float c01 = a(1, 2) * a(2, 0) - a(1, 0) * a(2, 2);
        const float c02 = a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0);
        const float k = 1.0f / (a(0, 0) * c00 + a(0, 1) * c01 + a(0, 2) * c02);
        if (!std::isfinite(k))
            return Transpose(a);
        Mat3 out;
        out(0, 0) = c00 * k;
        out(0, 1) = (a(0, 2) * a(2, 1) - a(0, 1) * a(2, 2)) * k;
        out(0, 2) = (a(0, 1) * a(1, 2) - a(0, 2) * a(1, 1)) * k;
        out(1, 0) = c01 * k;
        out(1, 1) = (a(0, 0) * a(2, 2) - a(0, 2) * a(2, 0)) * k;
        out(1, 2) = (a(0, 2) * a(1, 0) - a(0, 0) * a(1, 2)) * k;
        out(2, 0) = c02 * k;
        out(2, 1) = (a(0, 1) * a(2, 0) - a(0, 0) * a(2, 1)) * k;
        out(2, 2) = (a(0, 0) * a(1, 1) - a(0, 1) * a(1, 0)) * k;
        return out;
    }

    // E(a, b, c) = Rx(a) * Ry(b) * Rz(c), right-handed.
    inline Mat3 Euler(float a, float b, float c)
    {
        const float sa = std::sin(a), ca = std::cos(a);
        const float sb = std::sin(b), cb = std::cos(b);
        const float sc = std::sin(c), cc = std::cos(c);
        Mat3 out;
        out(0, 0) = cb * cc;
        out(0, 1) = -cb * sc;
        out(0, 2) = sb;
        out(1, 0) = sa * sb * cc + ca * sc;
        out(1, 1) = ca * cc - sa * sb * sc;
        out(1, 2) = -sa * cb;
        out(2, 0) = sa * sc - ca * sb * cc;
        out(2, 1) = ca * sb * sc + sa * cc;
        out(2, 2) = ca * cb;
        return out;
    }

    struct Quat
    {
        float w = 1.0f;
        float x = 0.0f;
        float y = 0.0f;
        float z = 0.0f;
    };

    // The standard conversion: the trace branch when the trace is positive,
    // otherwise the branch of the largest diagonal element.
    inline Quat ToQuat(const Mat3& r)
    {
        Quat q;
        const float trace = r(0, 0) + r(1, 1) + r(2, 2);
        if (trace > 0.0f)
        {
            const float root = std::sqrt(trace + 1.0f);
            q.w = 0.5f * root;
            const float k = 0.5f / root;
            q.x = (r(2, 1) - r(1, 2)) * k;
            q.y = (r(0, 2) - r(2, 0)) * k;
            q.z = (r(1, 0) - r(0, 1)) * k;
        }
        else if (r(0, 0) >= r(1, 1) && r(0, 0) >= r(2, 2))
        {
            const float root = std::sqrt(1.0f + r(0, 0) - r(1, 1) - r(2, 2));
            const float k = 0.5f / root;
            q.x = 0.5f * root;
            q.y = (r(0, 1) + r(1, 0)) * k;
            q.z = (r(0, 2) + r(2, 0)) * k;
            q.w = (r(2, 1) - r(1, 2)) * k;
        }
        else if (r(1, 1) >= r(2, 2))
        {
            const float root = std::sqrt(1.0f + r(1, 1) - r(0, 0) - r(2, 2));
            const float k = 0.5f / root;
            q.y = 0.5f * root;
            q.x = (r(0, 1) + r(1, 0)) * k;
            q.z = (r(1, 2) + r(2, 1)) * k;
            q.w = (r(0, 2) - r(2, 0)) * k;
        }
        else
        {
            const float root = std::sqrt(1.0f + r(2, 2) - r(0, 0) - r(1, 1));
            const float k = 0.5f / root;
            q.z = 0.5f * root;
            q.x = (r(0, 2) + r(2, 0)) * k;
            q.y = (r(1, 2) + r(2, 1)) * k;
            q.w = (r(1, 0) - r(0, 1)) * k;
        }
        return q;
    }

    // The standard formula, without normalising the quaternion.
    inline Mat3 ToMatrix(const Quat& q)
    {
        Mat3 r;
        r(0, 0) = 1.0f - 2.0f * q.y * q.y - 2.0f * q.z * q.z;
        r(0, 1) = 2.0f * (q.x * q.y - q.w * q.z);
        r(0, 2) = 2.0f * (q.x * q.z + q.w * q.y);
        r(1, 0) = 2.0f * (q.x * q.y + q.w * q.z);
        r(1, 1) = 1.0f - 2.0f * q.x * q.x - 2.0f * q.z * q.z;
        r(1, 2) = 2.0f * (q.y * q.z - q.w * q.x);
        r(2, 0) = 2.0f * (q.x * q.z - q.w * q.y);
        r(2, 1) = 2.0f * (q.y * q.z + q.w * q.x);
        r(2, 2) = 1.0f - 2.0f * q.x * q.x - 2.0f * q.y * q.y;
        return r;
    }

    // Spherical interpolation from q1 towards q2 by t. Nearly equal
    // quaternions (|dot| > 0.999999) take linear weights instead of dividing
    // by a tiny sine; for opposite signs the second weight is negated so the
    // shorter arc is taken.
    inline Quat Slerp(const Quat& q1, const Quat& q2, float t)
    {
        float dot = q1.w * q2.w + q1.x * q2.x + q1.y * q2.y + q1.z * q2.z;
        const bool negative = dot < 0.0f;
        if (negative)
            dot = -dot;
        float w1, w2;
        if (dot > 0.999999)
        {
            w1 = 1.0f - t;
            w2 = t;
        }
        else
        {
            const float theta = std::acos(dot);
            const float sine = std::sin(theta);
            w1 = std::sin((1.0f - t) * theta) / sine;
            w2 = std::sin(t * theta) / sine;
        }
        if (negative)
            w2 = -w2;
        return {w1 * q1.w + w2 * q2.w, w1 * q1.x + w2 * q2.x, w1 * q1.y + w2 * q2.y, w1 * q1.z + w2 * q2.z};
    }

    // ---- the game's node transforms as values ---------------------------------

    inline Vec3 LoadVec3(const float* p) { return {p[0], p[1], p[2]}; }
    inline void StoreVec3(float* p, Vec3 v)
    {
        p[0] = v.x;
        p[1] = v.y;
        p[2] = v.z;
    }
    inline Mat3 LoadMat3(const float* p)
    {
        Mat3 r;
        for (int i = 0; i < 9; ++i)
            r.m[i] = p[i];
        return r;
    }
    inline void StoreMat3(float* p, const Mat3& r)
    {
        for (int i = 0; i < 9; ++i)
            p[i] = r.m[i];
    }
}
