// solidview run as a program: its help and version, and a plain refusal without a display.
#include <gtest/gtest.h>

#include "knt_test/process.h"
#include "knt_test/scoped_env.h"

namespace {

// The executable is taken from the build folder that KNT_SUITE_BUILD_DIR names.
const std::string kProgram = std::string(KNT_SUITE_BUILD_DIR) + "/solidview";

TEST(SolidviewProgram, HelpAndVersion) {
    knt_test::Process help(kProgram, {"--help"});
    ASSERT_EQ(help.wait(), 0);
    EXPECT_NE(help.stdout_text().find("Usage: solidview"), std::string::npos);
    EXPECT_NE(help.stdout_text().find("-selobject N"), std::string::npos);
    knt_test::Process version(kProgram, {"--version"});
    ASSERT_EQ(version.wait(), 0);
    // rfind starting at 0 passes only when the output begins with this text.
    EXPECT_EQ(version.stdout_text().rfind("solidview (Kinetra for Linux) ", 0), 0u)
        << version.stdout_text();
}

TEST(SolidviewProgram, RefusesADoubleDashWordWithItsUsage) {
    // A word that starts with two dashes but is neither --help nor --version is refused with
    // status 2 and the usage text on standard error.
    knt_test::Process viewer(kProgram, {"--wireframe"});
    ASSERT_EQ(viewer.wait(), 2);
    EXPECT_NE(viewer.stderr_text().find("Usage: solidview"), std::string::npos);
}

TEST(SolidviewProgram, WithoutADisplayItSaysSoAndEnds) {
    knt_test::ScopedEnv no_display("DISPLAY", nullptr);
    knt_test::ScopedEnv no_platform("QT_QPA_PLATFORM", nullptr);
    // With both variables given no value, the viewer exits with status 1 and says so. The named
    // file is never looked for.
    knt_test::Process viewer(kProgram, {"-dxf", "-file", "model.dxf"});
    ASSERT_EQ(viewer.wait(), 1);
    EXPECT_NE(viewer.stderr_text().find("solidview: no display"), std::string::npos)
        << viewer.stderr_text();
}

}  // namespace
