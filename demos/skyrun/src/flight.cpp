/*
 * Builds the camera, a column-major world-to-eye matrix with its translation in elements 12 to 14,
 * and moves it by motion events. It also builds the eye-to-pixel matrix from projection, a y flip
 * and centring. transform_divided applies either matrix with the perspective divide.
 */
#include "flight.h"

#include <cmath>
#include <numbers>

namespace skyrun {

using solidview::MatMultiply;
using solidview::MatRigidInverse;
using solidview::MatRotation;
using solidview::MatSet;

Mat4 start_camera() {
    Mat4 camera;
    solidview::MatIdentity(camera);
    // The camera holds the negated eye position, so an eye at (0, 100, 800) gives (0, -100, -800).
    camera[12] = 0;
    camera[13] = -100;
    camera[14] = -800;
    return camera;
}

void apply_motion(Mat4& camera, const Axes& axes, bool free_rotation) {
    // An axis value of 100 moves the camera by 10 units in one step.
    const Vec3 t{0.1f * static_cast<float>(axes.tx), 0.1f * static_cast<float>(axes.ty),
                 0.1f * static_cast<float>(axes.tz)};
    Vec3 r{0.001f * static_cast<float>(axes.rx), 0.001f * static_cast<float>(axes.ry),
           0.001f * static_cast<float>(axes.rz)};
    if (!free_rotation) r[0] = r[2] = 0;
    r[2] = -r[2];
    Mat4 turn;
    MatRotation(turn, r, 1);
    MatMultiply(camera, camera, turn);
    camera[12] -= t[0];
    camera[13] -= t[1];
    camera[14] += t[2];
    Mat4 eye;
    MatRigidInverse(eye, camera);
    // The height is read from the eye-to-world inverse. A clamped eye is inverted back so that
    // camera and eye agree.
    if (eye[13] < kMinEyeHeight) {
        eye[13] = kMinEyeHeight;
        MatRigidInverse(camera, eye);
    }
}

Mat4 projection() {
    Mat4 p;
    // Element 11 puts -z·tan(π/3600) into w, so the divide yields x and y over that value.
    MatSet(p, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, -std::tan(std::numbers::pi_v<float> / 3600), 0, 0,
           0, 0);
    return p;
}

Mat4 screen_transform(float s) {
    Mat4 flip, centre, out;
    MatSet(flip, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    MatSet(centre, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, s / 2, s / 2, 0, 1);
    MatMultiply(out, projection(), flip);
    MatMultiply(out, out, centre);
    return out;
}

Vec3 transform_divided(const Vec3& p, const Mat4& m) {
    const float x = m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12];
    const float y = m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13];
    const float z = m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14];
    const float w = m[3] * p[0] + m[7] * p[1] + m[11] * p[2] + m[15];
    return {x / w, y / w, z / w};
}

}  // namespace skyrun
