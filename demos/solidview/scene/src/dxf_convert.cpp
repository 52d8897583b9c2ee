// Turns the parsed drawing into a scene: one entity per non-empty layer, each with one
// counting pass and one fill pass so that its arrays are allocated once at their final size.
#include <algorithm>
#include <cinttypes>
#include <cstdlib>
#include <limits>
#include <new>
#include <unordered_map>

#include "dxf_records.h"
#include "solidview/diagnostics.h"
#include "solidview/dxf.h"
#include "solidview/matrix.h"

namespace solidview {

namespace {

using namespace dxf;

// Set from the reader's int32 arguments, each true only when its argument is exactly 1.
struct Options {
    bool invert;
    bool smooth;
    bool reverse;
};

// Colours are made non-negative (a negative layer colour means "switched off") and at most
// 256 (by layer, drawn white).
int ColourIndex(std::int32_t colour) {
    // Widened before abs so that INT32_MIN cannot overflow. Examples: -7 becomes 7, 300 becomes
    // 256, and 256 itself later means "use the layer's colour".
    const std::int64_t c = std::abs(static_cast<std::int64_t>(colour));
    return c > 256 ? 256 : static_cast<int>(c);
}

Vec3 Corner(const Entity& e, int k) {
    return {e.corner[k][0], e.corner[k][1], e.corner[k][2]};
}
Vec3 Location(const Vertex& v) {
    return {v.x, v.y, v.z};
}

// Exact float comparison. When the third and fourth corners are equal, the entity is counted and
// drawn as a triangle.
bool SameCorner(const Entity& e, int a, int b) {
    return e.corner[a][0] == e.corner[b][0] && e.corner[a][1] == e.corner[b][1] &&
           e.corner[a][2] == e.corner[b][2];
}

std::int64_t Magnitude(std::int32_t index) {
    // Widened so that the magnitude of INT32_MIN fits.
    return std::abs(static_cast<std::int64_t>(index));
}

// A face whose first three indices (1-based, sign ignored) and non-zero fourth index all name
// a vertex of its mesh.
bool FaceNamesVertices(const Vertex& face, std::uint32_t vertexCount) {
    // Example with vertexCount 5: {1, -3, 5, 0} is a valid triangle, {1, 2, 6, 0} is refused, and
    // a 0 among the first three indices is also refused. CountEntity, MeshNormals and FillLayer
    // all apply this same test, so all three skip the same faces.
    for (int k = 0; k < 4; ++k) {
        const std::int64_t i = Magnitude(face.index[k]);
        if (k == 3 && i == 0) break;
        if (i < 1 || i > vertexCount) return false;
    }
    return true;
}

// One converter serves every layer. FillLayer counts a layer's entities, allocates their geometry
// once, then fills it through Emit. `primitives` and `points` add up over all layers for the final
// report. The normal vectors are scratch space that is reused from one mesh to the next.
class Converter {
  public:
    Converter(const Drawing& d, Options o) : d_(d), o_(o) {}
    bool FillLayer(GrEntity& out, const std::vector<std::uint32_t>& members, const Layer& layer,
                   const GrMaterial* materials);
    std::int64_t primitives = 0;
    std::int64_t points = 0;

  private:
    void CountEntity(const Entity& e, const Layer& layer, std::int64_t& prims, std::int64_t& pts);
    void MeshNormals(const Polyline& pl);
    GrPoint* Emit(GrEntity& out, std::int32_t type, std::int32_t count);

    const Drawing& d_;
    Options o_;
    // These cursors into the current entity's arrays are reset for each layer.
    std::int32_t nextPrimitive_ = 0;
    std::int64_t nextPoint_ = 0;
    std::vector<Vec3> faceNormal_;
    std::vector<Vec3> vertexNormal_;
    std::vector<std::int32_t> vertexFaces_;
};

// Must agree case by case with the fill switch in FillLayer. Emit trusts these counts, so a kind
// that emits more here than was counted would write past the pool. Kinds not listed count nothing,
// and FillLayer emits nothing for them.
void Converter::CountEntity(const Entity& e, const Layer& layer, std::int64_t& prims,
                            std::int64_t& pts) {
    switch (e.kind) {
        case LINE:
            ++prims, pts += 2;
            return;
        case POINT:
            ++prims, pts += 1;
            return;
        case TRACE:
        case SOLID:
        case FACE3D:
            ++prims, pts += SameCorner(e, 2, 3) ? 3 : 4;
            return;
        case POLYLINE:
            break;
        default:
            return;
    }
    const Polyline& pl = d_.polylines[e.polyline];
    // A polyline without flag 64 still takes one primitive slot, with no points; FillLayer skips
    // over that slot.
    if (!(pl.flags & 64)) {
        ++prims;  // drawn as nothing
        return;
    }
    std::int64_t skipped = 0;
    for (std::uint32_t f = 0; f < pl.faceCount; ++f) {
        const Vertex& face = d_.faces[pl.faceBegin + f];
        if (!FaceNamesVertices(face, pl.vertexCount)) {
            ++skipped;
            continue;
        }
        ++prims;
        pts += face.index[3] != 0 ? 4 : 3;
    }
    if (skipped > 0)
        Diagnostic("dxf.c: ReadDxf, %" PRId64
                   " of %u faces of a PolyFace in layer '%s' name no "
                   "vertex of its %u; skipped.\n",
                   skipped, pl.faceCount, layer.name.c_str(), pl.vertexCount);
}

void Converter::MeshNormals(const Polyline& pl) {
    // The vectors are resized to this mesh, and every entry is cleared, including those of faces
    // skipped below.
    faceNormal_.assign(pl.faceCount, Vec3{0, 0, 0});
    vertexNormal_.assign(pl.vertexCount, Vec3{0, 0, 0});
    vertexFaces_.assign(pl.vertexCount, 0);
    // Turns a 1-based, possibly negative, index into the mesh's own vertex. It is only called
    // after FaceNamesVertices has accepted the face.
    auto vertex = [&](std::int32_t index) -> const Vertex& {
        return d_.vertices[pl.vertexBegin + static_cast<std::uint32_t>(Magnitude(index) - 1)];
    };
    for (std::uint32_t f = 0; f < pl.faceCount; ++f) {
        const Vertex& face = d_.faces[pl.faceBegin + f];
        if (!FaceNamesVertices(face, pl.vertexCount)) continue;
        const Vec3 a = Location(vertex(face.index[0]));
        const Vec3 ab = VecSub(Location(vertex(face.index[1])), a);
        const Vec3 ac = VecSub(Location(vertex(face.index[2])), a);
        // The face normal comes from the first three indices only; invert swaps the operands and
        // so flips its direction.
        const Vec3 n = o_.invert ? UnitCross(ac, ab) : UnitCross(ab, ac);
        faceNormal_[f] = n;
        for (int k = 0; k < 4; ++k) {
            if (k == 3 && face.index[3] == 0) break;
            const auto v = static_cast<std::size_t>(Magnitude(face.index[k]) - 1);
            for (std::size_t c = 0; c < 3; ++c) vertexNormal_[v][c] += n[c];
            ++vertexFaces_[v];
        }
    }
    for (std::size_t v = 0; v < vertexNormal_.size(); ++v) {
        // A vertex used by no valid face keeps a zero normal.
        if (vertexFaces_[v] == 0) continue;
        const float count = static_cast<float>(vertexFaces_[v]);
        // Dividing by the count does not change the direction. When opposite faces cancel out, the
        // mean is near zero and VecNormalize returns (0, 0, 0).
        const Vec3 mean{vertexNormal_[v][0] / count, vertexNormal_[v][1] / count,
                        vertexNormal_[v][2] / count};
        VecNormalize(vertexNormal_[v], mean);
    }
}

// Claims the next primitive slot and the next `count` points of the pool, then returns where the
// caller writes them. It relies on CountEntity having reserved exactly this many slots and points.
GrPoint* Converter::Emit(GrEntity& out, std::int32_t type, std::int32_t count) {
    GrPrimitive& p = out.primitives[static_cast<std::size_t>(nextPrimitive_++)];
    p.type = type;
    p.numPoints = count;
    p.points = out.pointPool.get() + nextPoint_;
    nextPoint_ += count;
    points += count;
    return p.points;
}

bool Converter::FillLayer(GrEntity& out, const std::vector<std::uint32_t>& members,
                          const Layer& layer, const GrMaterial* materials) {
    // The counting pass over the same members, in the same order as the fill below.
    std::int64_t prims = 0, pts = 0;
    for (std::uint32_t i : members) CountEntity(d_.entities[i], layer, prims, pts);
    // numPrimitives is 32-bit, so a larger count is refused before any allocation. Point counts
    // stay 64-bit.
    if (prims > std::numeric_limits<std::int32_t>::max() || !GrAllocateGeometry(out, prims, pts)) {
        Diagnostic("dxf.c: ReadDxf, Unable to allocate %" PRId64 " primitives for layer '%s'\n",
                   prims, layer.name.c_str());
        return false;
    }
    // The point total grows inside Emit, while the primitive total is added here in one step.
    primitives += prims;
    nextPrimitive_ = 0;
    nextPoint_ = 0;
    const int layer_colour = ColourIndex(layer.colour);
    // Lines and points face -z, or +z when the normals are inverted.
    const Vec3 flat_normal{0, 0, o_.invert ? 1.0f : -1.0f};
    for (std::uint32_t i : members) {
        const Entity& e = d_.entities[i];
        const int colour = ColourIndex(e.colour);
        // Colour 256, and any value clamped to it, takes the layer's colour. Example: entity
        // colour 256 with layer colour -3 uses material 3; a layer colour that is itself 256 uses
        // the white entry 256.
        const GrMaterial* m = &materials[colour == 256 ? layer_colour : colour];
        auto put = [&](GrPoint* at, std::initializer_list<int> order, const Vec3& n) {
            for (int k : order) GrSetPoint(*at++, Corner(e, k), n, m);
        };
        // These are computed for every kind; polylines do not use them.
        const Vec3 c1 = Corner(e, 0);
        const Vec3 d2 = VecSub(Corner(e, 1), c1);
        const Vec3 d3 = VecSub(Corner(e, 2), c1);
        const bool triangle = SameCorner(e, 2, 3);
        switch (e.kind) {
            case LINE:
                put(Emit(out, GR_LINES, 2),
                    o_.reverse ? std::initializer_list<int>{1, 0}
                               : std::initializer_list<int>{0, 1},
                    flat_normal);
                break;
            case POINT:
                put(Emit(out, GR_POINTS, 1), {0}, flat_normal);
                break;
            case TRACE: {
                // TRACE and FACE3D take d3 × d2 as their normal, SOLID takes d2 × d3; invert flips
                // each. A TRACE becomes an outline (line loop), not a filled face.
                const Vec3 n = o_.invert ? UnitCross(d2, d3) : UnitCross(d3, d2);
                if (triangle)
                    put(Emit(out, GR_LINE_LOOP, 3),
                        o_.reverse ? std::initializer_list<int>{0, 2, 1}
                                   : std::initializer_list<int>{0, 1, 2},
                        n);
                else
                    put(Emit(out, GR_LINE_LOOP, 4),
                        o_.reverse ? std::initializer_list<int>{0, 1, 2, 3}
                                   : std::initializer_list<int>{0, 2, 1, 3},
                        n);
                break;
            }
            case SOLID: {
                const Vec3 n = o_.invert ? UnitCross(d3, d2) : UnitCross(d2, d3);
                if (triangle)
                    put(Emit(out, GR_TRIANGLES, 3),
                        o_.reverse ? std::initializer_list<int>{0, 2, 1}
                                   : std::initializer_list<int>{0, 1, 2},
                        n);
                else
                    put(Emit(out, GR_QUADS, 4), {0, 1, 3, 2}, n);
                break;
            }
            case FACE3D: {
                const Vec3 n = o_.invert ? UnitCross(d2, d3) : UnitCross(d3, d2);
                if (triangle)
                    put(Emit(out, GR_TRIANGLES, 3),
                        o_.reverse ? std::initializer_list<int>{0, 1, 2}
                                   : std::initializer_list<int>{0, 2, 1},
                        n);
                else
                    put(Emit(out, GR_QUADS, 4),
                        o_.reverse ? std::initializer_list<int>{0, 1, 2, 3}
                                   : std::initializer_list<int>{0, 3, 2, 1},
                        n);
                break;
            }
            case POLYLINE: {
                const Polyline& pl = d_.polylines[e.polyline];
                if (!(pl.flags & 64)) {
                    // The slot counted by CountEntity is passed over, so it stays GR_EMPTY with no
                    // points.
                    ++nextPrimitive_;  // stays an empty placeholder
                    break;
                }
                // Recomputed for each mesh, since the scratch vectors hold only the current one.
                MeshNormals(pl);
                for (std::uint32_t f = 0; f < pl.faceCount; ++f) {
                    const Vertex& face = d_.faces[pl.faceBegin + f];
                    if (!FaceNamesVertices(face, pl.vertexCount)) continue;
                    const bool quad = face.index[3] != 0;
                    static constexpr int kTri[2][3] = {{0, 1, 2}, {0, 2, 1}};
                    static constexpr int kQuad[2][4] = {{0, 1, 2, 3}, {0, 3, 2, 1}};
                    // The bool option selects row 0 or row 1.
                    const int* order = quad ? kQuad[o_.reverse] : kTri[o_.reverse];
                    GrPoint* at = Emit(out, quad ? GR_QUADS : GR_TRIANGLES, quad ? 4 : 3);
                    for (int k = 0; k < (quad ? 4 : 3); ++k) {
                        const auto v =
                            static_cast<std::size_t>(Magnitude(face.index[order[k]]) - 1);
                        GrSetPoint(at[k], Location(d_.vertices[pl.vertexBegin + v]),
                                   o_.smooth ? vertexNormal_[v] : faceNormal_[f], m);
                    }
                }
                break;
            }
            default:
                break;
        }
    }
    return true;
}

// Groups the entities by layer and makes one scene entity per layer that has entities, with one
// material per colour-table entry. Returns nothing when the scene cannot be made, a layer cannot
// be allocated, or no point results.
GrScenePtr Convert(Drawing& d, const std::string& name, Options options) {
    // Each entity joins the first layer of its name, else the default layer at the end.
    d.layers.push_back(Layer{});
    const auto default_layer = static_cast<std::uint32_t>(d.layers.size() - 1);
    std::unordered_map<std::string_view, std::uint32_t> first_layer;
    // emplace leaves an existing key alone, so with duplicate layer names the first one wins.
    for (std::uint32_t k = 0; k < d.layers.size(); ++k) first_layer.emplace(d.layers[k].name, k);
    std::vector<std::uint32_t> layer_of_name(d.names.size(), default_layer);
    for (std::size_t n = 0; n < d.names.size(); ++n)
        if (auto it = first_layer.find(d.names[n]);
            it != first_layer.end() && it->second != default_layer)
            layer_of_name[n] = it->second;
    // Member lists keep the entities in file order; that order is both the counting order and the
    // fill order.
    std::vector<std::vector<std::uint32_t>> members(d.layers.size());
    for (std::uint32_t i = 0; i < d.entities.size(); ++i)
        members[layer_of_name[d.entities[i].name]].push_back(i);
    const auto used = static_cast<std::int32_t>(
        std::count_if(members.begin(), members.end(), [](const auto& m) { return !m.empty(); }));

    // `used` equals the number of entities created, since each non-empty layer gets exactly one.
    GrScenePtr scene = GrCreateScene(1, used, 257);
    if (!scene) {
        Diagnostic(
            "dxf.c: ReadDxf, Unable to create gr scene: 1 light, %d Entities, 257 materials.\n",
            used);
        return nullptr;
    }
    for (int c = 0; c < 257; ++c)
        GrSetPlainMaterial(scene->materials[static_cast<std::size_t>(c)],
                           DxfColorTable()[static_cast<std::size_t>(c)]);
    Converter converter(d, options);
    std::size_t next = 0;
    // Scene entities follow layer order, and `next` advances only for non-empty layers.
    for (std::size_t k = 0; k < d.layers.size(); ++k) {
        if (members[k].empty()) continue;
        if (!converter.FillLayer(scene->entities[next++], members[k], d.layers[k],
                                 scene->materials.get())) {
            GrFreeScene(scene);
            return nullptr;
        }
        // Swapping with an empty vector frees this layer's list at once, not only at the end.
        std::vector<std::uint32_t>().swap(members[k]);
    }
    Diagnostic("dxf.c: ReadDxf, %d entities, %" PRId64 " primitives, %" PRId64 " points\n", used,
               converter.primitives, converter.points);
    // The scene is released here rather than passed on as a result.
    if (converter.points == 0) {
        // Empty placeholders alone would show a blank window as if something had been read.
        Diagnostic("dxf.c: ReadDxf, '%s' holds nothing to draw.\n", name.c_str());
        GrFreeScene(scene);
    }
    return scene;
}

}  // namespace

// Parses the whole drawing first, then converts it. An allocation failure at any point returns
// nothing after reporting the input line reached.
GrScenePtr ReadDxf(TextInput& input, const std::string& name, std::int32_t invertNormals,
                   std::int32_t smoothNormals, std::int32_t reverseOrder) {
    try {
        Drawing d;
        // A drawing that stops early is refused whole: half of it must not pass for all of it.
        if (ParseDxf(input, d) != ParseResult::Complete) {
            Diagnostic("dxf.c: ReadDxf, Unable to parse file '%s'\n", name.c_str());
            return nullptr;
        }
        // Each option is on only when its argument is exactly 1; any other value turns it off.
        return Convert(d, name, Options{invertNormals == 1, smoothNormals == 1, reverseOrder == 1});
    } catch (const std::bad_alloc&) {
        // Everything the reader held is released by now, so the message can be written.
        Diagnostic("dxf.c: ReadDxf, Not enough memory to read '%s' (stopped at line %d).\n",
                   name.c_str(), input.line());
        Diagnostic("dxf.c: ReadDxf, Unable to parse file '%s'\n", name.c_str());
        return nullptr;
    }
}

GrScenePtr ReadDxf(const std::string& path, std::int32_t invertNormals, std::int32_t smoothNormals,
                   std::int32_t reverseOrder, const TextInput::Progress& progress) {
    // The progress callback goes to the input, which may end reading early; the parse then fails
    // like any other read error.
    auto input = TextInput::OpenFile(path, progress);
    if (!input) {
        Diagnostic("dxf.c: ParseDxf, Unable to open file '%s' for reading.\n", path.c_str());
        Diagnostic("dxf.c: ReadDxf, Unable to parse file '%s'\n", path.c_str());
        return nullptr;
    }
    return ReadDxf(*input, path, invertNormals, smoothNormals, reverseOrder);
}

}  // namespace solidview
