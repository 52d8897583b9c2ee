/*
 * Builds the two wire-frame models from fixed tables and indexes their points. Each box in kBoxes
 * becomes six closed rectangles (four walls, then floor and roof) of five pen records each, and
 * the ground grid becomes 100 closed squares. Both models go through with_vertex_table, which
 * calls build_vertex_table so each record's vertex field names the table entry of the first record
 * with the same point. used_vertices then counts the entries from the front up to the first free
 * one.
 */
#include "line_models.h"

#include <array>

namespace skyrun {
namespace {

// A box standing on the ground: footprint x0..x1 by z0..z1 at y = 0, rising to height h.
struct Box {
    std::int32_t x0, x1, z0, z1, h;
};

// Each row is x0, x1, z0, z1, h; the first box spans x -290..-210, z -290..-258 and is 158 high.
constexpr std::array<Box, 23> kBoxes{{
    {-290, -210, -290, -258, 158}, {-290, -215, 10, 90, 29},    {-190, -110, -190, -180, 48},
    {-190, -146, -90, -10, 182},   {-190, -110, 10, 23, 65},    {-190, -130, 110, 190, 100},
    {-90, -10, -290, -245, 223},   {-90, -47, -190, -110, 187}, {-90, -10, -90, -82, 37},
    {-90, -38, 10, 90, 143},       {-90, -10, 110, 165, 276},   {10, 39, 10, 90, 254},
    {10, 90, 110, 143, 166},       {10, 70, 210, 290, 96},      {110, 190, -190, -145, 222},
    {110, 164, -90, -10, 126},     {110, 190, 10, 12, 13},      {110, 173, 110, 190, 84},
    {210, 290, -290, -238, 255},   {210, 235, -190, -110, 273}, {210, 290, -90, -59, 151},
    {210, 277, 10, 90, 64},        {210, 290, 210, 231, 105},
}};

struct Point {
    std::int32_t x, y, z;
};

// A closed rectangle: a move to its first corner, then lines through the others and back.
void add_rectangle(std::vector<LineRecord>& records, const std::array<Point, 4>& corners) {
    // Five records from four corners: i = 4 wraps back to corner 0 through i % 4, so the last line
    // closes the rectangle; only i = 0 gets pen 0, and vertex stays -1 until the table is built.
    for (int i = 0; i <= 4; ++i) {
        const Point& p = corners[static_cast<std::size_t>(i % 4)];
        records.push_back({i == 0 ? 0 : 1, p.x, p.y, p.z, 0, -1});
    }
}

// Faces in the order z = z0, x = x1, z = z1, x = x0, floor, roof, so each box adds exactly 30
// records; the record tests rely on this order.
void add_box(std::vector<LineRecord>& records, const Box& b) {
    add_rectangle(records,
                  {{{b.x0, 0, b.z0}, {b.x0, b.h, b.z0}, {b.x1, b.h, b.z0}, {b.x1, 0, b.z0}}});
    add_rectangle(records,
                  {{{b.x1, 0, b.z0}, {b.x1, b.h, b.z0}, {b.x1, b.h, b.z1}, {b.x1, 0, b.z1}}});
    add_rectangle(records,
                  {{{b.x1, 0, b.z1}, {b.x1, b.h, b.z1}, {b.x0, b.h, b.z1}, {b.x0, 0, b.z1}}});
    add_rectangle(records,
                  {{{b.x0, 0, b.z1}, {b.x0, b.h, b.z1}, {b.x0, b.h, b.z0}, {b.x0, 0, b.z0}}});
    add_rectangle(records, {{{b.x0, 0, b.z0}, {b.x1, 0, b.z0}, {b.x1, 0, b.z1}, {b.x0, 0, b.z1}}});
    add_rectangle(records,
                  {{{b.x0, b.h, b.z0}, {b.x0, b.h, b.z1}, {b.x1, b.h, b.z1}, {b.x1, b.h, b.z0}}});
}

// Records are taken by value and moved into the model; the vertex table stays empty until
// build_vertex_table sizes and fills it.
LineModel with_vertex_table(std::vector<LineRecord> records) {
    LineModel model{std::move(records), {}};
    build_vertex_table(model);
    return model;
}

}  // namespace

LineModel buildings() {
    std::vector<LineRecord> records;
    // 30 records per box: 23 × 30 = 690.
    records.reserve(kBoxes.size() * 30);
    for (const Box& box : kBoxes) add_box(records, box);
    return with_vertex_table(std::move(records));
}

LineModel ground_grid() {
    std::vector<LineRecord> records;
    // 10 × 10 squares of 5 records each: exactly 500.
    records.reserve(500);
    // Square (i, j) spans x and z from -500 + 100·i to 100 more, so i = 9 reaches 500 and the grid
    // has 11 lines each way.
    for (std::int32_t i = 0; i < 10; ++i) {
        const std::int32_t x = -500 + 100 * i;
        for (std::int32_t j = 0; j < 10; ++j) {
            const std::int32_t z = -500 + 100 * j;
            add_rectangle(records,
                          {{{x, 0, z}, {x, 0, z + 100}, {x + 100, 0, z + 100}, {x + 100, 0, z}}});
        }
    }
    return with_vertex_table(std::move(records));
}

// Quadratic search: for each record it walks the used entries, comparing its point with each
// entry's first record, and stops on a match or on the first free entry. With points (1,2,3),
// (4,5,6), (1,2,3) the records get entries 0, 1, 0.
void build_vertex_table(LineModel& model) {
    // Resets every entry to record -1, so a rebuild starts from an empty table, and there are as
    // many entries as records.
    model.vertices.assign(model.records.size(), VertexEntry{});
    for (std::size_t k = 0; k < model.records.size(); ++k) {
        LineRecord& record = model.records[k];
        std::size_t entry = 0;
        for (; entry < model.vertices.size() && model.vertices[entry].record >= 0; ++entry) {
            const LineRecord& first =
                model.records[static_cast<std::size_t>(model.vertices[entry].record)];
            if (first.x == record.x && first.y == record.y && first.z == record.z) break;
        }
        // There are as many entries as records, so a free one is always left.
        if (model.vertices[entry].record < 0)
            model.vertices[entry].record = static_cast<std::int32_t>(k);
        record.vertex = static_cast<std::int32_t>(entry);
    }
}

// Counting stops at the first free entry; that works because build_vertex_table claims entries
// strictly from the front, so used ones are contiguous.
std::size_t used_vertices(const LineModel& model) {
    std::size_t used = 0;
    while (used < model.vertices.size() && model.vertices[used].record >= 0) ++used;
    return used;
}

}  // namespace skyrun
