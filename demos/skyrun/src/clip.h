// Cutting a line to what can be drawn: first to the depth range in front of the eye (so that
// projecting never divides by zero or flips a point from behind), then to the window.
#pragma once

#include "solidview/matrix.h"

namespace skyrun {

inline constexpr float kNearZ = -40.0f;
inline constexpr float kFarZ = -3500.0f;

// Keeps the part of the eye-space segment between the near and the far plane; false when
// nothing of it lies there (both ends in front of the near or both beyond the far plane).
bool ClipDepth(solidview::Vec3& a, solidview::Vec3& b);

// Cohen-Sutherland clipping of a screen segment to the rectangle; false when it misses it.
bool ClipRect(solidview::Vec3& a, solidview::Vec3& b, float xmin, float xmax, float ymin,
              float ymax);

}  // namespace skyrun
