/*
 * Checks the JnD .dat readers, which read version 1 or 2 text through DatReadScene into JndArrays,
 * build a scene from those arrays with BuildJndScene, or do both from a path with ReadJndv1 and
 * ReadJndv2. Every test captures the diagnostics and matches their exact wording, including the
 * reader's source and function names. In version 1 the header holds point, edge and polygon
 * counts, and a polygon record is its material, edge count and edges. Version 2 adds an entity
 * count, swaps edge count and material, and lists entities as a polygon count followed by polygon
 * indices.
 */
#include <gtest/gtest.h>

#include <string>

#include "capture.h"
#include "solidview/jnd.h"

namespace {

using namespace solidview;
using solidview_test::CaptureDiagnostics;

// Returns DatReadScene's result, which these tests expect to be 1 when the text is accepted and 0
// when it is refused.
int Parse(int version, const std::string& text, JndArrays& arrays) {
    TextInput input(text);
    return DatReadScene(version, input, arrays);
}

// A unit square at z = 0, counter-clockwise seen from +z, as four edges.
const char* kSquareV1 =
    "4 4 1\n"
    "0 0 0  1 0 0  1 1 0  0 1 0\n"
    "0 1  1 2  2 3  3 0\n"
    "3 4  0 1 2 3\n";

// For polygon edge j, the vertex is the point it shares with edge j+1, wrapping around. In the
// triangle, edges 0-1 and 1-2 share 1, edges 1-2 and 2-0 share 2, and edges 2-0 and 0-1 share 0,
// giving {1, 2, 0}. Reversing each edge gives the same cycle. Disjoint edges fall back to the
// edge's second point and log one error per edge. A single edge pairs with itself and yields its
// first point without an error.
TEST(JndVertexCycles, EachVertexIsTheCornerSharedWithTheNextEdge) {
    struct Case {
        const char* name;
        std::string text;  // version 1
        std::vector<int> vertices;
        int errors;  // "Polygon edges not joined" lines
    };
    const Case cases[] = {
        {"triangle", "3 3 1  0 0 0 1 0 0 0 1 0  0 1 1 2 2 0  0 3 0 1 2", {1, 2, 0}, 0},
        {"edges written backwards",
         "3 3 1  0 0 0 1 0 0 0 1 0  1 0 2 1 0 2  0 3 0 1 2",
         {1, 2, 0},
         0},
        {"square", kSquareV1, {1, 2, 3, 0}, 0},
        {"disjoint edges use the second point",
         "4 2 1  0 0 0 1 0 0 0 1 0 1 1 0  0 1 2 3  0 2 0 1",
         {1, 3},
         2},
        {"a single edge", "2 1 1  0 0 0 1 0 0  0 1  0 1 0", {0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureDiagnostics log;
        JndArrays a;
        ASSERT_EQ(Parse(1, c.text, a), 1) << log.text();
        const JndPolygon& p = a.jndPolygons[0];
        ASSERT_EQ(p.n, static_cast<int>(c.vertices.size()));
        for (int j = 0; j < p.n; ++j)
            EXPECT_EQ(p.vertices[static_cast<std::size_t>(j)],
                      c.vertices[static_cast<std::size_t>(j)]);
        // Each search starts one character past the previous hit, so repeated identical lines are
        // each counted.
        const std::string error = "jndv1.c: DatReadScene, Polygon edges not joined on polygon 0.\n";
        std::size_t errors = 0;
        for (auto at = log.text().find(error); at != std::string::npos;
             at = log.text().find(error, at + 1))
            ++errors;
        EXPECT_EQ(errors, static_cast<std::size_t>(c.errors)) << log.text();
    }
}

// The square's polygon record names material 3 and edges 0 to 3. The vertex cycle derived from
// those edges fixes the point order.
TEST(JndScenes, PolygonsBecomeLitPolygonsWithTheirMaterial) {
    CaptureDiagnostics log;
    JndArrays a;
    ASSERT_EQ(Parse(1, kSquareV1, a), 1);
    GrScenePtr scene = BuildJndScene(1, a);
    ASSERT_TRUE(scene);
    EXPECT_EQ(log.text(), "jndv1.c: ReadJnDv1, 1 entity, 1 primitives, 4 points\n");
    // Eight materials exist whatever the file uses. Index 7 is checked as a fixed dark grey with
    // no emission.
    ASSERT_EQ(scene->numMaterials, 8);
    EXPECT_EQ(scene->materials[7].diffuse, (Vec4{0.1f, 0.1f, 0.1f, 1}));
    EXPECT_EQ(scene->materials[7].emission, (Vec4{0, 0, 0, 1}));
    const GrPrimitive& p = scene->entities[0].primitives[0];
    EXPECT_EQ(p.type, GR_POLYGON);
    ASSERT_EQ(p.numPoints, 4);
    EXPECT_EQ(p.points[0].position, (Vec4{1, 0, 0, 1}));  // the vertex cycle starts at 1
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(p.points[k].normal, (Vec4{0, 0, 1, 1}));  // counter-clockwise faces +z
        EXPECT_EQ(p.points[k].material, &scene->materials[3]);
    }
}

// Entity 0 lists polygon 0 twice and becomes two primitives of 4 points each. Entity 1 holds
// polygon 1 with 3 points, so 4 + 4 + 3 = 11 points in all.
TEST(JndScenes, Version2EntitiesAreSeparateAndMayRepeatAPolygon) {
    // Version 2 puts the edge count before the material.
    const std::string text =
        "4 4 2 2\n"
        "0 0 0  1 0 0  1 1 0  0 1 0\n"
        "0 1  1 2  2 3  3 0\n"
        "4 2  0 1 2 3\n"
        "3 5  0 1 3\n"
        "2 0 0\n"
        "1 1\n";
    CaptureDiagnostics log;
    JndArrays a;
    ASSERT_EQ(Parse(2, text, a), 1) << log.text();
    EXPECT_EQ(a.jndPolygons[1].material, 5);
    GrScenePtr scene = BuildJndScene(2, a);
    ASSERT_TRUE(scene);
    ASSERT_EQ(scene->numEntities, 2);
    EXPECT_EQ(scene->entities[0].numPrimitives, 2);
    // Primitives of one entity take consecutive runs of the same point storage, so the second
    // starts 4 points after the first.
    EXPECT_EQ(scene->entities[0].primitives[1].points, scene->entities[0].primitives[0].points + 4);
    EXPECT_EQ(scene->entities[1].numPrimitives, 1);
    EXPECT_EQ(scene->entities[1].primitives[0].numPoints, 3);
    EXPECT_NE(log.text().find("jndv2.c: ReadJndv2, 2 entities, 3 primitives, 11 points\n"),
              std::string::npos);
}

// Files that break a rule are refused with a message naming the line where reading stopped.
TEST(JndFiles, BrokenFilesAreRefusedNamingTheLine) {
    // Some messages are whole lines and others are fragments, so only the part that matters is
    // pinned.
    struct Case {
        const char* name;
        int version;
        std::string text;
        std::string message;
    };
    const std::string points = "3 3 1\n0 0 0\n1 0 0\n0 1 0\n";
    // The oversized header is accepted at first: point 0 is read from "1 2 3", and reading stops
    // at point 1 when the text runs out. The endless word is 1000 characters against the stated
    // 256 limit.
    const Case cases[] = {
        {"empty", 1, "",
         "jndv1.c: DatReadScene, The file ends at line 1 before the point count.\n"},
        {"negative count", 1, "-3 0 0",
         "jndv1.c: DatReadScene, Line 1: the point count is -3, outside 0 to 2147483647.\n"},
        {"count not an integer", 2, "3.5 0 0 0",
         "Line 1: '3.5' is not an integer (the point count)"},
        {"coordinate not a number", 1, "1 0 0\n0 zero 0\n",
         "Line 2: 'zero' is not a representable number (y of point 0)"},
        {"coordinate too large", 1, "1 0 0\n0 1e40 0\n", "'1e40' is not a representable number"},
        {"edge names a missing point", 1, points + "0 1\n1 3\n",
         "jndv1.c: DatReadScene, Line 6: the second point of edge 1 is 3, outside 0 to 2.\n"},
        {"polygon with 11 edges", 1, points + "0 1 1 2 2 0\n0 11",
         "Line 6: the edge count of polygon 0 is 11, outside 1 to 10.\n"},
        {"polygon with no edge", 2, "3 3 1 0\n0 0 0 1 0 0 0 1 0\n0 1 1 2 2 0\n0 1",
         "Line 4: the edge count of polygon 0 is 0, outside 1 to 10.\n"},
        {"material 8", 1, points + "0 1 1 2 2 0\n8 3 0 1 2",
         "Line 6: the material of polygon 0 is 8, outside 0 to 7.\n"},
        {"polygon names a missing edge", 1, points + "0 1 1 2 2 0\n0 3 0 1 3",
         "Line 6: an edge of polygon 0 is 3, outside 0 to 2.\n"},
        {"entity with 101 polygons", 2, "3 3 1 1\n0 0 0 1 0 0 0 1 0\n0 1 1 2 2 0\n3 0 0 1 2\n101",
         "Line 5: the polygon count of entity 0 is 101, outside 1 to 100.\n"},
        {"entity names a missing polygon", 2,
         "3 3 1 1\n0 0 0 1 0 0 0 1 0\n0 1 1 2 2 0\n3 0 0 1 2\n1 1",
         "Line 5: a polygon of entity 0 is 1, outside 0 to 0.\n"},
        {"truncated records", 2, "3 3 1 1\n0 0 0 1 0 0 0 1 0\n0 1 1 2",
         "jndv2.c: DatReadScene, The file ends at line 3 before the first point of edge 2.\n"},
        {"a header promising far more than the file holds", 1,
         "2000000000 2000000000 2000000000 1 2 3", "The file ends at line 1 before x of point 1."},
        {"an endless word", 1, "1 0 0 " + std::string(1000, '7'),
         "a word longer than 256 characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureDiagnostics log;
        JndArrays a;
        // Every refusal returns 0, whichever check stopped the reading.
        EXPECT_EQ(Parse(c.version, c.text, a), 0);
        EXPECT_NE(log.text().find(c.message), std::string::npos) << log.text();
    }
}

// Counts of zero read cleanly, but a blank window must not pass for a loaded model.
TEST(JndFiles, NothingToDrawIsRefused) {
    // Version 1 zero counts need three fields, version 2 four. Parsing succeeds, and only
    // BuildJndScene refuses the empty result.
    for (int version : {1, 2}) {
        SCOPED_TRACE(version);
        CaptureDiagnostics log;
        JndArrays a;
        ASSERT_EQ(Parse(version, version == 1 ? "0 0 0" : "0 0 0 0", a), 1);
        EXPECT_FALSE(BuildJndScene(version, a));
        EXPECT_NE(
            log.text().find(version == 1 ? "jndv1.c: ReadJndv1, The file holds nothing to draw.\n"
                                         : "jndv2.c: ReadJndv2, The file holds nothing to draw.\n"),
            std::string::npos)
            << log.text();
    }
}

// The exact comparison pins the different logging of the two readers. ReadJndv1 adds its own
// parse-failure line after the open failure, while ReadJndv2 logs only the open failure.
TEST(JndFiles, ReadersByPath) {
    CaptureDiagnostics log;
    EXPECT_FALSE(ReadJndv1("/nonexistent/a.dat"));
    EXPECT_FALSE(ReadJndv2("/nonexistent/b.dat"));
    EXPECT_EQ(log.text(),
              "jndv1.c: DatReadScene, Unable to open file '/nonexistent/a.dat' for reading.\n"
              "jndv1.c: ReadJndv1, Unable to parse file\n"
              "jndv2.c: DatReadScene, Unable to open file '/nonexistent/b.dat' for reading.\n");
}

}  // namespace
