// The two JND text formats: points, edges, polygons as cycles of edges, and (version 2)
// entities as groups of polygons.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "solidview/scene.h"
#include "solidview/text_input.h"

namespace solidview {

inline constexpr int kJndMaxEdges = 10;
inline constexpr int kJndMaxPolygons = 100;
inline constexpr int kJndMaterials = 8;

struct JndPolygon {
    std::int32_t n = 0;
    std::int32_t material = 0;
    std::array<std::int32_t, kJndMaxEdges> edges{};
    std::array<std::int32_t, kJndMaxEdges> vertices{};  // the corner each edge shares with the next
};

struct JndEntity {
    std::int32_t m = 0;
    std::array<std::int32_t, kJndMaxPolygons> polygons{};
};

struct JndArrays {
    std::vector<std::array<float, 3>> jndPoints;
    std::vector<std::array<std::int32_t, 2>> jndEdges;
    std::vector<JndPolygon> jndPolygons;
    std::vector<JndEntity> jndEntities;  // version 2 only
};

// Reads a whole file of the given version (1 or 2) into `arrays`, every index checked against
// its count. Returns 1, or 0 after a message naming the line where reading stopped.
int DatReadScene(int version, TextInput& input, JndArrays& arrays);
int DatReadScene(int version, const std::string& path, JndArrays& arrays,
                 const TextInput::Progress& progress = {});

GrScenePtr ReadJndv1(const std::string& path, const TextInput::Progress& progress = {});
GrScenePtr ReadJndv2(const std::string& path, const TextInput::Progress& progress = {});
// Builds the scene from arrays that DatReadScene filled; nullptr, told through the
// diagnostics, when they hold nothing to draw or cannot be allocated.
GrScenePtr BuildJndScene(int version, const JndArrays& arrays);

// The eight JND materials, in index order.
const std::array<Vec4, kJndMaterials>& JndMaterialTable();

}  // namespace solidview
