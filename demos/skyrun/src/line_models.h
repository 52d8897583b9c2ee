// The flythrough's two wire-frame models, kept as pen records: a move to a point or a line from
// the previous point. Every distinct point has one entry in the model's vertex table, so a
// frame transforms each point once however many lines share it.
#pragma once

#include <cstdint>
#include <vector>

#include "solidview/matrix.h"

namespace skyrun {

// One pen step in world coordinates. `vertex` is the index of the point's entry in the model's
// vertex table (-1 until build_vertex_table).
struct LineRecord {
    std::int32_t pen;  // 0: move to the point; 1: line from the previous point to it
    std::int32_t x, y, z;
    std::int32_t spare;
    std::int32_t vertex;
};
static_assert(sizeof(LineRecord) == 24, "six 32-bit fields, as the model tables are written");

// One distinct point: the first record that has it (-1 marks the end of the used entries) and
// where it lies in eye space this frame.
struct VertexEntry {
    std::int32_t record = -1;
    solidview::Vec3 eye{};
};

struct LineModel {
    std::vector<LineRecord> records;
    // As many entries as records, so an unused entry always ends the used part.
    std::vector<VertexEntry> vertices;
};

// 23 boxes of six closed rectangles each (690 records), vertex table built.
LineModel buildings();
// 100 squares of side 100 on the ground (500 records), vertex table built.
LineModel ground_grid();

// Gives every record the entry of the first record with exactly the same point.
void build_vertex_table(LineModel& model);

// The number of used entries of the vertex table.
std::size_t used_vertices(const LineModel& model);

}  // namespace skyrun
