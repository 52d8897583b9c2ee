/*
 * Turns input into Motion values and applies them to scene matrices. DragTracker and
 * ControllerMotion produce a Motion, ApplyMotion sends it to MoveObject or MoveEye, and KeepInView
 * caches its slopes between calls.
 */
#include "solidview/navigation.h"

#include <cmath>

namespace solidview {

namespace {

Mat4 Translation(const Vec3& v) {
    Mat4 t = kIdentity;
    // The translation sits in elements 12..14 of the matrix.
    t[12] = v[0], t[13] = v[1], t[14] = v[2];
    return t;
}

// Right-multiplies, so the translation is applied in M's own frame.
void Translate(Mat4& M, const Vec3& v) {
    MatMultiply(M, M, Translation(v));
}

Vec3 Negated(const Vec3& v) {
    return {-v[0], -v[1], -v[2]};
}

}  // namespace

bool KeepInView::Clamp(Vec3& e, const ViewerSettings& view) {
    const float aspect =
        view.height > 0 ? static_cast<float>(view.width) / static_cast<float>(view.height) : 1.0f;
    if (view.fov != fov_ || aspect != aspect_) {
        fov_ = view.fov;
        aspect_ = aspect;
        // Converts half the field of view from degrees to radians; fov 60 gives tanV ≈ 0.577, and
        // aspect 2 gives tanH ≈ 1.155.
        tanV_ = std::tan(view.fov / 2 * 0.017453289f);
        tanH_ = aspect * tanV_;
    }
    bool changed = false;
    // The eye looks down -z, so depth is -z. Depth is clamped before the sides, because the side
    // bounds use the clamped z.
    const float depth = -e[2];
    if (depth > view.zFar) {
        e[2] = -view.zFar;
        changed = true;
    } else if (depth < view.zNear) {
        e[2] = -view.zNear;
    }
    // At depth d a coordinate is held within ±d·slope; at depth 100 with tanV 0.577, y is clamped
    // to [-57.7, 57.7].
    auto side = [&](float& v, float slope) {
        if (v > -e[2] * slope) {
            v = -e[2] * slope;
            changed = true;
        }
        if (v < e[2] * slope) {
            v = e[2] * slope;
            changed = true;
        }
    };
    side(e[1], tanV_);
    side(e[0], tanH_);
    return changed;
}

std::optional<Motion> DragTracker::Step(int x, int y) {
    float dx = 0, dy = 0;
    // The first step after a mode change leaves dx and dy at 0 and only records the position. A
    // step toward smaller y gives a positive dy.
    if (mode_ == previousMode_) {
        dx = static_cast<float>(x - lastX_);
        dy = static_cast<float>(lastY_ - y);
    }
    std::optional<Motion> motion;
    if (mode_ == kLeft) {
        motion = Motion{};
        // A 100-pixel drag moves 1 unit; for rotation, a 200-pixel rightward drag gives r[1] = -1.
        motion->t = {dx / 100, dy / 100, 0};
    } else if (mode_ == kRight) {
        motion = Motion{};
        motion->r = {dy / 200, -dx / 200, 0};
    }
    previousMode_ = mode_;
    lastX_ = x, lastY_ = y;
    return motion;
}

Motion ControllerMotion(const KntEvent& event) {
    const auto f = [](std::int32_t v) { return static_cast<float>(v); };
    Motion m;
    // The z translation and the x and y rotations are negated; rz keeps its sign.
    m.t = {0.1f * f(event.tx), 0.1f * f(event.ty), -0.05f * f(event.tz)};
    m.r = {-0.001f * f(event.rx), -0.001f * f(event.ry), 0.001f * f(event.rz)};
    return m;
}

void MoveObject(const Motion& m, Mat4& M, const Vec4& c, const Mat4& Q, KeepInView* keep,
                const ViewerSettings& view) {
    Mat4 Qi;
    // Qi turns eye-space vectors into the frame of M, so t and r are rotated back before they are
    // applied.
    MatRigidInverse(Qi, Q);
    Vec3 tw, rw;
    MatRotateVector(tw, m.t, Qi);
    MatRotateVector(rw, m.r, Qi);
    Translate(M, tw);
    const Vec3 centre = Xyz(c);
    // The centre is clamped in eye space, and the correction e - e0 is rotated back and added as
    // an extra translation.
    if (keep) {
        Vec3 in_world, e;
        MatTransformPoint(in_world, centre, M);
        MatTransformPoint(e, in_world, Q);
        const Vec3 e0 = e;
        if (keep->Clamp(e, view)) {
            Vec3 dw;
            MatRotateVector(dw, VecSub(e, e0), Qi);
            Translate(M, dw);
        }
    }
    // The rotation is wrapped in translations by -p and p, so the object's current centre p stays
    // in place.
    Vec3 p;
    MatTransformPoint(p, centre, M);
    Mat4 rotation;
    MatRotation(rotation, rw, 1);
    Translate(M, Negated(p));
    MatMultiply(M, M, rotation);
    Translate(M, p);
}

void MoveEye(const Motion& m, Mat4& M) {
    Mat4 rotation;
    MatRotation(rotation, m.r, 1);
    MatMultiply(M, M, rotation);
    // The translation is added directly to the translation elements after the rotation.
    M[12] += m.t[0], M[13] += m.t[1], M[14] += m.t[2];
}

bool ApplyMotion(GrScene* scene, ViewerSettings& s, KeepInView& keep, const Motion& m) {
    if (!scene) return false;
    if (s.controlMode == 0) {
        // A negative selection is written back as the whole scene.
        if (s.selected < 0) s.selected = scene->numEntities;
        KeepInView* clamp = s.keepInView ? &keep : nullptr;
        if (s.selected < scene->numEntities) {
            GrEntity& e = scene->entities[static_cast<std::size_t>(s.selected)];
            MoveObject(m, e.obj2world, e.center, scene->world2eye, clamp, s);
        } else {
            // With the identity as Q, the whole scene is moved directly in eye coordinates.
            MoveObject(m, scene->world2eye, scene->center, kIdentity, clamp, s);
        }
    } else {
        // Eyepoint control negates t and r, so the eye moves opposite to how an object would move.
        MoveEye(Motion{Negated(m.t), Negated(m.r)}, scene->world2eye);
    }
    return true;
}

}  // namespace solidview
