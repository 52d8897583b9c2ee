/*
 * Loads procnamer.so from the suite directory and checks UdFindExeName against real child
 * processes: one still running, one that has ended, and one the caller has no right to read. Each
 * test resolves the export afresh in SetUp, and a failed load or lookup stops the test before any
 * call.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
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
    // The buffer is seeded with a known text so the test can show that a successful call
    // overwrites it.
    char name[260] = "unchanged";
    ASSERT_EQ(find(static_cast<std::uint32_t>(child.pid()), name), 0);
    EXPECT_STREQ(name, "sleep");
    char again[260] = {};
    ASSERT_EQ(find(static_cast<std::uint32_t>(child.pid()), again), 0);
    EXPECT_STREQ(again, name);
}

TEST_F(ProcNamer, EndedProcessAnswersOne) {
    knt_test::Process child("/bin/true", {});
    // The child has ended before the lookup, so its pid no longer names a running process.
    ASSERT_TRUE(child.wait().has_value());
    char name[260] = "unchanged";
    EXPECT_EQ(find(static_cast<std::uint32_t>(child.pid()), name), 1);
    // A refused call leaves the caller's buffer as it was.
    EXPECT_STREQ(name, "unchanged");
}

TEST_F(ProcNamer, ProcessOfAnotherUserAnswersOne) {
    // Root may read every process, so a child that is root gives up its rights first.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Exit code 2 marks a failed drop of rights; the parent sees it as a nonzero status and
        // fails.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
        char name[260] = {};
        ::_exit(find(1, name) == 1 ? 0 : 1);
    }
    int status = 0;
    // The parent learns the result only through the child's exit status: 0 means the lookup of pid
    // 1 answered 1.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
