// Mouse drags, controller motion and keep-in-view, on matrices without any window.
#include <gtest/gtest.h>

#include <cmath>

#include "solidview/navigation.h"

namespace {

using namespace solidview;

// Compares component by component with an absolute tolerance of 1e-5.
void ExpectNear(const Vec3& got, const Vec3& want) {
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1e-5) << "component " << i;
}

// After each SetMode, the first Step only records the position and returns a zero motion. With no
// mode, Step returns nothing. With the right button, rotation is 0.005 per pixel: 20 pixels up
// gives r.x 0.1, and 20 pixels right gives r.y -0.1. With the left button, translation is 0.01 per
// pixel with y flipped: a move of (+50, -20) gives t (0.5, 0.2).
TEST(DragSteps, FirstStepRecordsThenButtonsTranslateOrRotate) {
    DragTracker drag;
    EXPECT_FALSE(drag.Step(5, 5));  // no button: nothing applied
    drag.SetMode(DragTracker::kRight);
    auto first = drag.Step(10, 50);
    ASSERT_TRUE(first);
    ExpectNear(first->r, {0, 0, 0});
    auto up = drag.Step(10, 30);  // 20 pixels up
    ASSERT_TRUE(up);
    ExpectNear(up->r, {0.1f, 0, 0});
    ExpectNear(up->t, {0, 0, 0});
    auto right = drag.Step(30, 30);
    ExpectNear(right->r, {0, -0.1f, 0});

    drag.SetMode(DragTracker::kLeft);  // a new mode starts with a recording step
    ExpectNear(drag.Step(100, 100)->t, {0, 0, 0});
    ExpectNear(drag.Step(150, 80)->t, {0.5f, 0.2f, 0});
    drag.SetMode(DragTracker::kNone);
    EXPECT_FALSE(drag.Step(0, 0));
}

// The vertical slope is tan 30°, half the 60° field of view, using the degrees-to-radians factor.
// Points beyond the far plane or the sides are moved onto them and reported as a change. Points
// nearer than the near plane, even behind the eye, are pulled to z = -10 but report no change.
TEST(KeepInViewClamp, FarPlaneAndSidesClampNearPlaneDoesNotCount) {
    ViewerSettings view;  // fov 60, 256 by 256, depth 10 to 1000
    const float tan_v = std::tan(30 * 0.017453289f);
    struct Case {
        Vec3 in, out;
        bool changed;
    };
    const Case cases[] = {
        {{0, 0, -500}, {0, 0, -500}, false},
        {{0, 0, -2000}, {0, 0, -1000}, true},
        {{0, 0, -1}, {0, 0, -10}, false},  // pulled back to the near plane, not a change
        {{0, 1000, -100}, {0, 100 * tan_v, -100}, true},
        {{-1000, 0, -100}, {-100 * tan_v, 0, -100}, true},
        {{0, 0, 5}, {0, 0, -10}, false},
    };
    KeepInView keep;
    for (const Case& c : cases) {
        Vec3 e = c.in;
        EXPECT_EQ(keep.Clamp(e, view), c.changed);
        ExpectNear(e, c.out);
    }
    // The side slope follows the window's aspect, also after a resize.
    view.width = 512;
    // With width 512 and height 256, the horizontal slope doubles, so x at depth 100 is clamped to
    // 200 · tan 30°.
    Vec3 e{1000, 0, -100};
    EXPECT_TRUE(keep.Clamp(e, view));
    EXPECT_NEAR(e[0], 200 * tan_v, 1e-4);
}

// Element 14 of world2eye sets the eye-space z offset. The tests below read element 12 as the x
// offset.
GrScenePtr OneEntityScene() {
    GrScenePtr scene = GrCreateScene(1, 1, 1);
    scene->entities[0].center = {1, 2, 3, 1};
    MatIdentity(scene->world2eye);
    scene->world2eye[14] = -100;  // the eye 100 units in front of the origin
    return scene;
}

// Traced here: tx 100 gives 10 and ty 20 gives 2, while tz 40 gives -2, so z is scaled and
// negated. Rotations 1000, 2000 and 3000 give -1, -2 and 3.
TEST(ControllerMotion, ScalesAndSigns) {
    KntEvent event{};
    event.tx = 100, event.ty = 20, event.tz = 40, event.rx = 1000, event.ry = 2000, event.rz = 3000;
    const Motion m = ControllerMotion(event);
    ExpectNear(m.t, {10, 2, -2});
    ExpectNear(m.r, {-1, -2, 3});
}

// controlMode 1 moves the eye. Motion t.x = 10 shifts world2eye x by -10 and leaves the entity's
// matrix untouched.
TEST(ApplyMotionTo, EyepointControlMovesTheViewTheOtherWay) {
    GrScenePtr scene = OneEntityScene();
    ViewerSettings s;
    s.controlMode = 1;
    KeepInView keep;
    KntEvent push{};
    push.tx = 100;
    ASSERT_TRUE(ApplyMotion(scene.get(), s, keep, ControllerMotion(push)));
    EXPECT_NEAR(scene->world2eye[12], -10, 1e-5);
    EXPECT_EQ(scene->entities[0].obj2world, kIdentity);
}

// With entity 0 selected, motion goes into its obj2world. The -5000 push would put the centre far
// past depth 1000, so keep-in-view stops it on the far plane. Rotation is about the entity's
// centre, so the centre's world position is unchanged.
TEST(ApplyMotionTo, ObjectControlSlidesTheSelectedEntityAndKeepsItInView) {
    GrScenePtr scene = OneEntityScene();
    ViewerSettings s;
    s.selected = 0;
    KeepInView keep;
    ASSERT_TRUE(ApplyMotion(scene.get(), s, keep, Motion{{5, 0, 0}, {0, 0, 0}}));
    EXPECT_NEAR(scene->entities[0].obj2world[12], 5, 1e-5);
    // Pushed far beyond the far plane: the centre stays on it (eye z = -1000).
    ASSERT_TRUE(ApplyMotion(scene.get(), s, keep, Motion{{0, 0, -5000}, {0, 0, 0}}));
    Vec3 centre_in_world, e;
    MatTransformPoint(centre_in_world, {1, 2, 3}, scene->entities[0].obj2world);
    MatTransformPoint(e, centre_in_world, scene->world2eye);
    EXPECT_NEAR(e[2], -1000, 1e-2);
    // A turn keeps the centre where it is.
    ASSERT_TRUE(ApplyMotion(scene.get(), s, keep, Motion{{0, 0, 0}, {0.5f, 0.2f, 0}}));
    Vec3 after;
    MatTransformPoint(after, {1, 2, 3}, scene->entities[0].obj2world);
    ExpectNear(after, centre_in_world);
}

// A null scene returns false. A selection of -1 is replaced by 1, the entity count here, and the
// motion then moves world2eye by +1 in x, the same sign as the motion, rather than any entity.
// keepInView = 0 switches the clamp off.
TEST(ApplyMotionTo, AnOutOfRangeSelectionMovesTheWholeSceneWithoutAScene) {
    ViewerSettings s;
    KeepInView keep;
    EXPECT_FALSE(ApplyMotion(nullptr, s, keep, Motion{}));
    GrScenePtr scene = OneEntityScene();
    s.selected = -1;
    s.keepInView = 0;
    ASSERT_TRUE(ApplyMotion(scene.get(), s, keep, Motion{{1, 0, 0}, {0, 0, 0}}));
    EXPECT_EQ(s.selected, 1);
    EXPECT_NEAR(scene->world2eye[12], 1, 1e-5);
    EXPECT_EQ(scene->entities[0].obj2world, kIdentity);
}

}  // namespace
