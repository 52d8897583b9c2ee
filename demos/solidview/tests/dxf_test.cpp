/*
 * Tests the DXF reader by building drawings as text from group code and value pairs and reading
 * them through TextInput. Groups writes the pairs, Section and Layers wrap them in SECTION and
 * ENDSEC, Entity and Polyface write entities, and Drawing adds the ENTITIES section and EOF. The
 * tests cover group-kind ranges, the colour table, primitive type, corner order and normal per
 * option, smoothing, material choice, number spellings and failure messages. Each edge case is
 * also streamed 7 bytes at a time, and must give the same result and diagnostics as the read from
 * memory.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "capture.h"
#include "solidview/dxf.h"

namespace {

using namespace solidview;
using solidview_test::CaptureDiagnostics;

// One DXF group: a code line followed by its value line.
struct G {
    int code;
    std::string value;
};

// Each group becomes two lines, so {0, "EOF"} gives "0\nEOF\n".
std::string Groups(const std::vector<G>& groups) {
    std::string out;
    for (const G& g : groups) out += std::to_string(g.code) + "\n" + g.value + "\n";
    return out;
}

std::string Section(const std::string& name, const std::string& body) {
    return Groups({{0, "SECTION"}, {2, name}}) + body + Groups({{0, "ENDSEC"}});
}

// Writes a layer table: the entry count in group 70, then one LAYER record per entry with its name
// in 2 and its colour in 62.
std::string Layers(const std::vector<std::pair<std::string, int>>& layers) {
    std::string body = Groups({{0, "TABLE"}, {2, "LAYER"}, {70, std::to_string(layers.size())}});
    for (const auto& [name, colour] : layers)
        body += Groups({{0, "LAYER"}, {2, name}, {70, "0"}, {62, std::to_string(colour)}});
    return Section("TABLES", body + Groups({{0, "ENDTAB"}}));
}

// Any tables come before ENTITIES; the default empty string writes no TABLES section.
std::string Drawing(const std::string& entities, const std::string& tables = "") {
    return tables + Section("ENTITIES", entities) + Groups({{0, "EOF"}});
}

// An entity with its layer and up to four corners (codes 10..13, 20..23, 30..33).
std::string Entity(const std::string& kind, const std::string& layer,
                   const std::vector<std::vector<float>>& corners, int colour = 256) {
    // Colour 256 is the default and writes no group 62, leaving the entity with the colour of its
    // layer.
    std::vector<G> g{{0, kind}, {8, layer}};
    if (colour != 256) g.push_back({62, std::to_string(colour)});
    for (std::size_t k = 0; k < corners.size(); ++k)
        for (std::size_t a = 0; a < 3; ++a)
            g.push_back({static_cast<int>(10 * (a + 1) + k), std::to_string(corners[k][a])});
    return Groups(g);
}

// A polyface mesh: plain vertices, then faces of four (1-based) indices each.
std::string Polyface(const std::string& layer, const std::vector<std::vector<float>>& vertices,
                     const std::vector<std::vector<int>>& faces, int flags = 64) {
    // Writes group 66 as 1 and the given flags. The cases below pass 8 for a plain polyline and
    // keep the default 64 for a mesh.
    std::string out = Groups({{0, "POLYLINE"}, {8, layer}, {66, "1"}, {70, std::to_string(flags)}});
    // Mesh vertices carry flags 192. Face records below carry 128, with their four indices in
    // codes 71..74.
    for (const auto& v : vertices)
        out += Groups({{0, "VERTEX"},
                       {8, layer},
                       {10, std::to_string(v[0])},
                       {20, std::to_string(v[1])},
                       {30, std::to_string(v[2])},
                       {70, "192"}});
    for (const auto& f : faces) {
        out += Groups({{0, "VERTEX"}, {8, layer}, {70, "128"}});
        for (std::size_t k = 0; k < 4; ++k)
            out += Groups({{71 + static_cast<int>(k), std::to_string(f[k])}});
    }
    return out + Groups({{0, "SEQEND"}, {8, layer}});
}

// Reads from memory under the name "test.dxf", which the expected messages quote.
GrScenePtr Read(const std::string& text, int invert = 0, int smooth = 0, int reverse = 0) {
    TextInput input(text);
    return ReadDxf(input, "test.dxf", invert, smooth, reverse);
}

// kTriangle repeats its third corner as the fourth, making a three-cornered entity; its first
// three corners match kSquare's.
const std::vector<std::vector<float>> kSquare{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
const std::vector<std::vector<float>> kTriangle{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}};

// Each pair checks one side of a range edge. For example, 59 is a float and 60 an integer, 999
// alone is a comment, and negative or very large codes are text.
TEST(DxfGroupKinds, FollowTheCodeRanges) {
    const std::pair<int, DxfGroupKind> cases[] = {
        {-5, DXF_TEXT},    {0, DXF_TEXT},      {9, DXF_TEXT},       {10, DXF_FLOAT},
        {59, DXF_FLOAT},   {60, DXF_INTEGER},  {79, DXF_INTEGER},   {80, DXF_TEXT},
        {139, DXF_TEXT},   {140, DXF_FLOAT},   {147, DXF_FLOAT},    {148, DXF_TEXT},
        {169, DXF_TEXT},   {170, DXF_INTEGER}, {175, DXF_INTEGER},  {176, DXF_TEXT},
        {209, DXF_TEXT},   {210, DXF_FLOAT},   {239, DXF_FLOAT},    {240, DXF_TEXT},
        {998, DXF_TEXT},   {999, DXF_COMMENT}, {1000, DXF_TEXT},    {1009, DXF_TEXT},
        {1010, DXF_FLOAT}, {1059, DXF_FLOAT},  {1060, DXF_INTEGER}, {1079, DXF_INTEGER},
        {1080, DXF_TEXT},  {100000, DXF_TEXT}};
    for (const auto& [code, kind] : cases) EXPECT_EQ(DxfKindOfCode(code), kind) << code;
}

// Index 0 and 256 are both white. Rows 62, 63 and 249 expect an alpha below 1, so every component
// including alpha is compared.
TEST(DxfColours, TableEntries) {
    const auto& t = DxfColorTable();
    const std::pair<int, Vec4> cases[] = {{0, {1, 1, 1, 1}},
                                          {256, {1, 1, 1, 1}},
                                          {1, {1, 0, 0, 1}},
                                          {7, {0.01f, 0.01f, 0.01f, 1}},
                                          {9, {0.75f, 0.75f, 0.75f, 1}},
                                          {60, {0.7f, 1, 0, 1}},
                                          {61, {0.85f, 1, 0.5f, 1}},
                                          {62, {0.455f, 0.65f, 0, 0.65f}},
                                          {63, {0.5525f, 0.65f, 0.325f, 0.65f}},
                                          {249, {0.15f, 0.075f, 0.09375f, 0.15f}},
                                          {250, {0.01f, 0.01f, 0.01f, 1}},
                                          {255, {0.7f, 0.7f, 0.7f, 1}}};
    for (const auto& [index, rgba] : cases)
        for (std::size_t c = 0; c < 4; ++c)
            EXPECT_NEAR(t[static_cast<std::size_t>(index)][c], rgba[c], 1e-6) << index << "/" << c;
}

// Every kind, with each option, gives its primitive type, corner order and normal.
TEST(DxfConversion, KindsOrdersAndNormals) {
    struct Case {
        const char* name;
        std::string text;
        int invert, reverse;
        int type;
        std::vector<int> order;  // corner (or mesh vertex) indices of the points
        float nz;                // every normal is (0, 0, nz)
    };
    const std::vector<std::vector<float>> line{{0, 0, 0}, {1, 0, 0}};
    const std::string tri_face = Polyface("0", kSquare, {{1, 2, 3, 0}});
    const std::string quad_face = Polyface("0", kSquare, {{1, 2, 4, 3}});
    // Shows how kind and options set the order. A four-corner 3DFACE comes out 0,3,2,1 unless
    // reversed. SOLID 4 gives 0,1,3,2 either way. Inverting flips the sign of nz, and a POINT is
    // unaffected by reversing.
    const Case cases[] = {
        {"line", Entity("LINE", "0", line), 0, 0, GR_LINES, {0, 1}, -1},
        {"line reversed", Entity("LINE", "0", line), 0, 1, GR_LINES, {1, 0}, -1},
        {"line inverted", Entity("LINE", "0", line), 1, 0, GR_LINES, {0, 1}, 1},
        {"point", Entity("POINT", "0", {{0, 0, 0}}), 0, 1, GR_POINTS, {0}, -1},
        {"trace 3", Entity("TRACE", "0", kTriangle), 0, 0, GR_LINE_LOOP, {0, 1, 2}, -1},
        {"trace 3 rev inv", Entity("TRACE", "0", kTriangle), 1, 1, GR_LINE_LOOP, {0, 2, 1}, 1},
        {"trace 4", Entity("TRACE", "0", kSquare), 0, 0, GR_LINE_LOOP, {0, 2, 1, 3}, -1},
        {"trace 4 rev", Entity("TRACE", "0", kSquare), 0, 1, GR_LINE_LOOP, {0, 1, 2, 3}, -1},
        {"solid 3", Entity("SOLID", "0", kTriangle), 0, 0, GR_TRIANGLES, {0, 1, 2}, 1},
        {"solid 3 rev inv", Entity("SOLID", "0", kTriangle), 1, 1, GR_TRIANGLES, {0, 2, 1}, -1},
        {"solid 4", Entity("SOLID", "0", kSquare), 0, 0, GR_QUADS, {0, 1, 3, 2}, 1},
        {"solid 4 rev", Entity("SOLID", "0", kSquare), 0, 1, GR_QUADS, {0, 1, 3, 2}, 1},
        {"3dface 3", Entity("3DFACE", "0", kTriangle), 0, 0, GR_TRIANGLES, {0, 2, 1}, -1},
        {"3dface 3 rev inv", Entity("3DFACE", "0", kTriangle), 1, 1, GR_TRIANGLES, {0, 1, 2}, 1},
        {"3dface 4", Entity("3DFACE", "0", kSquare), 0, 0, GR_QUADS, {0, 3, 2, 1}, -1},
        {"3dface 4 rev", Entity("3DFACE", "0", kSquare), 0, 1, GR_QUADS, {0, 1, 2, 3}, -1},
        {"polyface 3", tri_face, 0, 0, GR_TRIANGLES, {0, 1, 2}, 1},
        {"polyface 3 rev inv", tri_face, 1, 1, GR_TRIANGLES, {0, 2, 1}, -1},
        {"polyface 4", quad_face, 0, 0, GR_QUADS, {0, 1, 3, 2}, 1},
        {"polyface 4 rev", quad_face, 0, 1, GR_QUADS, {0, 2, 3, 1}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureDiagnostics log;
        GrScenePtr scene = Read(Drawing(c.text), c.invert, 0, c.reverse);
        ASSERT_TRUE(scene) << log.text();
        ASSERT_EQ(scene->numEntities, 1);
        ASSERT_EQ(scene->entities[0].numPrimitives, 1);
        const GrPrimitive& p = scene->entities[0].primitives[0];
        EXPECT_EQ(p.type, c.type);
        ASSERT_EQ(p.numPoints, static_cast<int>(c.order.size()));
        // LINE cases index the two-point line; every other kind indexes kSquare, whose first three
        // corners equal kTriangle's.
        const auto& corners = c.type == GR_LINES ? line : kSquare;
        for (std::size_t k = 0; k < c.order.size(); ++k) {
            const auto& want = corners[static_cast<std::size_t>(c.order[k])];
            // Positions and normals are expected with w = 1. Each point should use material 0,
            // since these drawings have no layer table.
            EXPECT_EQ(p.points[k].position, (Vec4{want[0], want[1], want[2], 1})) << "point " << k;
            EXPECT_EQ(p.points[k].normal, (Vec4{0, 0, c.nz, 1})) << "point " << k;
            EXPECT_EQ(p.points[k].material, &scene->materials[0]);
        }
    }
}

TEST(DxfConversion, SmoothNormalsAverageTheFacesOfAVertex) {
    // Two faces folded along the edge from vertex 1 to vertex 2: one in z = 0, one in x = 0.
    // Their normals are +z and +x.
    const std::string mesh =
        Polyface("0", {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}}, {{1, 3, 2, 0}, {1, 2, 4, 0}});
    for (int smooth : {0, 1}) {
        CaptureDiagnostics log;
        // The same mesh is read once without smoothing and once with it.
        GrScenePtr scene = Read(Drawing(mesh), 0, smooth, 0);
        ASSERT_TRUE(scene) << log.text();
        const GrPrimitive& first = scene->entities[0].primitives[0];
        // 1/sqrt(2): smoothing averages the +z and +x face normals and normalizes the result to
        // (s, 0, s).
        const float s = 0.70710677f;
        // Point 0 is shared by both faces; point 1 (vertex 3) only by the first.
        const Vec4 shared = smooth ? Vec4{s, 0, s, 1} : Vec4{0, 0, 1, 1};
        for (std::size_t c = 0; c < 4; ++c) {
            EXPECT_NEAR(first.points[0].normal[c], shared[c], 1e-6) << smooth;
            EXPECT_NEAR(first.points[1].normal[c], (Vec4{0, 0, 1, 1}[c]), 1e-6) << smooth;
        }
    }
}

// Files and the scene (or failure) and message they give.
TEST(DxfFiles, EdgeCases) {
    // A case gives whether the file loads, the GrCountScene totals when it does, and a message
    // fragment that must appear.
    struct Case {
        const char* name;
        std::string text;
        bool loads;
        int entities, primitives, points;
        std::string message;  // must appear in the diagnostics
    };
    // body holds two 3DFACE entities in layer A and is reused by several cases.
    const std::string face = Entity("3DFACE", "A", kSquare);
    const std::string body = Drawing(face + face);
    // Counts are entities, primitives and points. The first case has a 4-point 3DFACE and a
    // 2-point LINE in one default layer, 2 primitives with 6 points. Truncated files refuse the
    // whole scene, including entities that were already complete. Line numbers quoted in messages
    // count lines of the generated text.
    const Case cases[] = {
        {"no tables: one default layer",
         Drawing(face + Entity("LINE", "X", {{0, 0, 0}, {1, 1, 1}})), true, 1, 2, 6,
         "dxf.c: ReadDxf, 1 entities, 2 primitives, 6 points\n"},
        {"undefined layer joins the default layer",
         Drawing(face + Entity("LINE", "B", {{0, 0, 0}, {1, 1, 1}}), Layers({{"A", 1}})), true, 2,
         2, 6, ""},
        {"layer names are case-sensitive", Drawing(face, Layers({{"a", 1}})), true, 1, 1, 4, ""},
        {"non-mesh polyline is one empty primitive", Drawing(Polyface("A", kSquare, {}, 8) + face),
         true, 1, 2, 4, "2 primitives, 4 points"},
        {"a plain polyline alone is nothing to draw", Drawing(Polyface("A", kSquare, {}, 8)), false,
         0, 0, 0, "dxf.c: ReadDxf, 'test.dxf' holds nothing to draw.\n"},
        {"a polyface whose faces name no vertex is nothing to draw",
         Drawing(Polyface("A", kSquare, {{0, 1, 2, 0}, {1, 2, 9, 0}})), false, 0, 0, 0,
         "holds nothing to draw"},
        {"comment groups anywhere",
         Groups({{999, "EOF"}}) + Section("ENTITIES", face + Groups({{999, "ENDSEC"}}) + face) +
             Groups({{0, "EOF"}}),
         true, 1, 2, 8, ""},
        {"a code line without a number counts as code 0",
         Drawing("junk\nLINE\n8\nA\n10\n1\n20\n2\n30\n3\n"), true, 1, 1, 2, ""},
        {"leading blanks start no entity", Drawing(Groups({{0, "  LINE"}, {8, "A"}}) + face), true,
         1, 1, 4, ""},
        {"unknown sections are skipped",
         Section("OBJECTS", Groups({{0, "ENTITIES"}, {2, "ENTITIES"}})) + body, true, 1, 2, 8,
         "Skipping section 'OBJECTS'"},
        {"a text reading ENDSEC is no marker",
         Drawing(Entity("3DFACE", "ENDSEC", kSquare) +
                 Groups({{0, "TEXT"}, {1, "ENDSEC"}, {2, "EOF"}}) + face),
         true, 1, 2, 8, ""},
        {"crlf line ends",
         [&] {
             // Turns every line feed into a carriage return plus line feed; the result is expected
             // to read the same as body.
             std::string crlf;
             for (char c : body) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
             return crlf;
         }(),
         true, 1, 2, 8, ""},
        {"polyface face naming no vertex is skipped",
         Drawing(Polyface("A", kSquare, {{1, 2, 3, 0}, {1, 2, 5, 0}, {0, 1, 2, 0}, {1, 2, 3, 9}})),
         true, 1, 1, 3, "3 of 4 faces of a PolyFace in layer 'Unknown' name no vertex of its 4"},
        {"negative face indices are invisible edges",
         Drawing(Polyface("A", kSquare, {{-1, 2, -3, -4}})), true, 1, 1, 4, ""},
        {"polyline without SEQEND ends at ENDSEC",
         Section("ENTITIES", Groups({{0, "POLYLINE"}, {70, "64"}, {0, "VERTEX"}, {10, "1"}})) +
             Section("ENTITIES", face) + Groups({{0, "EOF"}}),
         true, 1, 1, 4, "dxf.c: ReadPolyline, The polyline ends without SEQEND at line 14.\n"},
        {"truncated: refused whole, the finished entities too",
         body.substr(0, body.find("\n20\n", body.find("3DFACE", body.find("3DFACE") + 1)) + 1),
         false, 0, 0, 0,
         "dxf.c: ReadGroup, Could not read the group.\n"
         "dxf.c: ReadEntities, Could not read next group.\n"
         "dxf.c: ParseDxf, Could not read Entities.\n"
         "dxf.c: ReadDxf, Unable to parse file 'test.dxf'\n"},
        {"truncated inside a polyline",
         Section("ENTITIES", face + Polyface("A", kSquare, {{1, 2, 3, 4}})).substr(0, 200), false,
         0, 0, 0, "dxf.c: ReadEntities, Could not read polyline.\n"},
        {"truncated before EOF after the last section", body.substr(0, body.size() - 6), false, 0,
         0, 0, "dxf.c: ParseDxf, Could not read next group.\n"},
        {"truncated inside a value pair", Drawing(face).substr(0, 30), false, 0, 0, 0,
         "dxf.c: ReadDxf, Unable to parse file 'test.dxf'\n"},
        {"not a DXF file at all", "hello\nworld\n", false, 0, 0, 0,
         "dxf.c: ReadGroup, Could not read the group.\n"
         "dxf.c: ParseDxf, Could not read next group.\n"
         "dxf.c: ReadDxf, Unable to parse file 'test.dxf'\n"},
        {"an unreadable coordinate stops with its line",
         Drawing(face + Groups({{0, "LINE"}, {10, "1.5"}, {20, "north"}})), false, 0, 0, 0,
         "dxf.c: ReadGroup, Line 38: 'north' is not a representable number for group code 20.\n"},
        {"a coordinate beyond single precision stops",
         Drawing(Groups({{0, "POINT"}, {10, "1e39"}})), false, 0, 0, 0,
         "'1e39' is not a representable number"},
        {"an integer out of range stops", Drawing(face + Groups({{0, "LINE"}, {62, "4294967296"}})),
         false, 0, 0, 0, "'4294967296' is not a 32-bit integer for group code 62"},
        {"a group code out of range stops",
         Drawing(face + Groups({{0, "POINT"}}) + "99999999999\nX\n"), false, 0, 0, 0,
         "group code '99999999999' is out of range"},
        {"an overlong line stops",
         Drawing(face + Groups({{0, "TEXT"}, {1, std::string(70000, 'x')}})), false, 0, 0, 0,
         "dxf.c: ReadGroup, Line 36 is longer than 65536 bytes.\n"},
        {"no entities at all", Groups({{0, "EOF"}}), false, 0, 0, 0,
         "dxf.c: ReadDxf, 0 entities, 0 primitives, 0 points\n"
         "dxf.c: ReadDxf, 'test.dxf' holds nothing to draw.\n"},
        {"control bytes of a layer name are escaped",
         Drawing(Polyface("A\x1b]2;x\x07\x9b", kSquare, {{1, 2, 9, 0}}) + face,
                 Layers({{"A\x1b]2;x\x07\x9b", 1}})),
         true, 2, 1, 4, "in layer 'A\\x1b]2;x\\x07\\x9b' name no vertex"},
    };
    // Each case is read from memory first, then again through a streaming TextInput.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureDiagnostics log;
        GrScenePtr scene = Read(c.text);
        // Checks that the scene loaded or not as the case says, printing the captured log on a
        // mismatch.
        ASSERT_EQ(scene != nullptr, c.loads) << log.text();
        if (!c.message.empty()) {
            EXPECT_NE(log.text().find(c.message), std::string::npos) << log.text();
        }
        if (scene) {
            const GrSceneCounts n = GrCountScene(*scene);
            EXPECT_EQ(n.entities, c.entities);
            EXPECT_EQ(n.primitives, c.primitives);
            EXPECT_EQ(n.points, c.points);
        }
        // Streamed in pieces of 7 bytes the file reads the same, messages included.
        const std::string in_memory = log.text();
        log.clear();
        std::size_t at = 0;
        // The reader hands out at most 7 bytes per call, so groups, lines and tokens split across
        // refills. at is captured by reference and advances across calls. The callback returns 0
        // once the text is used up.
        TextInput pieces([&](std::span<char> out) -> std::ptrdiff_t {
            // Takes the smallest of the caller's space, 7, and the bytes left.
            const std::size_t n = std::min<std::size_t>({out.size(), 7, c.text.size() - at});
            c.text.copy(out.data(), n, at);
            at += n;
            return static_cast<std::ptrdiff_t>(n);
        });
        // Uses the same name as Read so the quoted messages match.
        GrScenePtr streamed = ReadDxf(pieces, "test.dxf", 0, 0, 0);
        EXPECT_EQ(streamed != nullptr, c.loads);
        // The diagnostics must match exactly, line numbers in messages included.
        EXPECT_EQ(log.text(), in_memory);
    }
}

TEST(DxfFiles, LayerAndEntityColoursPickTheMaterial) {
    // Layer Off has colour -5 and Big has 300; Loose has no table entry. The third face gives
    // colour 3 and the fourth -300.
    const std::string text =
        Drawing(Entity("3DFACE", "Off", kSquare) + Entity("3DFACE", "Big", kSquare) +
                    Entity("3DFACE", "Off", kSquare, 3) + Entity("3DFACE", "Off", kSquare, -300) +
                    Entity("3DFACE", "Loose", kSquare),
                Layers({{"Off", -5}, {"Big", 300}}));
    GrScenePtr scene = Read(text);
    ASSERT_TRUE(scene);
    // Entity 0 holds the three faces in layer Off, entity 1 the face in Big, and entity 2 the face
    // in Loose.
    ASSERT_EQ(scene->numEntities, 3);
    // The material index is the offset of the first point's material pointer from the start of the
    // materials array.
    auto material_of = [&](std::size_t entity, std::size_t primitive) {
        return scene->entities[entity].primitives[primitive].points[0].material -
               scene->materials.get();
    };
    EXPECT_EQ(material_of(0, 0), 5);    // by layer, switched-off layer colour -5
    EXPECT_EQ(material_of(0, 1), 3);    // own colour
    EXPECT_EQ(material_of(0, 2), 5);    // -300 made positive and limited to 256: by layer
    EXPECT_EQ(material_of(1, 0), 256);  // layer colour 300
    EXPECT_EQ(material_of(2, 0), 0);    // default layer, colour 0
}

TEST(DxfFiles, EachEntityHasItsOwnCorners) {
    // A SOLID after a TRACE starts from zero corners; a CIRCLE's centre changes nothing.
    const std::string text =
        Drawing(Entity("TRACE", "A", {{5, 5, 5}, {6, 5, 5}, {5, 6, 5}, {6, 6, 5}}) +
                Groups({{0, "CIRCLE"}, {10, "100"}, {20, "100"}, {30, "100"}, {40, "3"}}) +
                Entity("SOLID", "A", {{1, 0, 0}, {0, 1, 0}}));
    GrScenePtr scene = Read(text);
    ASSERT_TRUE(scene);
    // Bounds must be computed here, since reading alone does not set them. The expected box spans
    // only the TRACE and SOLID corners; the circle centre at 100 would widen it if it were used.
    GrComputeBounds(scene.get());
    EXPECT_EQ(scene->bboxMin, (Vec4{0, 0, 0, 1}));
    EXPECT_EQ(scene->bboxMax, (Vec4{6, 6, 5, 1}));
    // The SOLID is the second primitive of entity 0, after the TRACE.
    const GrPrimitive& solid = scene->entities[0].primitives[1];
    EXPECT_EQ(solid.numPoints, 3);  // c3 = c4 = (0, 0, 0)
}

// Each spelling is read as the x of a POINT. Accepted forms include leading blanks, a plus sign, a
// missing digit on either side of the point, exponents, a trailing carriage return and trailing
// text. Expected values are float literals of the same number, so a long or tiny value compares
// equal to its float form.
TEST(DxfFiles, CoordinateSpellings) {
    const std::pair<const char*, float> cases[] = {{"1.5", 1.5f},
                                                   {"-0.125\r", -0.125f},
                                                   {"  2", 2},
                                                   {"+3", 3},
                                                   {"4.", 4},
                                                   {".5", 0.5f},
                                                   {"-.25", -0.25f},
                                                   {"1e2", 100},
                                                   {"0.1", 0.1f},
                                                   {"7 trailing", 7},
                                                   {"-0", -0.0f},
                                                   {"3.4028234e38", 3.4028234e38f},
                                                   {"123456789012345678", 123456789012345678.0f},
                                                   {"0.000000000000000000001", 1e-21f}};
    for (const auto& [text, value] : cases) {
        CaptureDiagnostics log;
        GrScenePtr scene = Read(Drawing(Groups({{0, "POINT"}, {10, text}})));
        ASSERT_TRUE(scene) << text << "\n" << log.text();
        EXPECT_EQ(scene->entities[0].primitives[0].points[0].position[0], value) << text;
    }
}

// A missing file gives exactly two lines: the open failure from ParseDxf, then ReadDxf's parse
// failure.
TEST(DxfFiles, MissingFile) {
    CaptureDiagnostics log;
    EXPECT_FALSE(ReadDxf("/nonexistent/drawing.dxf", 0, 0, 0));
    EXPECT_EQ(log.text(),
              "dxf.c: ParseDxf, Unable to open file '/nonexistent/drawing.dxf' for reading.\n"
              "dxf.c: ReadDxf, Unable to parse file '/nonexistent/drawing.dxf'\n");
}

}  // namespace
