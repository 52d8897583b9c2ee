// The eye's flight: motion steps with and without free rotation, the height clamp, the buttons
// and the reset to the start view.
#include <gtest/gtest.h>

#include <cmath>

#include "flight.h"
#include "flythrough.h"

namespace {

using skyrun::Axes;
using skyrun::Mat4;
using skyrun::Vec3;

// Where the eye is and where it looks, in world coordinates.
struct Pose {
    // Eye position and the world directions of the eye's -z (forward) and +y (up).
    Vec3 eye, forward, up;
};

// The camera maps world to eye, so its rigid inverse maps eye to world. Its translation (elements
// 12 to 14) is the eye position, and rotating eye -z and +y with it gives forward and up.
Pose pose(const Mat4& camera) {
    Mat4 e;
    solidview::MatRigidInverse(e, camera);
    Vec3 forward, up;
    solidview::MatRotateVector(forward, {0, 0, -1}, e);
    solidview::MatRotateVector(up, {0, 1, 0}, e);
    return {{e[12], e[13], e[14]}, forward, up};
}

// Per-component check within 1e-3.
void expect_vec(const Vec3& got, const Vec3& want, const std::string& what) {
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(got[i], want[i], 1e-3f) << what << " [" << i << "]";
}

// The expected turn for an axis value of 100 is 0.1 radian, so these give the turned forward and
// up vectors.
const float s1 = std::sin(0.1f), c1 = std::cos(0.1f);

// The start pose is the reference every case below is measured from.
TEST(SkyrunFlight, StartsAtHeight100LookingAlongMinusZ) {
    const Pose p = pose(skyrun::start_camera());
    expect_vec(p.eye, {0, 100, 800}, "eye");
    expect_vec(p.forward, {0, 0, -1}, "forward");
    expect_vec(p.up, {0, 1, 0}, "up");
}

// Each case starts from a fresh start camera. A translation axis of 100 moves 10 units. Tilt and
// roll change the view only with free rotation; turning works either way. A drop of -2000 would
// reach y = -100 and stops at y = 1, and -5000 with forward 300 ends at y = 1 after moving 30
// forward.
TEST(SkyrunFlight, OneMotionStepFromTheStart) {
    struct Case {
        const char* what;
        Axes axes;
        bool free_rotation;
        Pose after;
    };
    const Case cases[] = {
        {"right", {100, 0, 0, 0, 0, 0}, false, {{10, 100, 800}, {0, 0, -1}, {0, 1, 0}}},
        {"up", {0, 100, 0, 0, 0, 0}, false, {{0, 110, 800}, {0, 0, -1}, {0, 1, 0}}},
        {"forward", {0, 0, 100, 0, 0, 0}, false, {{0, 100, 790}, {0, 0, -1}, {0, 1, 0}}},
        {"turn left", {0, 0, 0, 0, 100, 0}, false, {{0, 100, 800}, {-s1, 0, -c1}, {0, 1, 0}}},
        {"tilt ignored", {0, 0, 0, 100, 0, 0}, false, {{0, 100, 800}, {0, 0, -1}, {0, 1, 0}}},
        {"roll ignored", {0, 0, 0, 0, 0, 100}, false, {{0, 100, 800}, {0, 0, -1}, {0, 1, 0}}},
        {"tilt up", {0, 0, 0, 100, 0, 0}, true, {{0, 100, 800}, {0, s1, -c1}, {0, c1, s1}}},
        {"roll", {0, 0, 0, 0, 0, 100}, true, {{0, 100, 800}, {0, 0, -1}, {s1, c1, 0}}},
        {"turn with free rotation",
         {0, 0, 0, 0, 100, 0},
         true,
         {{0, 100, 800}, {-s1, 0, -c1}, {0, 1, 0}}},
        {"down to the ground stops at 1",
         {0, -2000, 0, 0, 0, 0},
         false,
         {{0, 1, 800}, {0, 0, -1}, {0, 1, 0}}},
        {"down and forward", {0, -5000, 300, 0, 0, 0}, false, {{0, 1, 770}, {0, 0, -1}, {0, 1, 0}}},
    };
    for (const Case& c : cases) {
        Mat4 camera = skyrun::start_camera();
        // The last argument is the free-rotation switch.
        skyrun::apply_motion(camera, c.axes, c.free_rotation);
        const Pose p = pose(camera);
        expect_vec(p.eye, c.after.eye, std::string(c.what) + " eye");
        expect_vec(p.forward, c.after.forward, std::string(c.what) + " forward");
        expect_vec(p.up, c.after.up, std::string(c.what) + " up");
    }
}

// The second step moves along the turned view: 10 units along (-s1, 0, -c1).
TEST(SkyrunFlight, MovesAlongTheTurnedView) {
    Mat4 camera = skyrun::start_camera();
    skyrun::apply_motion(camera, {0, 0, 0, 0, 100, 0}, false);
    skyrun::apply_motion(camera, {0, 0, 100, 0, 0, 0}, false);
    expect_vec(pose(camera).eye, {-10 * s1, 100, 800 - 10 * c1}, "eye");
}

TEST(SkyrunFlight, TiltedEyeStillStopsAboveTheGround) {
    Mat4 camera = skyrun::start_camera();
    // Looks down by 0.3 radian before flying forward.
    skyrun::apply_motion(camera, {0, 0, 0, -300, 0, 0}, true);  // look down
    // 20 steps of 100 units would take the eye far below the ground; the clamp holds it at 1 while
    // the tilted forward keeps pointing down.
    for (int i = 0; i < 20; ++i) skyrun::apply_motion(camera, {0, 0, 1000, 0, 0, 0}, true);
    const Pose p = pose(camera);
    EXPECT_NEAR(p.eye[1], 1.0f, 1e-3f);
    EXPECT_LT(p.forward[1], 0) << "the view direction is kept";
}

// The state carries from step to step. Each step first moves the camera away from the start and
// marks the frame drawn. So at_start, and the redraw flag, can be true only when that step's
// buttons reset the view.
TEST(SkyrunFlythrough, ButtonsAndTheReset) {
    struct Step {
        int released, pressed;
        skyrun::ButtonReaction reaction;
        bool free_rotation, back_buffer, at_start;
    };
    // One sequence: each step starts from the state the one before left.
    const Step steps[] = {
        {-1, 4, {true, false}, true, false, false},    // free rotation on: beep
        {4, -1, {}, true, false, false},               // releasing it does nothing
        {-1, 4, {false, false}, false, false, false},  // off again: no beep
        {-1, 7, {}, false, true, false},
        {-1, 8, {false, true}, false, true, false},
        {-1, 31, {}, false, true, false},  // the reset acts on release only
        {31, -1, {true, false}, false, true, true},
        {31, 4, {true, false}, true, true, true},  // reset and free rotation in one event
        {-1, 1, {}, true, true, false},
    };
    // Starts with free rotation and back buffer off and the camera at the start.
    skyrun::Flythrough flight;
    int n = 0;
    for (const Step& step : steps) {
        ++n;
        // A turn plus a translation, applied with whatever free-rotation setting the previous step
        // left.
        flight.motion({40, 90, -60, 0, 80, 0});
        flight.drawn();
        EXPECT_EQ(flight.buttons(step.released, step.pressed), step.reaction) << "step " << n;
        EXPECT_EQ(flight.free_rotation(), step.free_rotation) << "step " << n;
        EXPECT_EQ(flight.back_buffer(), step.back_buffer) << "step " << n;
        // At step 8 the reset and the free-rotation press arrive together and the camera still
        // ends at the start.
        EXPECT_EQ(flight.camera() == skyrun::start_camera(), step.at_start) << "step " << n;
        EXPECT_EQ(flight.redraw(), step.at_start) << "step " << n << ": only the reset redraws";
    }
}

// level keeps free rotation off and so ignores the tilt, yet its motion still requests a redraw;
// free tilts by 0.1 radian.
TEST(SkyrunFlythrough, MotionFollowsTheFreeRotationSwitch) {
    skyrun::Flythrough level, free;
    free.buttons(-1, skyrun::kFreeRotationButton);
    level.motion({0, 0, 0, 100, 0, 0});
    free.motion({0, 0, 0, 100, 0, 0});
    EXPECT_TRUE(level.redraw());
    EXPECT_EQ(level.camera(), skyrun::start_camera());
    expect_vec(pose(free.camera()).forward, {0, s1, -c1}, "tilted");
}

}  // namespace
