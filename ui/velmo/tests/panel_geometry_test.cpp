#include "panel_geometry.h"

#include <gtest/gtest.h>

namespace {

struct PlaceCase {
    int x, y;
    velmo::PanelPlace expected;
};

class PullInside : public testing::TestWithParam<PlaceCase> {};

// A 200 x 150 window on a 1024 x 768 desktop.
TEST_P(PullInside, KeepsThePanelOnTheDesktop) {
    const PlaceCase& c = GetParam();
    EXPECT_EQ(velmo::pull_inside(c.x, c.y, 200, 150, 1024, 768), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PullInside,
    testing::Values(PlaceCase{100, 100, {100, 100}},    // inside: unchanged
                    PlaceCase{824, 618, {824, 618}},    // flush with both edges already
                    PlaceCase{900, 100, {824, 100}},    // off the right edge
                    PlaceCase{100, 700, {100, 618}},    // off the bottom edge
                    PlaceCase{5000, 5000, {824, 618}},  // far away
                    PlaceCase{-30, -1, {0, 0}},         // negative coordinates
                    PlaceCase{-30, 700, {0, 618}}));

TEST(PullInside, AWindowLargerThanTheDesktopStartsAtTheOrigin) {
    EXPECT_EQ(velmo::pull_inside(50, 50, 2000, 1000, 1024, 768), (velmo::PanelPlace{0, 0}));
}

}  // namespace
