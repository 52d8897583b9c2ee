#include <gtest/gtest.h>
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
#include "plat/runtime_dir.h"
#include "plat/wait.h"
#include "plat/wait_hook.h"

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

// A toolkit stand-in for the wait hook: one pipe it watches, a deadline of its own, and a
// count of the rounds in which it could run its work.
struct FakeToolkit {
    int fds[2] = {-1, -1};
    int timeout_ms = -1;
    int prepared = 0;
    int runs = 0;
    int ready_runs = 0;
    int skipped = 0;
    std::function<void()> work;

    static FakeToolkit*& current() {
        static FakeToolkit* toolkit = nullptr;
        return toolkit;
    }
    static void prepare(std::vector<pollfd>& fds, int& timeout) {
        FakeToolkit& t = *current();
        ++t.prepared;
        fds.push_back({t.fds[0], POLLIN, 0});
        if (t.timeout_ms >= 0 && (timeout < 0 || t.timeout_ms < timeout)) timeout = t.timeout_ms;
    }
    static void complete(std::span<const pollfd> fds, bool run) {
        FakeToolkit& t = *current();
        const bool ready = !fds.empty() && (fds[0].revents & POLLIN);
        if (!run) {
            ++t.skipped;
            return;
        }
        ++t.runs;
        if (ready) {
            ++t.ready_runs;
            char byte;
            [[maybe_unused]] auto n = ::read(t.fds[0], &byte, 1);
            if (t.work) t.work();
        }
    }

    FakeToolkit() {
        EXPECT_EQ(::pipe(fds), 0);
        current() = this;
        plat::set_wait_hook(&kHook);
    }
    ~FakeToolkit() {
        plat::set_wait_hook(nullptr);
        current() = nullptr;
        ::close(fds[0]);
        ::close(fds[1]);
    }
    void post() { [[maybe_unused]] auto n = ::write(fds[1], "x", 1); }

    static constexpr plat::WaitHook kHook{prepare, complete};
};

TEST(WaitHook, ToolkitWorkRunsInsideAMessageWaitWithoutEndingIt) {
    FakeToolkit toolkit;
    plat::Handle event = plat::create_event(true, false);
    std::vector<plat::Handle> handles{event};
    toolkit.post();
    toolkit.work = [&] { plat::set_event(event); };  // the toolkit's work wakes the caller
    const auto result = plat::wait_for_handles(handles, 5000, true);
    EXPECT_EQ(result.status, plat::WaitStatus::signaled);
    EXPECT_EQ(toolkit.ready_runs, 1);
    plat::close_handle(event);
}

TEST(WaitHook, TheCallersHandlesComeFirstAndTheToolkitRunsNextRound) {
    FakeToolkit toolkit;
    plat::Handle event = plat::create_event(false, true);
    std::vector<plat::Handle> handles{event};
    toolkit.post();
    EXPECT_EQ(plat::wait_for_handles(handles, 1000, true).status, plat::WaitStatus::signaled);
    EXPECT_EQ(toolkit.ready_runs, 0);
    EXPECT_EQ(toolkit.skipped, 1);
    EXPECT_EQ(plat::wait_for_handles(handles, 50, true).status, plat::WaitStatus::timeout);
    EXPECT_EQ(toolkit.ready_runs, 1);
    plat::close_handle(event);
}

TEST(WaitHook, TheToolkitsDeadlineWakesTheWaitWhichThenWaitsOn) {
    FakeToolkit toolkit;
    toolkit.timeout_ms = 10;
    plat::Handle event = plat::create_event(true, false);
    std::vector<plat::Handle> handles{event};
    EXPECT_EQ(plat::wait_for_handles(handles, 200, true).status, plat::WaitStatus::timeout);
    EXPECT_GE(toolkit.runs, 2);  // woken by its own deadline more than once within the wait
    EXPECT_LE(toolkit.runs, 200 / 10 + 2);  // and not spinning
    plat::close_handle(event);
}

TEST(WaitHook, OnlyWaitsForMessagesUseItAndNestedWaitsDoNot) {
    FakeToolkit toolkit;
    plat::Handle event = plat::create_event(true, false);
    std::vector<plat::Handle> handles{event};
    EXPECT_EQ(plat::wait_for_handles(handles, 0).status, plat::WaitStatus::timeout);
    EXPECT_EQ(toolkit.prepared, 0);
    int nested = -1;
    toolkit.post();
    toolkit.work = [&] {
        const int before = toolkit.prepared;
        plat::wait_for_handles(handles, 0, true);
        nested = toolkit.prepared - before;
    };
    plat::wait_for_handles(handles, 100, true);
    EXPECT_EQ(nested, 0);
    plat::close_handle(event);
}

}  // namespace
