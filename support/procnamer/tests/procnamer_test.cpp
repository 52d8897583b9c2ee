#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "knt_test/isolated_env.h"
#include "knt_test/process.h"
#include "plat/library.h"

namespace {

using FindExeName = std::int32_t (*)(std::uint32_t, char*);

class ProcNamer : public ::testing::Test {
protected:
    void SetUp() override {
        library = plat::Library::load(knt_test::suite_dir() + "/procnamer.so");
        ASSERT_TRUE(library);
        find = library.function<FindExeName>("UdFindExeName");
        ASSERT_NE(find, nullptr);
    }
    plat::Library library;
    FindExeName find = nullptr;
};

TEST_F(ProcNamer, NamesARunningProcessTwiceAlike) {
    knt_test::Process child("/bin/sleep", {"30"});
    char name[260] = "unchanged";
    ASSERT_EQ(find(static_cast<std::uint32_t>(child.pid()), name), 0);
    EXPECT_STREQ(name, "sleep");
    char again[260] = {};
    ASSERT_EQ(find(static_cast<std::uint32_t>(child.pid()), again), 0);
    EXPECT_STREQ(again, name);
}

TEST_F(ProcNamer, EndedProcessAnswersOne) {
    knt_test::Process child("/bin/true", {});
    ASSERT_TRUE(child.wait().has_value());
    char name[260] = "unchanged";
    EXPECT_EQ(find(static_cast<std::uint32_t>(child.pid()), name), 1);
    EXPECT_STREQ(name, "unchanged");
}

TEST_F(ProcNamer, ProcessOfAnotherUserAnswersOne) {
    if (::geteuid() == 0) GTEST_SKIP() << "root may read every process";
    char name[260] = {};
    EXPECT_EQ(find(1, name), 1);
}

}  // namespace
