// What the DXF parser keeps of a drawing until it is turned into a scene: flat arrays, with
// layer names stored once.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "solidview/text_input.h"

namespace solidview::dxf {

enum Kind : std::int32_t {
    LINE = 1,
    POINT = 2,
    TRACE = 5,
    SOLID = 6,
    POLYLINE = 11,
    FACE3D = 13,
};

inline constexpr std::int32_t kByLayer = 256;
inline constexpr std::uint32_t kUnknownName = 0;  // index of "Unknown" in Drawing::names

struct Layer {
    std::string name = "Unknown";
    std::int32_t colour = 0;
};

struct Entity {
    std::int32_t kind = 0;
    std::int32_t colour = kByLayer;
    std::uint32_t name = kUnknownName;  // layer name, index into Drawing::names
    std::uint32_t polyline = 0;         // index into Drawing::polylines for a POLYLINE
    float corner[4][3] = {};            // LINE start/end, POINT location, c1..c4
};

// A VERTEX record: a plain vertex of a polyline, or (flags 128) a polyface face.
struct Vertex {
    float x = 0, y = 0, z = 0;
    std::int32_t flags = 0;
    std::int32_t index[4] = {};
};

struct Polyline {
    std::int32_t flags = 0;
    std::int32_t counts[4] = {};  // groups 71 to 74
    std::uint32_t vertexBegin = 0, vertexCount = 0;
    std::uint32_t faceBegin = 0, faceCount = 0;
};

// An array that grows by fixed blocks: a large drawing is never copied into a bigger array,
// and it never holds (or makes the system map) more memory than its records need.
template <typename T>
class BlockArray {
  public:
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T& operator[](std::size_t i) { return blocks_[i >> kShift][i & (kBlock - 1)]; }
    const T& operator[](std::size_t i) const { return blocks_[i >> kShift][i & (kBlock - 1)]; }
    T& emplace_back() {
        if (size_ == blocks_.size() * kBlock)
            blocks_.push_back(std::make_unique_for_overwrite<T[]>(kBlock));
        T& item = (*this)[size_++];
        item = T{};
        return item;
    }
    void push_back(const T& item) { emplace_back() = item; }
    void shrink(std::size_t n) {
        size_ = std::min(n, size_);
        blocks_.resize((size_ + kBlock - 1) >> kShift);
    }

  private:
    static constexpr std::size_t kShift = 10;
    static constexpr std::size_t kBlock = std::size_t{1} << kShift;
    std::vector<std::unique_ptr<T[]>> blocks_;
    std::size_t size_ = 0;
};

struct Drawing {
    std::vector<Layer> layers;       // the layer table in file order
    std::vector<std::string> names;  // distinct layer names named by entities
    BlockArray<Entity> entities;     // file order
    std::vector<Polyline> polylines;
    BlockArray<Vertex> vertices;  // plain vertices, polyline after polyline
    BlockArray<Vertex> faces;     // face records, polyline after polyline
};

enum class ParseResult {
    Complete,  // read to the EOF group
    Stopped,   // ended early; nothing of it is used
};

ParseResult ParseDxf(TextInput& input, Drawing& drawing);

}  // namespace solidview::dxf
