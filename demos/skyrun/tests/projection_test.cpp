// Projection with the division by the fourth row, and what DrawModel hands to the painter.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <ostream>

#include "draw_model.h"
#include "flight.h"

namespace {

using skyrun::Mat4;
using skyrun::Vec3;

const float kTan = std::tan(std::numbers::pi_v<float> / 3600);
const float kFocal = 1 / kTan;  // about 1145.9 pixels

void expect_near(const Vec3& got, const Vec3& want, float tolerance, const char* what) {
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(got[i], want[i], tolerance) << what << " [" << i << "]";
}

TEST(SkyrunProjection, DividesByTheFourthRow) {
    EXPECT_NEAR(kFocal, 1145.9f, 0.1f);
    const Mat4 p = skyrun::projection();
    EXPECT_NEAR(p[11], -0.000872665f, 1e-9f);
    struct Case {
        Vec3 eye;
        Vec3 projected;
    };
    const Case cases[] = {
        {{0, 0, -800}, {0, 0, kFocal}},
        {{100, 50, -800}, {100 * kFocal / 800, 50 * kFocal / 800, kFocal}},
        {{-30, 20, -40}, {-30 * kFocal / 40, 20 * kFocal / 40, kFocal}},
    };
    for (const Case& c : cases)
        expect_near(skyrun::transform_divided(c.eye, p), c.projected, 0.01f, "projection");

    // A general fourth row: (2x + 1, 4y, z, 2) / (0.5x + 1).
    Mat4 m{2, 0, 0, 0.5f, 0, 4, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1};
    expect_near(skyrun::transform_divided({2, 3, 4}, m), {5.0f / 2, 12.0f / 2, 4.0f / 2}, 1e-5f,
                "general");
}

TEST(SkyrunProjection, ScreenIsCentredInTheSquareWithYDown) {
    const Mat4 screen = skyrun::screen_transform(600);
    struct Case {
        Vec3 eye;
        Vec3 pixel;  // x, y; z is the constant 1/tan
    };
    const Case cases[] = {
        {{0, 0, -1000}, {300, 300, kFocal}},
        {{100, 100, -1000}, {300 + kFocal / 10, 300 - kFocal / 10, kFocal}},
        {{-50, -25, -500}, {300 - kFocal / 10, 300 + kFocal / 20, kFocal}},
    };
    for (const Case& c : cases)
        expect_near(skyrun::transform_divided(c.eye, screen), c.pixel, 0.01f, "screen");
}

TEST(SkyrunProjection, TheStartViewHasTheWholeGridInFrontWithinTheDepthRange) {
    const Mat4 camera = skyrun::start_camera();
    // The grid's nearest edge (z = 500) is 300 ahead, its farthest (z = -500) 1300.
    for (float x : {-500.0f, 0.0f, 500.0f}) {
        EXPECT_NEAR(skyrun::transform_divided({x, 0, 500}, camera)[2], -300, 1e-3f);
        EXPECT_NEAR(skyrun::transform_divided({x, 0, -500}, camera)[2], -1300, 1e-3f);
        EXPECT_NEAR(skyrun::transform_divided({x, 0, -500}, camera)[1], -100, 1e-3f);
    }
}

struct Line {
    int x0, y0, x1, y1;
};

std::ostream& operator<<(std::ostream& out, const Line& l) {
    return out << "(" << l.x0 << ", " << l.y0 << ")-(" << l.x1 << ", " << l.y1 << ")";
}

// Pixels are truncated toward zero, and a point that projects onto a whole number in exact
// arithmetic may land just below it in floats: one pixel of slack.
bool same_pixels(const std::vector<Line>& got, const std::vector<Line>& want) {
    if (got.size() != want.size()) return false;
    for (std::size_t i = 0; i < got.size(); ++i) {
        const Line& g = got[i];
        const Line& w = want[i];
        for (auto [a, b] : {std::pair{g.x0, w.x0}, {g.y0, w.y0}, {g.x1, w.x1}, {g.y1, w.y1}})
            if (std::abs(a - b) > 1) return false;
    }
    return true;
}

std::vector<Line> draw(skyrun::LineModel model, const Mat4& camera, int width, int height) {
    skyrun::build_vertex_table(model);
    std::vector<Line> lines;
    skyrun::DrawModel(model, camera,
                      skyrun::screen_transform(static_cast<float>(std::min(width, height))), width,
                      height, [&](int x0, int y0, int x1, int y1) {
                          lines.push_back({x0, y0, x1, y1});
                      });
    return lines;
}

skyrun::LineModel model_of(std::initializer_list<std::array<int, 4>> pen_points) {
    skyrun::LineModel model;
    for (const auto& p : pen_points) model.records.push_back({p[0], p[1], p[2], p[3], 0, -1});
    return model;
}

TEST(SkyrunDrawModel, LinesClippedInDepthProjectedAndClippedToTheWindow) {
    Mat4 identity;
    solidview::MatIdentity(identity);
    struct Case {
        const char* what;
        skyrun::LineModel model;
        int width, height;
        std::vector<Line> lines;
    };
    const Case cases[] = {
        // A wide window: the scene sits in its left square, centred on (200, 200).
        {"wide window",
         model_of({{0, 0, 0, -1000}, {1, 100, 0, -1000}}),
         800,
         400,
         {{200, 200, 314, 200}}},
        // The second end lies behind the eye: the line is drawn from the near plane onward.
        {"end behind the eye",
         model_of({{0, 10, 0, -1000}, {1, 10, 0, 100}}),
         800,
         400,
         {{211, 200, 486, 200}}},
        {"both ends behind", model_of({{0, 10, 0, -10}, {1, 20, 0, 100}}), 800, 400, {}},
        // Moves draw nothing; a line leaving the window is cut at its border.
        {"cut at the border",
         model_of({{0, 0, 0, -1000}, {0, 0, 100, -1000}, {1, 0, 500, -1000}}),
         400,
         400,
         {{200, 85, 200, 0}}},
        {"outside", model_of({{0, 500, 0, -1000}, {1, 600, 0, -1000}}), 400, 400, {}},
    };
    for (const Case& c : cases) {
        const std::vector<Line> lines = draw(c.model, identity, c.width, c.height);
        EXPECT_TRUE(same_pixels(lines, c.lines))
            << c.what << ": " << ::testing::PrintToString(lines);
    }
}

TEST(SkyrunDrawModel, FillsTheEyePositionOfEachSharedPoint) {
    skyrun::LineModel square =
        model_of({{0, 0, 0, -500}, {1, 50, 0, -500}, {1, 50, 50, -500}, {1, 0, 0, -500}});
    skyrun::build_vertex_table(square);
    skyrun::DrawModel(square, skyrun::start_camera(), skyrun::screen_transform(400), 400, 400,
                      [](int, int, int, int) {});
    ASSERT_EQ(skyrun::used_vertices(square), 3u);
    expect_near(square.vertices[0].eye, {0, -100, -1300}, 1e-3f, "first point");
    expect_near(square.vertices[2].eye, {50, -50, -1300}, 1e-3f, "third point");
}

}  // namespace
