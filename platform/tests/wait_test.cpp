#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "knt_test/isolated_env.h"
#include "plat/event.h"
#include "plat/runtime_dir.h"
#include "plat/wait.h"

namespace {

TEST(Wait, ManualResetEventStaysSignalledUntilReset) {
    plat::Handle event = plat::create_event(true, false);
    ASSERT_NE(event, plat::kNoHandle);
    EXPECT_FALSE(plat::wait_for_handle(event, 0));
    ASSERT_TRUE(plat::set_event(event));
    EXPECT_TRUE(plat::wait_for_handle(event, 0));
    EXPECT_TRUE(plat::wait_for_handle(event, 0));
    ASSERT_TRUE(plat::reset_event(event));
    EXPECT_FALSE(plat::wait_for_handle(event, 0));
    EXPECT_TRUE(plat::close_handle(event));
    EXPECT_FALSE(plat::close_handle(event));
}

TEST(Wait, AutoResetEventIsTakenByOneWait) {
    plat::Handle event = plat::create_event(false, true);
    EXPECT_TRUE(plat::wait_for_handle(event, 0));
    EXPECT_FALSE(plat::wait_for_handle(event, 0));
    plat::close_handle(event);
}

TEST(Wait, LowestSignalledPositionWinsAndTimeoutIsReported) {
    std::array<plat::Handle, 3> events{plat::create_event(true, false),
                                       plat::create_event(true, false),
                                       plat::create_event(true, false)};
    auto result = plat::wait_for_handles(events, 10);
    EXPECT_EQ(result.status, plat::WaitStatus::timeout);
    plat::set_event(events[2]);
    plat::set_event(events[1]);
    result = plat::wait_for_handles(events, 10);
    EXPECT_EQ(result.status, plat::WaitStatus::signaled);
    EXPECT_EQ(result.index, 1u);
    for (auto e : events) plat::close_handle(e);
}

TEST(Wait, ManyHandlesAreWaitedOnAlike) {
    std::vector<plat::Handle> events;
    for (int i = 0; i < 40; ++i) events.push_back(plat::create_event(true, false));
    EXPECT_EQ(plat::wait_for_handles(events, 0).status, plat::WaitStatus::timeout);
    plat::set_event(events[37]);
    auto result = plat::wait_for_handles(events, 0);
    EXPECT_EQ(result.status, plat::WaitStatus::signaled);
    EXPECT_EQ(result.index, 37u);
    for (auto e : events) plat::close_handle(e);
}

TEST(Wait, WakesWhenAnotherThreadSignals) {
    plat::Handle event = plat::create_event(false, false);
    std::thread setter([event] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        plat::set_event(event);
    });
    EXPECT_TRUE(plat::wait_for_handle(event, 20000));
    setter.join();
    plat::close_handle(event);
}

TEST(Wait, UnknownHandleFails) {
    plat::Handle bogus = 0xFFFFFFF0u;
    auto result = plat::wait_for_handles(std::span(&bogus, 1), 0);
    EXPECT_EQ(result.status, plat::WaitStatus::failed);
    EXPECT_NE(plat::last_error(), 0);
}

TEST(RuntimeDir, CreatedPrivateAndRefusedWhenOpenToOthers) {
    knt_test::IsolatedEnv env;
    std::string path = plat::runtime_dir();
    EXPECT_EQ(path, env.runtime_dir());
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    ::chmod(path.c_str(), 0755);
    std::string error;
    EXPECT_EQ(plat::runtime_dir(&error), "");
    EXPECT_NE(error.find("0700"), std::string::npos);
}

}  // namespace
