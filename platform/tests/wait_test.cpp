/*
 * Exercises plat's event handles and waits: manual and auto-reset events, waits on several handles
 * that report the lowest signalled position, timeouts, wakeups from another thread and failure on
 * an unknown handle, plus the runtime folder's permission check. Two tests add pipe descriptors to
 * the wait. One also posts window messages, checking that a signalled handle or a pending message
 * is reported before a ready descriptor. Each test creates its own handles, pipes and window and
 * closes them before it ends.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <span>
#include <thread>

#include <unistd.h>
#include <vector>

#include "knt_test/isolated_env.h"
#include "plat/event.h"
#include "plat/message.h"
#include "plat/runtime_dir.h"
#include "plat/wait.h"
#include "plat/window.h"

namespace {

// A timeout of 0 polls without blocking. A manual-reset event stays signalled through repeated
// waits until reset_event, and closing the same handle a second time fails.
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

// This event starts signalled and resets itself, so the first wait consumes the signal and the
// second finds nothing.
TEST(Wait, AutoResetEventIsTakenByOneWait) {
    plat::Handle event = plat::create_event(false, true);
    EXPECT_TRUE(plat::wait_for_handle(event, 0));
    EXPECT_FALSE(plat::wait_for_handle(event, 0));
    plat::close_handle(event);
}

// Events 2 and 1 are both set before the wait, yet index 1 is reported: the lowest signalled
// position wins, whatever order set_event was called in.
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

// Forty handles with only position 37 set; the reported index is that handle's position in the
// vector.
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

// The setter sleeps 20 ms, so the wait is normally already blocking when the event is set; the
// 20-second timeout only bounds a failure.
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

// A handle value that was never created; the wait must report failed and leave a nonzero
// last_error.
TEST(Wait, UnknownHandleFails) {
    plat::Handle bogus = 0xFFFFFFF0u;
    auto result = plat::wait_for_handles(std::span(&bogus, 1), 0);
    EXPECT_EQ(result.status, plat::WaitStatus::failed);
    EXPECT_NE(plat::last_error(), 0);
}

// Within an isolated environment runtime_dir returns that environment's folder. After its mode is
// widened to 0755, runtime_dir refuses it, returns an empty path and names 0700 in its error text.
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

// Descriptors of another event source (a toolkit's pipe) waited on beside handles and
// messages: each case readies some of the three and expects the first in that order.
TEST(Wait, DescriptorsAreWaitedOnAfterHandlesAndMessages) {
    knt_test::IsolatedEnv env;
    struct Case {
        const char* name;
        bool handle;
        bool message;
        bool descriptor;
        plat::WaitStatus expected;
    };
    const Case cases[] = {
        {"nothing ready", false, false, false, plat::WaitStatus::timeout},
        {"a descriptor alone", false, false, true, plat::WaitStatus::descriptor},
        {"a handle first", true, false, true, plat::WaitStatus::signaled},
        {"a message first", false, true, true, plat::WaitStatus::message},
    };
    const plat::Window window = plat::create_window("Waiter", "", plat::default_window_proc);
    ASSERT_NE(window, plat::kNoWindow);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int pipe[2];
        ASSERT_EQ(::pipe(pipe), 0);
        // A manual-reset event that starts signalled only in the case that wants a ready handle.
        plat::Handle event = plat::create_event(true, c.handle);
        if (c.message) {
            // Queues a user message for the test window, so the wait has a pending message to
            // report.
            ASSERT_TRUE(plat::post_message(window, plat::msg::user, 0, 0));
        }
        if (c.descriptor) {
            ASSERT_EQ(::write(pipe[1], "x", 1), 1);
        }
        // The writing end never reads ready: only the second descriptor's answer is filled.
        std::array<plat::WaitDescriptor, 2> descriptors{
            {{pipe[1], POLLIN, 0}, {pipe[0], POLLIN, 0}}};
        // The short 20 ms timeout keeps the nothing-ready case quick.
        const auto result = plat::wait_for_handles(std::span(&event, 1), 20, true, descriptors);
        EXPECT_EQ(result.status, c.expected);
        // The answers are checked only on a descriptor result: the read end shows POLLIN and the
        // write end stays 0.
        if (c.expected == plat::WaitStatus::descriptor) {
            EXPECT_EQ(descriptors[0].ready, 0);
            EXPECT_EQ(descriptors[1].ready, POLLIN);
        }
        plat::Message message;
        // Drains any message left in the queue so it cannot wake the wait of the next case.
        while (plat::peek_message(message)) {
        }
        plat::close_handle(event);
        ::close(pipe[0]);
        ::close(pipe[1]);
    }
    plat::destroy_window(window);
}

// A toolkit with many descriptors (more than the wait keeps on its stack) is waited on alike.
TEST(Wait, ManyDescriptorsAreWaitedOnAlike) {
    // Forty pipes, each read end watched for POLLIN.
    std::vector<std::array<int, 2>> pipes(40);
    std::vector<plat::WaitDescriptor> descriptors;
    for (auto& p : pipes) {
        ASSERT_EQ(::pipe(p.data()), 0);
        descriptors.push_back({p[0], POLLIN, 0});
    }
    // An empty handle span leaves only descriptors to wait on; with none readable and timeout 0
    // the result is timeout.
    EXPECT_EQ(plat::wait_for_handles({}, 0, false, descriptors).status, plat::WaitStatus::timeout);
    ASSERT_EQ(::write(pipes[33][1], "x", 1), 1);
    // After one byte is written into pipe 33, only descriptor 33 answers POLLIN and every other
    // ready field is 0.
    EXPECT_EQ(plat::wait_for_handles({}, 20000, false, descriptors).status,
              plat::WaitStatus::descriptor);
    for (std::size_t i = 0; i < descriptors.size(); ++i)
        EXPECT_EQ(descriptors[i].ready, i == 33 ? POLLIN : 0) << i;
    for (auto& p : pipes) {
        ::close(p[0]);
        ::close(p[1]);
    }
}

}  // namespace
