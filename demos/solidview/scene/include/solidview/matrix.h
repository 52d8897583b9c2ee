// Matrix and vector routines on the scene's float layouts. Every output may be the same
// object as an input. Matrices are column-major and rigid (rotation and translation).
#pragma once

#include "solidview/scene.h"

namespace solidview {

using Vec3 = std::array<float, 3>;

void MatIdentity(Mat4& m);
void MatCopy(Mat4& dst, const Mat4& src);
void MatSet(Mat4& m, float e0, float e1, float e2, float e3, float e4, float e5, float e6, float e7,
            float e8, float e9, float e10, float e11, float e12, float e13, float e14, float e15);
// As a transform, out applies `a` first, then `b`.
void MatMultiply(Mat4& out, const Mat4& a, const Mat4& b);
void MatRigidInverse(Mat4& out, const Mat4& m);
// Rotation about the axis of v by |v|·s radians; identity when |v| is below 0.0001.
void MatRotation(Mat4& m, const Vec3& v, float s);
void MatTransformPoint(Vec3& out, const Vec3& p, const Mat4& m);
void MatRotateVector(Vec3& out, const Vec3& v, const Mat4& m);

float VecLength(const Vec3& v);
void VecCross(Vec3& out, const Vec3& u, const Vec3& v);
// Unit vector; nearly-unit input is copied unchanged and a near-zero one gives (0, 0, 0).
void VecNormalize(Vec3& out, const Vec3& v);

inline Vec3 Xyz(const Vec4& v) {
    return {v[0], v[1], v[2]};
}
inline Vec3 VecSub(const Vec3& a, const Vec3& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
// The normalized cross product u × v.
Vec3 UnitCross(const Vec3& u, const Vec3& v);

}  // namespace solidview
