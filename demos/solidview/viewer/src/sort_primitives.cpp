/*
 * Prepares an entity's primitives for batched compiling. They are reordered in place by type and
 * then by material index, but only when their types differ, and batchCount gets the number of
 * primitives of each type.
 */
#include "solidview/sort_primitives.h"

#include <algorithm>
#include <cstdint>

namespace solidview {

void GrSortPrimitives(GrEntity& entity, const GrMaterial* materials) {
    entity.batchCount.fill(0);
    const auto n = static_cast<std::size_t>(entity.numPrimitives);
    GrPrimitive* begin = entity.primitives.get();
    auto valid_type = [](std::int32_t type) { return type >= 0 && type < kPrimitiveTypes; };
    if (n > 0) {
        const std::int32_t first = begin[0].type;
        const bool one_type =
            std::all_of(begin, begin + n, [&](const GrPrimitive& p) { return p.type == first; });
        if (!one_type) {
            auto material = [&](const GrPrimitive& p) -> std::intptr_t {
                // The key is the material's index in `materials`; a primitive with no points or no
                // material gets -1, so it sorts first within its type.
                if (p.numPoints == 0 || !p.points[0].material) return -1;
                return p.points[0].material - materials;
            };
            // std::sort is not stable, so primitives with equal type and material can change their
            // relative order.
            std::sort(begin, begin + n, [&](const GrPrimitive& a, const GrPrimitive& b) {
                if (a.type != b.type) return a.type < b.type;
                return material(a) < material(b);
            });
        }
        // Types outside 0..kPrimitiveTypes-1 stay in the array but are not counted.
        for (std::size_t i = 0; i < n; ++i)
            if (valid_type(begin[i].type))
                ++entity.batchCount[static_cast<std::size_t>(begin[i].type)];
    }
    // An entity with no primitives is also marked sorted, with all counts zero.
    entity.sorted = 1;
}

}  // namespace solidview
