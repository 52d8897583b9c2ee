/*
 * Creates, sizes, measures and frames GrScene objects. GrCreateScene and GrAllocateGeometry report
 * failure by returning null or false rather than letting bad_alloc escape. GrComputeBounds fills
 * each entity's box from object-space positions and the scene's box from positions moved by
 * obj2world. GrSetHomeView reads the scene centre and radius, so bounds must be computed first.
 * GrCountScene sums the stored counts and estimates memory from the sizeof of each array's
 * element.
 */
#include "solidview/scene.h"

#include <cmath>
#include <limits>
#include <new>

#include "solidview/matrix.h"

namespace solidview {

namespace {

// Starting value for an empty box: the minimum starts at +kFar and the maximum at -kFar, so the
// first point widened in sets both.
constexpr float kFar = 1e12f;

// The centre is the per-component midpoint and the radius is the distance from it to the hi
// corner, half the diagonal. For example, lo (0,0,0) and hi (2,2,0) give centre (1,1,0) and radius
// about 1.414. A box that saw no points keeps its start values, giving centre 0 and a radius near
// 1.73e12.
void SetBox(Vec4& center, float& radius, Vec4& bboxMin, Vec4& bboxMax, const Vec4& lo,
            const Vec4& hi) {
    bboxMin = lo;
    bboxMax = hi;
    for (std::size_t c = 0; c < 4; ++c) center[c] = lo[c] + (hi[c] - lo[c]) / 2;
    radius = VecLength(VecSub(Xyz(hi), Xyz(center)));
}

// Takes the per-component minimum and maximum over all four components, w included.
void Widen(Vec4& lo, Vec4& hi, const Vec4& p) {
    for (std::size_t c = 0; c < 4; ++c) {
        if (p[c] < lo[c]) lo[c] = p[c];
        if (p[c] > hi[c]) hi[c] = p[c];
    }
}

}  // namespace

GrScenePtr GrCreateScene(std::int32_t numLights, std::int32_t numEntities,
                         std::int32_t numMaterials) {
    // Negative counts are refused. Zero is allowed and yields an empty array; with zero lights the
    // light array is not allocated at all.
    if (numLights < 0 || numEntities < 0 || numMaterials < 0) return nullptr;
    try {
        auto scene = std::make_unique<GrScene>();
        scene->materials = std::make_unique<GrMaterial[]>(static_cast<std::size_t>(numMaterials));
        scene->numMaterials = numMaterials;
        if (numLights > 0) {
            scene->lights = std::make_unique<GrLight[]>(static_cast<std::size_t>(numLights));
            scene->numLights = numLights;
        }
        scene->entities = std::make_unique<GrEntity[]>(static_cast<std::size_t>(numEntities));
        scene->numEntities = numEntities;
        return scene;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void GrFreeScene(GrScenePtr& scene) {
    scene.reset();
}

bool GrAllocateGeometry(GrEntity& entity, std::int64_t numPrimitives, std::int64_t numPoints) {
    // The primitive count must fit the int32 field it is stored in; the point count is kept as
    // int64.
    if (numPrimitives < 0 || numPrimitives > std::numeric_limits<std::int32_t>::max() ||
        numPoints < 0)
        return false;
    try {
        auto primitives = std::make_unique<GrPrimitive[]>(static_cast<std::size_t>(numPrimitives));
        // Pool points are left uninitialised, so callers must set every point they reference.
        auto pool = std::make_unique_for_overwrite<GrPoint[]>(static_cast<std::size_t>(numPoints));
        // The entity's members are replaced only after both allocations succeed, so a bad_alloc
        // leaves the entity as it was.
        entity.primitives = std::move(primitives);
        entity.numPrimitives = static_cast<std::int32_t>(numPrimitives);
        entity.pointPool = std::move(pool);
        entity.numPoolPoints = numPoints;
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void GrSetPlainMaterial(GrMaterial& material, const Vec4& rgba) {
    material.color = material.ambient = material.diffuse = material.specular = rgba;
}

void GrComputeBounds(GrScene* scene) {
    if (!scene) return;
    const Vec4 start_lo{kFar, kFar, kFar, kFar};
    const Vec4 start_hi{-kFar, -kFar, -kFar, -kFar};
    Vec4 scene_lo = start_lo, scene_hi = start_hi;
    // Each entity box uses raw positions, while the scene box uses the same positions after
    // obj2world.
    for (std::int32_t e = 0; e < scene->numEntities; ++e) {
        GrEntity& entity = scene->entities[static_cast<std::size_t>(e)];
        Vec4 lo = start_lo, hi = start_hi;
        for (std::int32_t p = 0; p < entity.numPrimitives; ++p) {
            const GrPrimitive& prim = entity.primitives[static_cast<std::size_t>(p)];
            for (std::int32_t k = 0; k < prim.numPoints; ++k) {
                const Vec4& pos = prim.points[k].position;
                Vec3 w;
                MatTransformPoint(w, Xyz(pos), entity.obj2world);
                Widen(lo, hi, pos);
                Widen(scene_lo, scene_hi, Vec4{w[0], w[1], w[2], 1});
            }
        }
        SetBox(entity.center, entity.radius, entity.bboxMin, entity.bboxMax, lo, hi);
    }
    SetBox(scene->center, scene->radius, scene->bboxMin, scene->bboxMax, scene_lo, scene_hi);
}

void GrSetHomeView(GrScene* scene, float fov, float& zNear, float& zFar, int reset) {
    // Half the field of view is converted from degrees to radians before taking its tangent.
    const float t = std::tan(fov / 2 * 0.017453289f);
    if (!scene) return;
    // Backs the camera off until the bounding sphere, padded by 10%, fits the view. With fov 60, t
    // is about 0.577, so radius 10 gives about 19.05. A tangent within 1e-7 of zero uses 500
    // instead.
    const float distance = (t > -1e-7f && t < 1e-7f) ? 500.0f : scene->radius * 1.1f / t;
    Mat4& h = scene->homeView;
    MatIdentity(h);
    // The home view moves the scene centre to the origin and then distance further along -z.
    h[12] = -scene->center[0];
    h[13] = -scene->center[1];
    h[14] = -(scene->center[2] + distance);
    if (reset == 1) scene->world2eye = h;
    // zNear only shrinks and zFar only grows. For example, radius 10 with zNear 10 and zFar 1000
    // gives zNear 1, while zFar stays 1000 because it already exceeds 22.
    if (zNear > 0.1f * scene->radius) zNear = 0.1f * scene->radius;
    if (zFar < 2.2f * scene->radius) zFar = 2.2f * scene->radius;
}

GrSceneCounts GrCountScene(const GrScene& scene) {
    GrSceneCounts counts;
    counts.entities = scene.numEntities;
    // Counts the whole point pool through numPoolPoints, not only the points primitives refer to.
    counts.bytes = static_cast<std::int64_t>(
        sizeof(GrScene) + sizeof(GrMaterial) * static_cast<std::size_t>(scene.numMaterials) +
        sizeof(GrLight) * static_cast<std::size_t>(scene.numLights) +
        sizeof(GrEntity) * static_cast<std::size_t>(scene.numEntities));
    for (std::int32_t e = 0; e < scene.numEntities; ++e) {
        const GrEntity& entity = scene.entities[static_cast<std::size_t>(e)];
        counts.primitives += entity.numPrimitives;
        for (std::int32_t p = 0; p < entity.numPrimitives; ++p)
            counts.points += entity.primitives[static_cast<std::size_t>(p)].numPoints;
        counts.bytes += static_cast<std::int64_t>(
            sizeof(GrPrimitive) * static_cast<std::size_t>(entity.numPrimitives) +
            sizeof(GrPoint) * static_cast<std::size_t>(entity.numPoolPoints));
    }
    return counts;
}

}  // namespace solidview
