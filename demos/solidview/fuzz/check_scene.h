// What every scene a reader returns must satisfy, whatever its input.
#pragma once

#include <cstdlib>

#include "solidview/scene.h"

namespace solidview_fuzz {

// Aborts on the first broken rule so the fuzzer reports a crash, then runs the bounds and
// home-view code so that code also meets every scene that passed.
inline void CheckScene(solidview::GrScene& scene) {
    using namespace solidview;
    for (std::int32_t e = 0; e < scene.numEntities; ++e) {
        const GrEntity& entity = scene.entities[static_cast<std::size_t>(e)];
        std::int64_t points = 0;
        for (std::int32_t p = 0; p < entity.numPrimitives; ++p) {
            const GrPrimitive& prim = entity.primitives[static_cast<std::size_t>(p)];
            // Types outside the enum's range would index past the renderer's per-type tables of
            // kPrimitiveTypes entries.
            if (prim.type < GR_EMPTY || prim.type > GR_QUAD_STRIP) std::abort();
            // A primitive's points must lie wholly inside its own entity's pool; one with no
            // points is not checked.
            if (prim.numPoints > 0 &&
                (prim.points < entity.pointPool.get() ||
                 prim.points + prim.numPoints > entity.pointPool.get() + entity.numPoolPoints))
                std::abort();
            for (std::int32_t k = 0; k < prim.numPoints; ++k) {
                const GrMaterial* m = prim.points[k].material;
                // A null material is allowed, since the renderer then keeps the current one; any
                // other must point into the scene's material array.
                if (m &&
                    (m < scene.materials.get() || m >= scene.materials.get() + scene.numMaterials))
                    std::abort();
            }
            points += prim.numPoints;
        }
        // The point counts must add up to the pool size exactly, e.g. three primitives of four
        // points need a pool of twelve.
        if (points != entity.numPoolPoints) std::abort();
    }
    GrComputeBounds(&scene);
    float z_near = 10, z_far = 1000;
    GrSetHomeView(&scene, 60, z_near, z_far, 1);
}

}  // namespace solidview_fuzz
