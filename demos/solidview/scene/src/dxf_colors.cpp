/*
 * Builds, once, a 257-entry colour table indexed by colour number and hands it out by reference to
 * the converter, which makes one plain material per entry. Entries that are not set below stay
 * white; these are index 0 and index 256.
 */
#include "solidview/dxf.h"

namespace solidview {

namespace {

std::array<Vec4, 257> BuildTable() {
    std::array<Vec4, 257> t;
    t.fill(Vec4{1, 1, 1, 1});
    const float basic[9][3] = {{1, 0, 0},
                               {1, 1, 0},
                               {0, 1, 0},
                               {0, 1, 1},
                               {0, 0, 1},
                               {1, 0, 1},
                               {0.01f, 0.01f, 0.01f},
                               {0.5f, 0.5f, 0.5f},
                               {0.75f, 0.75f, 0.75f}};
    // Indices 1 to 9 come from the basic list, in order.
    for (int i = 0; i < 9; ++i)
        t[static_cast<std::size_t>(i + 1)] = {basic[i][0], basic[i][1], basic[i][2], 1};
    // Hues of the colours 10, 20, ... 240.
    const float hue[24][3] = {
        {1, 0, 0},    {1, 0.25f, 0}, {1, 0.5f, 0}, {1, 0.75f, 0}, {1, 1, 0},    {0.7f, 1, 0},
        {0.5f, 1, 0}, {0.25f, 1, 0}, {0, 1, 0},    {0, 1, 0.25f}, {0, 1, 0.5f}, {0, 1, 0.75f},
        {0, 1, 1},    {0, 0.75f, 1}, {0, 0.5f, 1}, {0, 0.25f, 1}, {0, 0, 1},    {0.25f, 0, 1},
        {0.5f, 0, 1}, {0.75f, 0, 1}, {1, 0, 1},    {1, 0, 0.75f}, {1, 0, 0.5f}, {1, 0, 0.25f}};
    const float shade[8] = {0.65f, 0.65f, 0.5f, 0.5f, 0.3f, 0.3f, 0.15f, 0.15f};
    for (int k = 1; k <= 24; ++k) {
        const Vec4 h{hue[k - 1][0], hue[k - 1][1], hue[k - 1][2], 1};
        Vec4 l;
        // The lighter variant moves each channel half way to 1: the hue {1, 0.25, 0} gives {1,
        // 0.625, 0.5}.
        for (std::size_t c = 0; c < 4; ++c) l[c] = h[c] * 0.5f + 0.5f > 1 ? 1 : h[c] * 0.5f + 0.5f;
        t[static_cast<std::size_t>(10 * k)] = h;
        t[static_cast<std::size_t>(10 * k + 1)] = l;
        for (int j = 0; j < 8; ++j) {
            // The eight following indices alternate between darkened hue and darkened light
            // variant, with the shade factors used in pairs. Index 12, for example, is 0.65 × {1,
            // 0, 0}, which gives red 0.65, and index 13 is 0.65 × {1, 0.5, 0.5}.
            const Vec4& base = j % 2 == 0 ? h : l;
            Vec4& out = t[static_cast<std::size_t>(10 * k + 2 + j)];
            for (std::size_t c = 0; c < 4; ++c) out[c] = shade[j] * base[c];
        }
    }
    // Indices 250 to 255 are greys with equal channels.
    const float grey[6] = {0.01f, 0.18f, 0.36f, 0.54f, 0.72f, 0.7f};
    for (int i = 0; i < 6; ++i)
        t[static_cast<std::size_t>(250 + i)] = {grey[i], grey[i], grey[i], 1};
    return t;
}

}  // namespace

const std::array<Vec4, 257>& DxfColorTable() {
    // The table is built on the first call only; later calls return the same object.
    static const std::array<Vec4, 257> table = BuildTable();
    return table;
}

}  // namespace solidview
