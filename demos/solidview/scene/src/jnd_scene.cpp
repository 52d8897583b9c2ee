/*
 * Turns the arrays filled by DatReadScene into a scene. Version 1 makes a single entity holding
 * every polygon, version 2 one entity per JndEntity holding its listed polygons. BuildPolygons
 * fills each entity with one GR_POLYGON per polygon, whose points carry position, normal and the
 * polygon's material. The scene's materials are set from JndMaterialTable before entities are
 * built, since points take pointers into that array. ReadJndv1 and ReadJndv2 chain reading and
 * building, returning null when either step fails.
 */
#include <cinttypes>

#include "solidview/diagnostics.h"
#include "solidview/jnd.h"
#include "solidview/matrix.h"

namespace solidview {

namespace {

// Fills one entity with one GR_POLYGON per named polygon.
bool BuildPolygons(GrEntity& entity, const JndArrays& a, const std::vector<std::int32_t>& polygons,
                   const GrMaterial* materials, std::int64_t& points) {
    // Points are totalled first so one allocation covers every polygon of the entity. The sum is
    // 64-bit because many polygons of up to kJndMaxEdges points each may exceed an int32.
    std::int64_t total = 0;
    for (std::int32_t p : polygons) total += a.jndPolygons[static_cast<std::size_t>(p)].n;
    if (!GrAllocateGeometry(entity, static_cast<std::int64_t>(polygons.size()), total))
        return false;
    // Each primitive takes the next poly.n points of the entity's single pool, so the slices are
    // contiguous and in polygon order.
    GrPoint* at = entity.pointPool.get();
    for (std::size_t k = 0; k < polygons.size(); ++k) {
        const JndPolygon& poly = a.jndPolygons[static_cast<std::size_t>(polygons[k])];
        GrPrimitive& prim = entity.primitives[k];
        prim.type = GR_POLYGON;
        prim.numPoints = poly.n;
        prim.points = at;
        const auto n = static_cast<std::size_t>(poly.n);
        // Indices wrap modulo n, so the last corners reuse the first ones. With n = 4, j = 3 uses
        // vertex(4) = vertex 0 and vertex(5) = vertex 1.
        auto vertex = [&](std::size_t j) -> const Vec3& {
            return a.jndPoints[static_cast<std::size_t>(poly.vertices[j % n])];
        };
        for (std::size_t j = 0; j < n; ++j) {
            // A corner's normal comes from that corner and the two after it, so its direction
            // follows the polygon's winding.
            const Vec3 normal =
                UnitCross(VecSub(vertex(j + 1), vertex(j)), VecSub(vertex(j + 2), vertex(j)));
            GrSetPoint(at[j], vertex(j), normal, &materials[poly.material]);
        }
        at += n;
        // points is the caller's running total across entities and is not reset here.
        points += poly.n;
    }
    return true;
}

}  // namespace

// Entry m is the colour of material m. The reader keeps each polygon's material within 0 to
// kJndMaterials - 1, so every index lands in this table, which is built once on first call.
const std::array<Vec4, kJndMaterials>& JndMaterialTable() {
    static const std::array<Vec4, kJndMaterials> table{{{1, 1, 1, 1},
                                                        {1, 0, 0, 1},
                                                        {0, 1, 0, 1},
                                                        {0, 0, 1, 1},
                                                        {0, 1, 1, 1},
                                                        {1, 1, 0, 1},
                                                        {1, 0, 1, 1},
                                                        {0.1f, 0.1f, 0.1f, 1}}};
    return table;
}

GrScenePtr BuildJndScene(int version, const JndArrays& a) {
    // Version 1 has no entity section, so everything goes into one entity. Entity counts were
    // checked against int32 when read, so the cast fits.
    const auto entities = version == 1 ? 1 : static_cast<std::int32_t>(a.jndEntities.size());
    GrScenePtr scene = GrCreateScene(1, entities, kJndMaterials);
    if (!scene) {
        if (version == 1)
            Diagnostic(
                "jndv1.c: ReadJndv1, Unable to allocate a gr Scene, 1 Light, 1 Entity %d "
                "Materials\n",
                kJndMaterials);
        else
            Diagnostic(
                "jndv2.c: ReadJndv2, Unable to allocate a gr Scene, 1 Light, %d Entities %d "
                "Materials\n",
                entities, kJndMaterials);
        return nullptr;
    }
    for (int m = 0; m < kJndMaterials; ++m)
        GrSetPlainMaterial(scene->materials[static_cast<std::size_t>(m)],
                           JndMaterialTable()[static_cast<std::size_t>(m)]);
    std::int64_t primitives = 0, points = 0;
    std::vector<std::int32_t> polygons;
    for (std::int32_t e = 0; e < entities; ++e) {
        polygons.clear();
        if (version == 1) {
            for (std::size_t p = 0; p < a.jndPolygons.size(); ++p)
                polygons.push_back(static_cast<std::int32_t>(p));
        } else {
            const JndEntity& ent = a.jndEntities[static_cast<std::size_t>(e)];
            // ent.m was bounded by kJndMaxPolygons when read, so this copy stays within
            // ent.polygons.
            polygons.assign(ent.polygons.begin(), ent.polygons.begin() + ent.m);
        }
        if (!BuildPolygons(scene->entities[static_cast<std::size_t>(e)], a, polygons,
                           scene->materials.get(), points)) {
            Diagnostic("%s Unable to allocate %zu primitives for entity %d\n",
                       version == 1 ? "jndv1.c: ReadJndv1," : "jndv2.c: ReadJndv2,",
                       polygons.size(), e);
            // One failed entity discards the whole scene instead of returning it with an empty
            // entity.
            GrFreeScene(scene);
            return nullptr;
        }
        primitives += static_cast<std::int64_t>(polygons.size());
    }
    if (version == 1)
        Diagnostic("jndv1.c: ReadJnDv1, 1 entity, %" PRId64 " primitives, %" PRId64 " points\n",
                   primitives, points);
    else
        Diagnostic("jndv2.c: ReadJndv2, %d entities, %" PRId64 " primitives, %" PRId64 " points\n",
                   entities, primitives, points);
    if (points == 0) {
        // A header of zero counts reads cleanly but would show a blank window.
        Diagnostic("%s The file holds nothing to draw.\n",
                   version == 1 ? "jndv1.c: ReadJndv1," : "jndv2.c: ReadJndv2,");
        GrFreeScene(scene);
    }
    return scene;
}

// Reports a parse failure itself; ReadJndv2 relies on the reader's own messages.
GrScenePtr ReadJndv1(const std::string& path, const TextInput::Progress& progress) {
    JndArrays arrays;
    if (!DatReadScene(1, path, arrays, progress)) {
        Diagnostic("jndv1.c: ReadJndv1, Unable to parse file\n");
        return nullptr;
    }
    return BuildJndScene(1, arrays);
}

GrScenePtr ReadJndv2(const std::string& path, const TextInput::Progress& progress) {
    JndArrays arrays;
    if (!DatReadScene(2, path, arrays, progress)) return nullptr;
    return BuildJndScene(2, arrays);
}

}  // namespace solidview
