// The in-memory scene of the model viewer: materials, lights and independently movable
// entities made of primitives. Readers build one, the renderer compiles and draws it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace solidview {

using Vec4 = std::array<float, 4>;
// Column-major: element [4c + r] is row r, column c; the translation is [12], [13], [14].
using Mat4 = std::array<float, 16>;

inline constexpr Mat4 kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

enum GrPrimitiveType : std::int32_t {
    GR_EMPTY = 0,
    GR_POINTS = 1,
    GR_LINES = 2,
    GR_LINE_STRIP = 3,
    GR_LINE_LOOP = 4,
    GR_POLYGON = 5,
    GR_TRIANGLES = 6,
    GR_TRIANGLE_STRIP = 7,
    GR_TRIANGLE_FAN = 8,
    GR_QUADS = 9,
    GR_QUAD_STRIP = 10,
};
inline constexpr int kPrimitiveTypes = 11;

struct GrMaterial {
    Vec4 color{1, 1, 1, 1};  // plain colour, used when lighting is off
    Vec4 ambient{1, 1, 1, 1};
    Vec4 diffuse{1, 1, 1, 1};
    Vec4 specular{0, 0, 0, 1};
    Vec4 emission{0, 0, 0, 1};
    float shininess = 0;
};

struct GrLight {
    Vec4 position{1, 1, 1, 1};
    Vec4 ambient{0.05f, 0.05f, 0.05f, 1};
    Vec4 diffuse{0.95f, 0.95f, 0.95f, 0.95f};
    Vec4 specular{0, 0, 0, 1};
};

// Left unset when created (a pool of them is filled once by a reader); set with GrSetPoint.
struct GrPoint {
    Vec4 position;
    Vec4 normal;
    const GrMaterial* material;  // into the owning scene's materials; may be absent
};

// A primitive's points live in its entity's point pool, so that an entity's geometry is one
// allocation however many primitives it has.
struct GrPrimitive {
    std::int32_t type = GR_EMPTY;
    std::int32_t numPoints = 0;
    GrPoint* points = nullptr;
};

struct GrEntity {
    std::int32_t numPrimitives = 0;
    std::unique_ptr<GrPrimitive[]> primitives;
    std::int64_t numPoolPoints = 0;
    std::unique_ptr<GrPoint[]> pointPool;  // owns the points of every primitive
    Vec4 center{0, 0, 0, 1};
    float radius = 0;
    Vec4 bboxMin{0, 0, 0, 1};
    Vec4 bboxMax{0, 0, 0, 1};
    Mat4 home = kIdentity;       // object-to-world at load time
    Mat4 obj2world = kIdentity;  // current object-to-world; moving the entity edits it
    std::int32_t drawList = -1;
    std::int32_t bboxList = -1;
    std::int32_t sorted = 0;
    std::array<std::int32_t, kPrimitiveTypes> batchCount{};
};

struct GrScene {
    std::int32_t numMaterials = 0;
    std::unique_ptr<GrMaterial[]> materials;  // never reallocated: points refer into it
    std::int32_t numLights = 0;
    std::unique_ptr<GrLight[]> lights;  // absent when numLights is 0
    std::int32_t numEntities = 0;
    std::unique_ptr<GrEntity[]> entities;
    Vec4 center{0, 0, 0, 1};
    float radius = 0;
    Vec4 bboxMin{0, 0, 0, 1};
    Vec4 bboxMax{0, 0, 0, 1};
    Mat4 homeView = kIdentity;
    Mat4 world2eye = kIdentity;
    std::int32_t bboxList = -1;
};

using GrScenePtr = std::unique_ptr<GrScene>;

// A scene with every array allocated and set to the defaults, or nothing when a count is
// negative or memory runs out. The light array exists only when numLights is above 0.
GrScenePtr GrCreateScene(std::int32_t numLights, std::int32_t numEntities,
                         std::int32_t numMaterials);
// Releases the scene (nothing to do when there is none). Display lists are not touched.
void GrFreeScene(GrScenePtr& scene);

// Gives the entity `numPrimitives` empty primitives and a pool of `numPoints` points.
// False when memory runs out (the entity is then left without either).
bool GrAllocateGeometry(GrEntity& entity, std::int64_t numPrimitives, std::int64_t numPoints);

// Recomputes the object-space bounds of every entity and the world-space bounds of the scene.
void GrComputeBounds(GrScene* scene);
// Places the home view so that the whole scene fits the vertical field of view `fov`
// (degrees); widens zNear/zFar to the scene. With reset 1 the current view becomes it too.
void GrSetHomeView(GrScene* scene, float fov, float& zNear, float& zFar, int reset);

// Colour, ambient, diffuse and specular all become `rgba`; emission and shininess are kept.
void GrSetPlainMaterial(GrMaterial& material, const Vec4& rgba);
// A vertex with w = 1 in its position and its normal.
inline void GrSetPoint(GrPoint& point, const std::array<float, 3>& position,
                       const std::array<float, 3>& normal, const GrMaterial* material) {
    point.position = {position[0], position[1], position[2], 1};
    point.normal = {normal[0], normal[1], normal[2], 1};
    point.material = material;
}

struct GrSceneCounts {
    std::int64_t entities = 0;
    std::int64_t primitives = 0;
    std::int64_t points = 0;
    std::int64_t bytes = 0;  // memory held by the scene's own arrays
};
GrSceneCounts GrCountScene(const GrScene& scene);

}  // namespace solidview
