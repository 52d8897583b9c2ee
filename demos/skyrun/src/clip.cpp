#include "clip.h"

namespace skyrun {
namespace {

using solidview::Vec3;

// Moves `moving` along the segment to the depth z.
void slide_to_depth(Vec3& moving, const Vec3& other, float z) {
    const float t = (z - moving[2]) / (other[2] - moving[2]);
    moving = {moving[0] + t * (other[0] - moving[0]), moving[1] + t * (other[1] - moving[1]), z};
}

bool in_range(float z) {
    return z > kFarZ && z < kNearZ;
}

enum Outcode : unsigned { kLeft = 1, kRight = 2, kBelow = 4, kAbove = 8 };

unsigned outcode(const Vec3& p, float xmin, float xmax, float ymin, float ymax) {
    unsigned code = 0;
    if (p[0] < xmin) code |= kLeft;
    if (p[0] > xmax) code |= kRight;
    if (p[1] < ymin) code |= kBelow;
    if (p[1] > ymax) code |= kAbove;
    return code;
}

// Moves `p` along the line through `other` to x (or, with `axis` 1, to y) = `border`. A line
// parallel to the border never gets here with an end beyond it (the common-bit test drops it),
// but the guard keeps a degenerate one from dividing by zero.
void cut(Vec3& p, const Vec3& other, std::size_t axis, float border) {
    const float span = other[axis] - p[axis];
    if (span == 0) return;
    const float t = (border - p[axis]) / span;
    const std::size_t cross = 1 - axis;
    p[cross] += t * (other[cross] - p[cross]);
    p[axis] = border;
}

void cut_end(Vec3& p, const Vec3& other, float xmin, float xmax, float ymin, float ymax) {
    if (p[0] < xmin) cut(p, other, 0, xmin);
    if (p[0] > xmax) cut(p, other, 0, xmax);
    if (p[1] < ymin) cut(p, other, 1, ymin);
    if (p[1] > ymax) cut(p, other, 1, ymax);
}

}  // namespace

bool ClipDepth(Vec3& a, Vec3& b) {
    if (in_range(a[2]) && in_range(b[2])) return true;
    if ((a[2] > kNearZ && b[2] > kNearZ) || (a[2] < kFarZ && b[2] < kFarZ)) return false;
    Vec3& nearer = a[2] > b[2] ? a : b;
    Vec3& farther = a[2] > b[2] ? b : a;
    if (nearer[2] > kNearZ && nearer[2] != farther[2]) slide_to_depth(nearer, farther, kNearZ);
    if (farther[2] < kFarZ && farther[2] != nearer[2]) slide_to_depth(farther, nearer, kFarZ);
    return true;
}

bool ClipRect(Vec3& a, Vec3& b, float xmin, float xmax, float ymin, float ymax) {
    const unsigned code_a = outcode(a, xmin, xmax, ymin, ymax);
    const unsigned code_b = outcode(b, xmin, xmax, ymin, ymax);
    if ((code_a | code_b) == 0) return true;
    if ((code_a & code_b) != 0) return false;
    const Vec3 a0 = a;
    cut_end(a, b, xmin, xmax, ymin, ymax);
    cut_end(b, a0, xmin, xmax, ymin, ymax);
    return (outcode(a, xmin, xmax, ymin, ymax) & outcode(b, xmin, xmax, ymin, ymax)) == 0;
}

}  // namespace skyrun
