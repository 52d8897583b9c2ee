// The layer kit as someone outside the suite gets it: `cmake --install --component sdk` into a
// fresh prefix, a device layer built from those files alone with pkg-config, loaded by motiond
// from its "UdDev" folder, serving the simulator's lines to kntmon.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "devsim/runner.h"
#include "knt_test/server_fixture.h"

namespace {

// The stages run in a fixed order: install the kit, build the layer from the install alone, link
// in the suite's transport, start the simulator and the server, and only then read kntmon's
// output.
TEST(InstalledLayerKit, AnOutsideDeviceLayerServesTheSimulatorToKntmon) {
    knt_test::ScopedEnv no_display{"DISPLAY", nullptr};
    knt_test::IsolatedEnv env;
    server_test::ServerDir server{env};
    const std::string prefix = env.root() + "/prefix";
    // The install has to succeed before the compile below, because that compile takes its flags
    // only from prefix/lib/pkgconfig and so sees nothing of the build tree.
    ASSERT_EQ(std::system(("cmake --install " KNT_BUILD_DIR " --prefix " + prefix +
                           " --component sdk >/dev/null")
                              .c_str()),
              0);
    const std::string layer = server.dir() + "/UdDev/linedev.so";
    // The shell run by std::system expands the $(...) part. With -Werror, any warning in the
    // installed headers fails the build, and the library is written straight into the UdDev
    // folder.
    ASSERT_EQ(std::system(("c++ -std=c++20 -Wall -Wextra -Werror -shared -fPIC -o " + layer +
                           " " KNT_LAYER_SOURCE " $(PKG_CONFIG_PATH=" + prefix +
                           "/lib/pkgconfig pkg-config --cflags --libs kinetra-layers)")
                              .c_str()),
              0);
    // Only the device layer comes from the installed kit; the transport is the suite's own build,
    // reached through a symlink.
    std::filesystem::create_symlink(knt_test::suite_dir() + "/UdTrans/mapxport.so",
                                    server.dir() + "/UdTrans/mapxport.so");
    server.add_test_layer("Velmo", "test_ui", "ui.so");
    devsim::Runner sim(env.root(), "1400");
    ASSERT_TRUE(sim.ready());

    auto driver = server.start({"-log", "-com", "1"});
    // kntmon is started only after the transport is reported enabled.
    ASSERT_TRUE(server.wait_for_log("UdCtl: Transport DLL: mapxport.so -- enabled"))
        << server.log();
    knt_test::Process monitor(knt_test::suite_dir() + "/kntmon", {});
    // The motion line is played again on every poll, because a line played before kntmon has
    // connected never reaches it. 7 scaled by 32 gives 224, and the trailing space keeps a longer
    // number such as 2240 from matching.
    ASSERT_TRUE(knt_test::wait_until([&] {
        sim.play("raw \"M 7 0 0 0 0 0\\r\"");
        return monitor.stdout_text().find("tx=224 ") != std::string::npos;  // scaled by 32
    })) << monitor.stdout_text()
        << monitor.stderr_text() << server.log();
    // The junk line yields no output line: the last three lines are one motion line and two button
    // lines.
    sim.play("raw \"M 1 -2 3 -4 5 -6\\rB 2\\rjunk\\rB 0\\r\"");
    std::vector<std::string> lines;
    ASSERT_TRUE(knt_test::wait_until([&] {
        lines = server_test::lines_of(monitor.stdout_text());
        return lines.back().starts_with("button pressed=- released=1 ");
    })) << monitor.stdout_text();
    ASSERT_GE(lines.size(), 3u);
    // Each axis of the played line is multiplied by 32: 1→32, -2→-64, 3→96, -4→-128, 5→160,
    // -6→-192.
    EXPECT_EQ(lines[lines.size() - 3],
              "motion tx=32 ty=-64 tz=96 rx=-128 ry=160 rz=-192 period=16");
    EXPECT_EQ(lines[lines.size() - 2], "button pressed=1 released=- buttons=1");
    EXPECT_NE(server.log().find("Device Name: Line device"), std::string::npos);
    EXPECT_EQ(server.run({"-shutdown"}), 0);
    EXPECT_EQ(driver->wait(), 0);
}

}  // namespace
