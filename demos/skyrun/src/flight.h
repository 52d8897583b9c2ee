// The eye's flight: the camera (world to eye), how a motion event moves it, and the projection
// onto the window. The eye turns about itself and never sinks below height 1.
#pragma once

#include <cstdint>

#include "solidview/matrix.h"

namespace skyrun {

using solidview::Mat4;
using solidview::Vec3;

// The six axes of a motion event.
struct Axes {
    std::int32_t tx, ty, tz, rx, ry, rz;
};

inline constexpr float kMinEyeHeight = 1.0f;

// The eye at world (0, 100, 800), looking along -z.
Mat4 start_camera();

// One motion step. Without free rotation only the turn about the vertical axis is kept, so
// the eye stays level.
void apply_motion(Mat4& camera, const Axes& axes, bool free_rotation);

// The pinhole projection P: divided by its fourth row it maps eye-space (x, y, z) to
// (x, y) / (-z·tan(π/3600)).
Mat4 projection();

// Eye space to window pixels for a square of side s: P, then y pointing down, then the centre
// of the projection moved to (s/2, s/2).
Mat4 screen_transform(float s);

// The point transform with the division by the fourth row.
Vec3 transform_divided(const Vec3& p, const Mat4& m);

}  // namespace skyrun
