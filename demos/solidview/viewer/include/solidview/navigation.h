// Moving objects and the eye: mouse drags and controller motion become a translation t and a
// rotation vector r in eye coordinates (x right, y up, z toward the viewer), applied to the
// selected entity, the whole scene or the eye.
#pragma once

#include <optional>

#include "knt/records.h"
#include "solidview/matrix.h"
#include "solidview/viewer_settings.h"

namespace solidview {

struct Motion {
    Vec3 t{0, 0, 0};
    Vec3 r{0, 0, 0};
};

// Clamps an eye-space point into the view volume. The side slopes follow the field of view
// and the window's aspect, recomputed whenever either has changed.
class KeepInView {
  public:
    // True when a side or the far plane had to move the point; a point in front of the near
    // plane is pulled back to it without counting as a change.
    bool Clamp(Vec3& e, const ViewerSettings& view);

  private:
    float fov_ = -1, aspect_ = -1;
    float tanV_ = 0, tanH_ = 0;
};

// Mouse drags: the left button translates, the right one rotates.
class DragTracker {
  public:
    enum Mode { kNone = 0, kLeft = 1, kRight = 2 };
    void SetMode(int mode) { mode_ = mode; }
    int mode() const { return mode_; }
    // The motion of one mouse step, or nothing when no button is down. The first step of a
    // drag only records the position.
    std::optional<Motion> Step(int x, int y);

  private:
    int mode_ = kNone;
    int previousMode_ = kNone;
    int lastX_ = 0, lastY_ = 0;
};

// The motion a controller event of type motion asks for (the period is not used).
Motion ControllerMotion(const KntEvent& event);

// Turns M's object about its centre c and slides it along the screen axes, Q being the
// world-to-eye transform; with `keep`, its centre is kept in the view volume.
void MoveObject(const Motion& m, Mat4& M, const Vec4& c, const Mat4& Q, KeepInView* keep,
                const ViewerSettings& view);
// Turns the eye by r and moves it by t (both already negated for eyepoint control).
void MoveEye(const Motion& m, Mat4& M);

// Applies the motion to what the settings select (object or eyepoint control). False without a
// scene. A selection outside the entities becomes the whole scene.
bool ApplyMotion(GrScene* scene, ViewerSettings& settings, KeepInView& keep, const Motion& m);

}  // namespace solidview
