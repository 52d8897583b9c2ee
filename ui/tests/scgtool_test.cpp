// scgtool run as a program from the build tree.
#include <gtest/gtest.h>

#include <fstream>

#include "knt_test/isolated_env.h"
#include "knt_test/process.h"

namespace {

// A profile written with CRLF line ends and version 5.0, so that rewrite can be seen bumping the
// version and keeping the line ends.
const std::string kProfile =
    "[VERSION]\r\nVERSION = 5.0\r\nAPPLICATION_NUMBER = 1.0\r\nFILE_REVISION_NUMBER = 1.0\r\n"
    "[IDENTIFICATION]\r\nAPPLICATION_NAME = \"Tool Test\"\r\nOWNER = USER\r\nPLATFORM = WINDOWS\r\n"
    "[TUNING]\r\nAPP_MAX_1 = 512\r\nAPP_MIN_2 = -512\r\nAPP_MIN_3 = -512\r\n"
    "[1400VXT]\r\nTUNING_SCALARS = { 512, 512, 512, 512, 512, 512 }\r\n"
    "AXIS_MAP_HRZ_USER = \"XyZRUV\"\r\n";

struct ToolRun {
    int status;
    std::string out;
};

// Runs the built tool from the test suite's directory. A run that ends without an exit status
// reports -1.
ToolRun scgtool(const std::vector<std::string>& args) {
    knt_test::Process p(knt_test::suite_dir() + "/scgtool", args);
    const auto status = p.wait();
    return {status.value_or(-1), p.stdout_text()};
}

// Each test gets a fresh temporary directory for its input and output files.
class Scgtool : public ::testing::Test {
  protected:
    std::string write(const std::string& name, const std::string& text) {
        const std::string path = dir.path() + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    knt_test::TempDir dir;
};

// check prints a numeric result code on its first line and exits 1 on failure. Only the start of
// the output is compared, so the -4 case checks the code without its message.
TEST_F(Scgtool, Check) {
    const struct {
        std::string text;
        std::string out;
        int status;
    } cases[] = {
        {kProfile, "0\nsuccess\n", 0},
        {"[VERSION]\nVERSION = 4.2\n", "-2\nversion too old\n", 1},
        {"[VERSION]\nVERSION = 5.2\n", "-6\nversion too new\n", 1},
        {"no version at all\n", "-4\n", 1},
    };
    for (const auto& c : cases) {
        const ToolRun r = scgtool({"check", write("p.scg", c.text)});
        EXPECT_EQ(r.status, c.status) << c.text;
        EXPECT_EQ(r.out.substr(0, c.out.size()), c.out) << c.text;
    }
    const ToolRun missing = scgtool({"check", dir.path() + "/none.scg"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "-3\nfile cannot be opened\n");
}

// rewrite writes version 5.1 and keeps the CRLF line ends and the quoted axis map's case. Its
// output must pass check, and rewriting a missing file must fail.
TEST_F(Scgtool, RewriteFilterKeys) {
    const std::string in = write("in.scg", kProfile);
    const std::string out = dir.path() + "/out.scg";
    ASSERT_EQ(scgtool({"rewrite", in, out}).status, 0);
    const std::string text = knt_test::read_file(out);
    EXPECT_EQ(text.substr(0, 30), "[VERSION]\r\nVERSION = 5.1\r\nAPPL");
    EXPECT_NE(text.find("AXIS_MAP_HRZ_USER = \"XyZRUV\"\r\n"), std::string::npos);
    EXPECT_EQ(scgtool({"check", out}).status, 0);
    EXPECT_NE(scgtool({"rewrite", dir.path() + "/none.scg", out}).status, 0);

    // filter takes a profile, a number and six values, and prints six results. A number of 4 or a
    // value that is not numeric exits with status 2.
    const ToolRun f = scgtool({"filter", out, "1", "2500", "3000", "-7000", "0", "0", "0"});
    EXPECT_EQ(f.status, 0);
    EXPECT_EQ(f.out, "256 -512 -512 0 0 0\n");
    EXPECT_EQ(scgtool({"filter", out, "4", "0", "0", "0", "0", "0", "0"}).status, 2);
    EXPECT_EQ(scgtool({"filter", out, "1", "x", "0", "0", "0", "0", "0"}).status, 2);

    // keys writes the canonical form of the key text. It skips "junk", stops at '[', and omits key
    // data that was not given. An unknown command exits with status 2.
    const ToolRun k = scgtool({"keys", "+16  +65:1966080 junk -65 [ -16"});
    EXPECT_EQ(k.status, 0);
    EXPECT_EQ(k.out, "\" +16 +65:1966080 -65\"\n");
    EXPECT_EQ(scgtool({"frobnicate"}).status, 2);
}

}  // namespace
