/*
 * Draws a line model. Each vertex-table point is taken to eye space once. The records are then
 * walked in order, and each one with a pen draws from the previous record's point through depth
 * clipping, projection and window clipping.
 */
#include "draw_model.h"

#include "clip.h"

namespace skyrun {

void DrawModel(LineModel& model, const Mat4& camera, const Mat4& screen, int width, int height,
               const LineSink& draw) {
    if (model.records.empty()) return;
    for (VertexEntry& entry : model.vertices) {
        // A negative record index ends the used part of the table.
        if (entry.record < 0) break;
        const LineRecord& r = model.records[static_cast<std::size_t>(entry.record)];
        entry.eye = transform_divided(
            {static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.z)}, camera);
    }
    auto eye_of = [&](const LineRecord& r) {
        return model.vertices[static_cast<std::size_t>(r.vertex)].eye;
    };
    // The first record only sets the start point; its pen is never read.
    Vec3 prev = eye_of(model.records[0]);
    for (std::size_t k = 1; k < model.records.size(); ++k) {
        const LineRecord& record = model.records[k];
        Vec3 cur = eye_of(record);
        const Vec3 unclipped = cur;
        // A record with pen 0 moves the start point without drawing.
        if (record.pen != 0 && ClipDepth(cur, prev)) {
            cur = transform_divided(cur, screen);
            prev = transform_divided(prev, screen);
            if (ClipRect(cur, prev, 0, static_cast<float>(width), 0, static_cast<float>(height)))
                draw(static_cast<int>(prev[0]), static_cast<int>(prev[1]), static_cast<int>(cur[0]),
                     static_cast<int>(cur[1]));
        }
        // Clipping and projection changed cur, so the saved eye point keeps the next line starting
        // at the real vertex.
        prev = unclipped;
    }
}

}  // namespace skyrun
