// scenetool run as a program: the summary of a good file and the line where a bad one stops.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "knt_test/process.h"

namespace {

namespace fs = std::filesystem;

class Scenetool : public ::testing::Test {
  protected:
    void SetUp() override {
        // The folder is named after the process id, so runs of the suite side by side do not share
        // files.
        dir_ = fs::temp_directory_path() / ("scenetool_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Writes the text into the test folder and returns its full path, which is then passed to the
    // tool.
    std::string Write(const std::string& name, const std::string& text) {
        std::ofstream(dir_ / name) << text;
        return (dir_ / name).string();
    }

    fs::path dir_;
    // The executable is taken from the build folder that KNT_SUITE_BUILD_DIR names at compile
    // time.
    const std::string tool_ = std::string(KNT_SUITE_BUILD_DIR) + "/scenetool";
};

TEST_F(Scenetool, PrintsTheSummaryOfADrawing) {
    // One LINE record: group codes 10/20/30 give the start (-1,0,0) and 11/21/31 the end (2,3,4),
    // so the bounds run between the two.
    const std::string path = Write("box.DXF",
                                   "0\nSECTION\n2\nENTITIES\n"
                                   "0\nLINE\n8\nA\n10\n-1\n20\n0\n30\n0\n11\n2\n21\n3\n31\n4\n"
                                   "0\nENDSEC\n0\nEOF\n");
    knt_test::Process tool(tool_, {"-entities", path});
    ASSERT_EQ(tool.wait(), 0) << tool.stderr_text();
    const std::string out = tool.stdout_text();
    for (const char* line : {"dxf.c: ReadDxf, 1 entities, 1 primitives, 2 points\n",
                             "entities: 1\nprimitives: 1\npoints: 2\n",
                             "bounds: min (-1, 0, 0) max (2, 3, 4)", "entity 0: 1 primitives"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
}

TEST_F(Scenetool, NamesTheLineWhereABadFileStops) {
    const std::string path = Write("model.dat", "3 3 1 1\n0 0 0\n1 0 0\n0 one 0\n");
    knt_test::Process tool(tool_, {path});
    // Exit status 1 means no scene could be read, as opposed to status 2 for bad arguments.
    ASSERT_EQ(tool.wait(), 1);
    EXPECT_NE(tool.stdout_text().find("jndv2.c: DatReadScene, Line 4: 'one' is not a representable "
                                      "number (y of point 2).\n"),
              std::string::npos)
        << tool.stdout_text();
    EXPECT_NE(tool.stderr_text().find("no scene could be read"), std::string::npos);
}

// A drawing that needs more memory than the process may have is refused with a message; the
// reader neither aborts nor leaves a partial scene.
TEST_F(Scenetool, RefusesADrawingTooBigForItsMemory) {
    std::string faces = "0\nSECTION\n2\nENTITIES\n";
    // 1.2 million empty 3DFACE records keep the file small on disk but large once read.
    for (int i = 0; i < 1200000; ++i) faces += "0\n3DFACE\n";  // each ~250 bytes once read
    const std::string path = Write("big.dxf", faces + "0\nENDSEC\n0\nEOF\n");
    // The shell caps virtual memory at 65536 KiB (64 MiB) and then execs the tool, with $0 and $1
    // bound to the tool and the file.
    knt_test::Process tool("/bin/sh", {"-c", "ulimit -v 65536 && exec \"$0\" \"$1\"", tool_, path});
    ASSERT_EQ(tool.wait(), 1) << tool.stdout_text() << tool.stderr_text();
    EXPECT_NE(tool.stdout_text().find("dxf.c: ReadDxf, Not enough memory to read"),
              std::string::npos)
        << tool.stdout_text();
}

TEST_F(Scenetool, RefusesAModelWithNothingToDraw) {
    // A header of all zeros parses but leaves nothing to draw, which is refused with status 1.
    knt_test::Process tool(tool_, {Write("empty.dat", "0 0 0 0\n")});
    ASSERT_EQ(tool.wait(), 1) << tool.stdout_text();
    EXPECT_NE(tool.stdout_text().find("holds nothing to draw"), std::string::npos);
}

TEST_F(Scenetool, ReadsStandardInputAndChecksItsArguments) {
    // -jndv1 selects the first JND format, and '-' reads standard input, which the shell redirects
    // from the file.
    const std::string path = Write("tri.txt", "3 3 1\n0 0 0 1 0 0 0 1 0\n0 1 1 2 2 0\n2 3 0 1 2\n");
    knt_test::Process tool("/bin/sh", {"-c", "\"$0\" -jndv1 - < \"$1\"", tool_, path});
    ASSERT_EQ(tool.wait(), 0) << tool.stdout_text() << tool.stderr_text();
    EXPECT_NE(tool.stdout_text().find("jndv1.c: ReadJnDv1, 1 entity, 1 primitives, 3 points\n"),
              std::string::npos);
    // An unknown option and an empty command line both exit with status 2.
    EXPECT_EQ(knt_test::run(tool_, {"-bogus", path}), 2);
    EXPECT_EQ(knt_test::run(tool_, {}), 2);
}

}  // namespace
