// Groups an entity's primitives for compiling: by type, then by the material of the first
// point, with a count per type, so each batched type goes out in one begin/end pair.
#pragma once

#include "solidview/scene.h"

namespace solidview {

// Types drawn with one begin/end pair per entity.
inline bool IsBatchedType(std::int32_t type) {
    return type == GR_POINTS || type == GR_LINES || type == GR_TRIANGLES || type == GR_QUADS;
}

// Fills batchCount and sets sorted. An entity whose primitives all have one type keeps its
// order.
void GrSortPrimitives(GrEntity& entity, const GrMaterial* materials);

}  // namespace solidview
