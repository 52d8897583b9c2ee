// Primitives are grouped by type, then by material, for one batch per type in the lists.
#include <gtest/gtest.h>

#include "solidview/sort_primitives.h"

namespace {

using namespace solidview;

// One point per primitive, of the given type and material.
GrScenePtr Entity(const std::vector<std::pair<int, int>>& typeAndMaterial) {
    // 1 light, 1 entity and 3 materials, so material indices 0 to 2 are valid.
    GrScenePtr scene = GrCreateScene(1, 1, 3);
    GrEntity& e = scene->entities[0];
    const auto n = static_cast<std::int64_t>(typeAndMaterial.size());
    // One point for each primitive, so the pools are both n long.
    GrAllocateGeometry(e, n, n);
    for (std::size_t i = 0; i < typeAndMaterial.size(); ++i) {
        GrPrimitive& p = e.primitives[i];
        p.type = typeAndMaterial[i].first;
        p.numPoints = 1;
        p.points = &e.pointPool[i];
        // Each point's x is its primitive's first index, so the final x values show where each
        // primitive moved.
        GrSetPoint(*p.points, {static_cast<float>(i), 0, 0}, {0, 0, 1},
                   &scene->materials[static_cast<std::size_t>(typeAndMaterial[i].second)]);
    }
    return scene;
}

TEST(SortPrimitives, OneTypeKeepsFileOrderMixedTypesGroupByTypeThenMaterial) {
    GrScenePtr same = Entity({{GR_TRIANGLES, 2}, {GR_TRIANGLES, 0}, {GR_TRIANGLES, 1}});
    // All of one type: the file order is kept even though the materials run 2, 0, 1, and
    // batchCount holds the 3 triangles.
    GrSortPrimitives(same->entities[0], same->materials.get());
    EXPECT_EQ(same->entities[0].sorted, 1);
    EXPECT_EQ(same->entities[0].batchCount[GR_TRIANGLES], 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(same->entities[0].primitives[static_cast<std::size_t>(i)].points[0].position[0],
                  static_cast<float>(i));

    GrScenePtr mixed =
        Entity({{GR_QUADS, 1}, {GR_TRIANGLES, 2}, {GR_EMPTY, 0}, {GR_TRIANGLES, 0}, {GR_LINES, 1}});
    // The placeholder still owns a pool slot but now claims no points.
    mixed->entities[0].primitives[2].numPoints = 0;  // an empty placeholder has no points
    GrSortPrimitives(mixed->entities[0], mixed->materials.get());
    const GrEntity& e = mixed->entities[0];
    // The types come out in the order EMPTY, LINES, TRIANGLES, QUADS.
    const int types[] = {GR_EMPTY, GR_LINES, GR_TRIANGLES, GR_TRIANGLES, GR_QUADS};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(e.primitives[i].type, types[i]) << i;
    // Within the triangles, material 0 sorts before material 2.
    EXPECT_EQ(e.primitives[2].points[0].material, &mixed->materials[0]);
    EXPECT_EQ(e.primitives[3].points[0].material, &mixed->materials[2]);
    // batchCount holds the number of primitives of each type after sorting.
    EXPECT_EQ(e.batchCount[GR_EMPTY], 1);
    EXPECT_EQ(e.batchCount[GR_LINES], 1);
    EXPECT_EQ(e.batchCount[GR_TRIANGLES], 2);
    EXPECT_EQ(e.batchCount[GR_QUADS], 1);
}

}  // namespace
