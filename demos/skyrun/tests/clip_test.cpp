// Clipping to the depth range in front of the eye and to the window.
#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include "clip.h"

namespace {

using solidview::Vec3;
using Segment = std::pair<Vec3, Vec3>;

// Compares all three coordinates of both ends, each within 1e-3.
void expect_segment(const Segment& got, const Segment& want, const char* what) {
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(got.first[i], want.first[i], 1e-3f) << what << " first [" << i << "]";
        EXPECT_NEAR(got.second[i], want.second[i], 1e-3f) << what << " second [" << i << "]";
    }
}

// Going by these cases, the near plane is at z = -40 and the far plane at z = -3500. For example,
// (0,0,-140) to (100,0,60) crosses z = -40 at t = 100/200, giving x = 50.
TEST(SkyrunClipDepth, Cases) {
    struct Case {
        const char* what;
        Segment in;
        std::optional<Segment> out;
    };
    // One case is beyond the far plane: from z = -100 to z = -3600, the far plane is reached at t
    // = 3400/3500, so y = 100 · 34/35 = 100 - 100/35.
    const Case cases[] = {
        {"both in front", {{0, 0, -100}, {10, 5, -3000}}, Segment{{0, 0, -100}, {10, 5, -3000}}},
        {"one behind the near plane",
         {{0, 0, -140}, {100, 0, 60}},
         Segment{{0, 0, -140}, {50, 0, -40}}},
        {"the other one behind", {{100, 0, 60}, {0, 0, -140}}, Segment{{50, 0, -40}, {0, 0, -140}}},
        {"both behind the near plane", {{0, 0, -10}, {5, 5, 20}}, std::nullopt},
        {"both behind the eye", {{0, 0, 10}, {5, 5, 20}}, std::nullopt},
        {"both beyond the far plane", {{0, 0, -3600}, {5, 5, -4000}}, std::nullopt},
        {"one beyond the far plane",
         {{0, 0, -100}, {0, 100, -3600}},
         Segment{{0, 0, -100}, {0, 100 - 100.0f / 35, -3500}}},
        {"one behind, one beyond", {{0, 0, 0}, {0, 0, -4000}}, Segment{{0, 0, -40}, {0, 0, -3500}}},
        {"one end on the near plane",
         {{0, 0, -40}, {0, 9, -100}},
         Segment{{0, 0, -40}, {0, 9, -100}}},
        {"both on the near plane", {{0, 0, -40}, {9, 0, -40}}, Segment{{0, 0, -40}, {9, 0, -40}}},
        {"on the near plane, the other behind: a point remains",
         {{0, 0, -40}, {10, 0, 0}},
         Segment{{0, 0, -40}, {0, 0, -40}}},
        {"one end on the far plane",
         {{0, 0, -3500}, {0, 9, -100}},
         Segment{{0, 0, -3500}, {0, 9, -100}}},
    };
    // ClipDepth moves the ends in place and returns whether anything is left, so each case works
    // on a copy.
    for (const Case& c : cases) {
        Segment s = c.in;
        const bool kept = skyrun::ClipDepth(s.first, s.second);
        // If the keep decision is wrong, the end points are not worth comparing, so the assertion
        // stops here.
        ASSERT_EQ(kept, c.out.has_value()) << c.what;
        if (kept) expect_segment(s, *c.out, c.what);
    }
}

// The window is 0..100 both ways and its border counts as inside. Across the corner: (-10,50) to
// (50,-10) meets x = 0 at t = 1/6 (y = 40) and y = 0 at t = 5/6 (x = 40).
TEST(SkyrunClipRect, Cases) {
    struct Case {
        const char* what;
        Segment in;
        std::optional<Segment> out;
    };
    const Case cases[] = {
        {"inside", {{10, 10, 0}, {90, 50, 0}}, Segment{{10, 10, 0}, {90, 50, 0}}},
        {"on the border", {{0, 0, 0}, {100, 100, 0}}, Segment{{0, 0, 0}, {100, 100, 0}}},
        {"both left", {{-10, 10, 0}, {-5, 90, 0}}, std::nullopt},
        {"both above", {{10, 110, 0}, {90, 150, 0}}, std::nullopt},
        {"across the left border", {{-50, 50, 0}, {50, 50, 0}}, Segment{{0, 50, 0}, {50, 50, 0}}},
        {"through both sides", {{-50, 50, 0}, {150, 50, 0}}, Segment{{0, 50, 0}, {100, 50, 0}}},
        {"through the top", {{50, 50, 0}, {50, 150, 0}}, Segment{{50, 50, 0}, {50, 100, 0}}},
        {"across a corner", {{-10, 50, 0}, {50, -10, 0}}, Segment{{0, 40, 0}, {40, 0, 0}}},
        {"past a corner", {{-50, 80, 0}, {80, 150, 0}}, std::nullopt},
    };
    for (const Case& c : cases) {
        Segment s = c.in;
        const bool kept = skyrun::ClipRect(s.first, s.second, 0, 100, 0, 100);
        ASSERT_EQ(kept, c.out.has_value()) << c.what;
        if (kept) expect_segment(s, *c.out, c.what);
    }
}

}  // namespace
