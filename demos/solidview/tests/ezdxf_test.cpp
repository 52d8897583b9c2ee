// Drawings written by ezdxf (lines, 3DFACE meshes, polyface meshes, many layers and blocks,
// R12 and later versions) must give the counts and bounds that ezdxf itself reads from them.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "capture.h"
#include "knt_test/process.h"
#include "solidview/dxf.h"

namespace {

using namespace solidview;
namespace fs = std::filesystem;

// One record of expected.txt: the drawing's base name, the totals, the bounds as min x, y, z then
// max x, y, z (the order of the got array below), and one (primitives, points) pair per scene
// entity in scene order.
struct Expected {
    std::string file;
    long entities = 0, primitives = 0, points = 0;
    double bounds[6] = {};
    std::vector<std::pair<long, long>> layers;  // primitives, points per scene entity
};

// Each "file" line starts a new record, and the "totals", "bounds" and "layer" lines after it fill
// that latest record. Other keys are ignored. If the file cannot be opened, the result is empty,
// so the size check in the test fails.
std::vector<Expected> ReadExpected(const fs::path& path) {
    std::vector<Expected> all;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "file") {
            all.emplace_back();
            words >> all.back().file;
        } else if (key == "totals") {
            words >> all.back().entities >> all.back().primitives >> all.back().points;
        } else if (key == "bounds") {
            for (double& b : all.back().bounds) words >> b;
        } else if (key == "layer") {
            long prims = 0, points = 0;
            words >> prims >> points;
            all.back().layers.emplace_back(prims, points);
        }
    }
    return all;
}

// The directory name carries the process id, so runs in separate processes get separate
// directories. The path member is initialised before the constructor body creates it. The
// destructor deletes everything the script wrote, even when an ASSERT leaves the test early.
struct TempDir {
    TempDir() { fs::create_directories(path); }
    ~TempDir() { fs::remove_all(path); }
    const fs::path path =
        fs::temp_directory_path() / ("solidview_ezdxf_" + std::to_string(::getpid()));
};

TEST(EzdxfDrawings, CountsAndBoundsAgreeWithEzdxf) {
    const TempDir temp;
    const fs::path& dir = temp.path;
    // The script writes the drawings and expected.txt into dir, which are both read below. It gets
    // 120 seconds.
    const int status = knt_test::run(KNT_EZDXF_PYTHON, {KNT_EZDXF_SCRIPT, dir.string()}, {},
                                     std::chrono::seconds(120));
    if (status == 77 || status == 127) {  // no ezdxf, or no interpreter at all
        GTEST_SKIP() << "python3-ezdxf is not installed (" KNT_EZDXF_PYTHON
                        " cannot import ezdxf); install it to compare with its reading";
    }
    ASSERT_EQ(status, 0) << KNT_EZDXF_SCRIPT " failed";
    const std::vector<Expected> cases = ReadExpected(dir / "expected.txt");
    // A script that stopped after a few drawings fails here instead of checking less.
    ASSERT_GE(cases.size(), 7u);
    for (const Expected& want : cases) {
        SCOPED_TRACE(want.file);
        solidview_test::CaptureDiagnostics log;
        GrScenePtr scene = ReadDxf((dir / (want.file + ".dxf")).string(), 0, 0, 0);
        ASSERT_TRUE(scene) << log.text();
        // The bounds must be computed before bboxMin and bboxMax are read.
        GrComputeBounds(scene.get());
        const GrSceneCounts counts = GrCountScene(*scene);
        EXPECT_EQ(counts.entities, want.entities);
        EXPECT_EQ(counts.primitives, want.primitives);
        EXPECT_EQ(counts.points, want.points);
        const float got[6] = {scene->bboxMin[0], scene->bboxMin[1], scene->bboxMin[2],
                              scene->bboxMax[0], scene->bboxMax[1], scene->bboxMax[2]};
        // The tolerance is relative with a floor: a bound of 250 allows 0.0025, while a bound of
        // 0.3 allows 1e-5. This absorbs the float storage of the scene bounds.
        for (int k = 0; k < 6; ++k)
            EXPECT_NEAR(got[k], want.bounds[k], 1e-5 * std::max(1.0, std::fabs(want.bounds[k])))
                << "bound " << k;
        // Checked before indexing entities, so a short scene cannot be read past its end.
        ASSERT_EQ(want.layers.size(), static_cast<std::size_t>(scene->numEntities));
        for (std::size_t e = 0; e < want.layers.size(); ++e) {
            EXPECT_EQ(scene->entities[e].numPrimitives, want.layers[e].first) << "entity " << e;
            EXPECT_EQ(scene->entities[e].numPoolPoints, want.layers[e].second) << "entity " << e;
        }
        // The reader's summary line must report the same entity count ezdxf found.
        EXPECT_NE(log.text().find("dxf.c: ReadDxf, " + std::to_string(want.entities) + " entities"),
                  std::string::npos)
            << log.text();

        // Streaming the file in small pieces gives the same scene as reading it whole.
        std::ifstream file(dir / (want.file + ".dxf"), std::ios::binary);
        // Each call hands over at most 977 bytes, whatever the buffer size, so words and lines
        // fall across piece boundaries. At end of file gcount is 0.
        TextInput pieces([&file](std::span<char> out) -> std::ptrdiff_t {
            file.read(out.data(),
                      static_cast<std::streamsize>(std::min<std::size_t>(out.size(), 977)));
            return file.gcount();
        });
        GrScenePtr again = ReadDxf(pieces, want.file, 0, 0, 0);
        ASSERT_TRUE(again);
        // Only the point total is compared for the streamed read.
        EXPECT_EQ(GrCountScene(*again).points, counts.points);
    }
}

}  // namespace
