// Inputs the placement operations share for one root: T's world scale s,
// v = GetCameraOffset(s) and w = T's world rotation * v.
#pragma once

#include "camera/Controller.h"

struct LorvaneSE::Placement
{
    float scale = 1.0f;
    Lorvane::Vec3 offset;       // v
    Lorvane::Vec3 worldOffset;  // w
    Lorvane::Mat3 rotation;     // T's world rotation
};
