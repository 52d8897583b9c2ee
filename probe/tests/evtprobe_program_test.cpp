// The evtprobe program's own ends: without the client library it says so and ends normally;
// without any resource library it says so and ends with -1.
#include <gtest/gtest.h>

#include <filesystem>

#include "knt_test/isolated_env.h"
#include "knt_test/process.h"

namespace {

namespace fs = std::filesystem;

struct EvtprobeAlone : ::testing::Test {
    knt_test::ScopedEnv offscreen{"QT_QPA_PLATFORM", "offscreen"};
    knt_test::IsolatedEnv env;
    std::string dir = env.root() + "/suite";

    // A suite folder with evtprobe and what it links, but no client library.
    void SetUp() override {
        fs::create_directories(dir);
        for (const char* file : {"evtprobe", "libkntplatform.so", "regstore.so"})
            fs::copy_file(knt_test::suite_dir() + "/" + file, dir + "/" + file);
    }
    void add_resources() {
        fs::create_directories(dir + "/en_us");
        fs::copy_file(knt_test::suite_dir() + "/en_us/evtprobe.so", dir + "/en_us/evtprobe.so");
    }
};

TEST_F(EvtprobeAlone, WithoutTheClientLibraryItSaysSoAndEndsNormally) {
    add_resources();
    EXPECT_EQ(knt_test::run(dir + "/evtprobe", {}), 0);
    EXPECT_EQ(knt_test::read_file(env.msgbox_log()),
              "evtprobe\tMxInitialze returning error\tnone\n");
}

TEST_F(EvtprobeAlone, WithoutResourcesItEndsWithMinusOne) {
    EXPECT_EQ(knt_test::run(dir + "/evtprobe", {}), 255);
    EXPECT_EQ(knt_test::read_file(env.msgbox_log()),
              "evtprobe\tUnable to load any resources.\twarning\n");
}

}  // namespace
