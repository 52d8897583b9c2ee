/*
 * Builds the fallback scene used when no file loads: one entity holding one triangle primitive of
 * 18 points, five flat-coloured materials and one light slot. The points live in the entity's
 * point pool. Each point refers to its material by address inside scene->materials, so those
 * pointers stay valid only while the same scene owns both arrays.
 */
#include "solidview/diagnostics.h"
#include "solidview/load_scene.h"

namespace solidview {

GrScenePtr CreatePyramid() {
    // Arguments are lights, entities, materials, in the order the diagnostic below names them; the
    // one entity then gets 1 primitive and an 18-point pool.
    GrScenePtr scene = GrCreateScene(1, 1, 5);
    if (!scene || !GrAllocateGeometry(scene->entities[0], 1, 18)) {
        Diagnostic(
            "pyramid.c: CreatePyramid, Unable to create gr scene: 1 light, 1 Entities, 5 "
            "materials.\n");
        return nullptr;
    }
    static constexpr Vec4 kColours[5] = {
        {1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 0, 1, 1}, {1, 1, 0, 1}};
    for (std::size_t m = 0; m < 5; ++m) GrSetPlainMaterial(scene->materials[m], kColours[m]);
    struct Corner {
        std::array<float, 3> position, normal;
        int material;
    };
    constexpr float s = 0.707f;
    // Four side faces, then two base triangles, three corners each. Material 0 colours the apex.
    // The side normals use 0.707, so they are close to unit length but not exactly.
    static constexpr Corner kCorners[18] = {
        {{0, 1, 0}, {0, s, s}, 0},     {{-1, -1, 1}, {0, s, s}, 1},   {{1, -1, 1}, {0, s, s}, 2},
        {{0, 1, 0}, {s, s, 0}, 0},     {{1, -1, 1}, {s, s, 0}, 2},    {{1, -1, -1}, {s, s, 0}, 4},
        {{0, 1, 0}, {0, s, -s}, 0},    {{1, -1, -1}, {0, s, -s}, 4},  {{-1, -1, -1}, {0, s, -s}, 3},
        {{0, 1, 0}, {-s, s, 0}, 0},    {{-1, -1, -1}, {-s, s, 0}, 3}, {{-1, -1, 1}, {-s, s, 0}, 1},
        {{1, -1, 1}, {0, -1, 0}, 2},   {{-1, -1, 1}, {0, -1, 0}, 1},  {{-1, -1, -1}, {0, -1, 0}, 3},
        {{-1, -1, -1}, {0, -1, 0}, 3}, {{1, -1, -1}, {0, -1, 0}, 4},  {{1, -1, 1}, {0, -1, 0}, 2}};
    GrEntity& entity = scene->entities[0];
    GrPrimitive& prim = entity.primitives[0];
    prim.type = GR_TRIANGLES;
    prim.numPoints = 18;
    // The primitive points into the entity's pool rather than owning its points, so numPoints must
    // not exceed the 18 points allocated.
    prim.points = entity.pointPool.get();
    for (std::size_t k = 0; k < 18; ++k)
        GrSetPoint(prim.points[k], kCorners[k].position, kCorners[k].normal,
                   &scene->materials[static_cast<std::size_t>(kCorners[k].material)]);
    Diagnostic("pyramid.c: CreatePyramid, 1 entities, 1 primitives, 18 points\n");
    return scene;
}

}  // namespace solidview
