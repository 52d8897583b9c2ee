/*
 * Small 4x4 matrix and 3-vector helpers on flat 16-float arrays. MatMultiply combines row i of a
 * with column j of b at index 4*i+j. MatTransformPoint and MatRotateVector treat a point as a row
 * vector multiplied on the left, taking translation from elements 12..14. MatMultiply,
 * MatRigidInverse, the two transforms and VecCross build their result in a local before assigning
 * it, so out may be one of the inputs; UnitCross relies on VecNormalize handling the same case.
 */
#include "solidview/matrix.h"

#include <cmath>

namespace solidview {

void MatIdentity(Mat4& m) {
    m = kIdentity;
}

void MatCopy(Mat4& dst, const Mat4& src) {
    dst = src;
}

void MatSet(Mat4& m, float e0, float e1, float e2, float e3, float e4, float e5, float e6, float e7,
            float e8, float e9, float e10, float e11, float e12, float e13, float e14, float e15) {
    m = {e0, e1, e2, e3, e4, e5, e6, e7, e8, e9, e10, e11, e12, e13, e14, e15};
}

// Each result element (i, j) is the dot product of row i of a with column j of b; r is a separate
// local so out may alias a or b.
void MatMultiply(Mat4& out, const Mat4& a, const Mat4& b) {
    Mat4 r;
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t j = 0; j < 4; ++j) {
            float sum = 0;
            for (std::size_t k = 0; k < 4; ++k) sum += a[4 * i + k] * b[4 * k + j];
            r[4 * i + j] = sum;
        }
    out = r;
}

// Valid only when the upper 3x3 block is orthonormal and the translation sits in 12..14. The
// rotation block is transposed, and each new translation component is minus the dot product of the
// old translation with one row of that block.
void MatRigidInverse(Mat4& out, const Mat4& m) {
    const Mat4 r{m[0],
                 m[4],
                 m[8],
                 0,
                 m[1],
                 m[5],
                 m[9],
                 0,
                 m[2],
                 m[6],
                 m[10],
                 0,
                 -(m[12] * m[0] + m[13] * m[1] + m[14] * m[2]),
                 -(m[12] * m[4] + m[13] * m[5] + m[14] * m[6]),
                 -(m[12] * m[8] + m[13] * m[9] + m[14] * m[10]),
                 1};
    out = r;
}

// Rotates about the direction of v by an angle of |v| * s radians; for example v = (0, 0, 2) and s
// = 0.5 give the z axis and 1 radian. An axis shorter than 0.0001 yields the identity instead of
// dividing by nearly zero.
void MatRotation(Mat4& m, const Vec3& v, float s) {
    const float d = VecLength(v);
    if (d < 0.0001f) {
        m = kIdentity;
        return;
    }
    const float kx = v[0] / d, ky = v[1] / d, kz = v[2] / d;
    const float theta = d * s;
    const float c = std::cos(theta), n = std::sin(theta), t = 1 - c;
    // The upper 3x3 block is the axis-angle form c*I + t*k*kT plus the sine cross-product terms;
    // the last row and column stay those of the identity.
    m = {c + kx * kx * t,
         kx * ky * t - kz * n,
         kx * kz * t + ky * n,
         0,
         kx * ky * t + kz * n,
         c + ky * ky * t,
         ky * kz * t - kx * n,
         0,
         kx * kz * t - ky * n,
         ky * kz * t + kx * n,
         c + kz * kz * t,
         0,
         0,
         0,
         0,
         1};
}

// Row vector times matrix: x = p0*m0 + p1*m4 + p2*m8 + m12, and likewise for y and z using the
// next columns.
void MatTransformPoint(Vec3& out, const Vec3& p, const Mat4& m) {
    const Vec3 r{m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12],
                 m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13],
                 m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]};
    out = r;
}

// Same as MatTransformPoint without the translation, as needed for directions such as normals.
void MatRotateVector(Vec3& out, const Vec3& v, const Mat4& m) {
    const Vec3 r{m[0] * v[0] + m[4] * v[1] + m[8] * v[2], m[1] * v[0] + m[5] * v[1] + m[9] * v[2],
                 m[2] * v[0] + m[6] * v[1] + m[10] * v[2]};
    out = r;
}

float VecLength(const Vec3& v) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

void VecCross(Vec3& out, const Vec3& u, const Vec3& v) {
    const Vec3 r{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    out = r;
}

// A squared length within 0.00001 of 1 is returned unchanged, skipping the square root. A
// near-zero vector becomes (0, 0, 0). For example, (3, 4, 0) gives s = 25 and len = 5, so the
// result is (0.6, 0.8, 0).
void VecNormalize(Vec3& out, const Vec3& v) {
    const float s = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    if (std::fabs(s - 1) < 0.00001f) {
        out = v;
    } else if (std::fabs(s) >= 0.00001f) {
        const float len = std::sqrt(s);
        out = {v[0] / len, v[1] / len, v[2] / len};
    } else {
        out = {0, 0, 0};
    }
}

// Unit normal of the plane through u and v; parallel or zero inputs give (0, 0, 0).
Vec3 UnitCross(const Vec3& u, const Vec3& v) {
    Vec3 n;
    VecCross(n, u, v);
    VecNormalize(n, n);
    return n;
}

}  // namespace solidview
