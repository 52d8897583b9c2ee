// Where a panel goes when it opens at a stored position.
#pragma once

namespace velmo {

struct PanelPlace {
    int x, y;
    bool operator==(const PanelPlace&) const = default;
};

// The stored top-left corner of a window `width` x `height`, pulled back so that its right
// and bottom edges are no further than the desktop's (`desktopRight`, `desktopBottom`,
// exclusive) and never at negative coordinates.
constexpr PanelPlace pull_inside(int x, int y, int width, int height, int desktopRight,
                                 int desktopBottom) {
    if (x + width > desktopRight) x = desktopRight - width;
    if (y + height > desktopBottom) y = desktopBottom - height;
    return {x < 0 ? 0 : x, y < 0 ? 0 : y};
}

}  // namespace velmo
