// The arbitration rules with a desktop, a UI layer and a clock played by the test.
#include "arbiter.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using motiond::Application;
using motiond::Arbiter;

// Plays the desktop for the arbiter. Each query answers from a public field the test sets, and
// each callback appends the process id it concerns to a vector the test compares afterwards.
class FakeDesktop : public motiond::ArbiterHost {
  public:
    explicit FakeDesktop(motiond::ApplicationTable& apps) : apps_(apps) {}

    std::optional<std::uint32_t> foreground_process() override { return foreground; }
    // Counts every look so a test can tell when the arbiter checked windows. Only windows put in
    // gone count as missing.
    bool window_exists(plat::Window window) override {
        ++windowLooks;
        return !gone.contains(window);
    }
    std::uint64_t lost_window_count() override { return lostWindows; }
    bool ui_in_front() override { return uiInFront; }
    void current_changed(UdAppHandle* handle) override {
        told.push_back(handle ? handle->request.processId : 0);
    }
    // Does what the host does for a gone window: the arbiter forgets the application before the
    // table removes it. This needs arbiter set first, as SetUp and the case loop do.
    void close_gone(UdAppHandle* handle) override {
        closed.push_back(handle->request.processId);
        Application* app = apps_.find(handle);
        arbiter->forget(app);
        apps_.remove(app);
    }
    void stop_motion(Application& app) override { stopped.push_back(app.handle.request.processId); }

    Arbiter* arbiter = nullptr;
    std::optional<std::uint32_t> foreground;
    std::set<plat::Window> gone;
    std::uint64_t lostWindows = 0;
    bool uiInFront = false;
    int windowLooks = 0;
    std::vector<std::uint32_t> told;     // processes made current (0: none)
    std::vector<std::uint32_t> closed;   // processes closed for a gone window
    std::vector<std::uint32_t> stopped;  // processes sent a zero event

  private:
    motiond::ApplicationTable& apps_;
};

// Members are built in declaration order, so the table exists before the desktop and the arbiter
// that are given it.
class ArbiterTest : public ::testing::Test {
  public:
    // An application of process `pid` with window `pid` + 1000.
    const UdAppHandle* open(std::uint32_t pid) {
        auto app = std::make_unique<Application>();
        app->name = "app" + std::to_string(pid);
        app->handle.request.processId = pid;
        // Window ids are pid + 1000, so process 20's window is 1020, the one the window test marks
        // gone.
        app->handle.request.window = pid + 1000;
        return &apps.add(std::move(app)).handle;
    }
    std::uint32_t chosen() {
        Application* app = arbiter.choose();
        return app ? app->handle.request.processId : 0;
    }

    motiond::ApplicationTable apps;
    FakeDesktop desktop{apps};
    Arbiter arbiter{desktop, apps};

    void SetUp() override { desktop.arbiter = &arbiter; }
};

// Three applications (processes 10, 20 and 30) and one arbitration with the desktop as each
// case sets it up.
TEST_F(ArbiterTest, TheRulesChooseTheReceiver) {
    struct Case {
        const char* name;
        std::optional<std::uint32_t> foreground;
        std::uint32_t grabber;  // 0: no grab
        std::int32_t grabMode;
        bool uiInFront;
        std::uint32_t expected;  // 0: nobody receives
    };
    const Case cases[] = {
        {"the application in front", 20, 0, 0, false, 20},
        {"another program in front", 99, 0, 0, false, 0},
        {"an exclusive grab wins over the window in front", 20, 30, 1, false, 30},
        {"a shared grab yields to the application in front", 20, 30, 0, false, 20},
        {"a shared grab receives when another program is in front", 99, 30, 0, false, 30},
        {"the UI layer in front keeps the current application", 20, 0, 0, true, 10},
        {"an exclusive grab wins over the UI layer", 20, 30, 1, true, 30},
    };
    // Each case gets its own table, host and arbiter, so no grab or current application carries
    // over to the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        motiond::ApplicationTable table;
        FakeDesktop host{table};
        Arbiter rules(host, table);
        host.arbiter = &rules;
        for (std::uint32_t pid : {10u, 20u, 30u}) {
            auto app = std::make_unique<Application>();
            app->handle.request.processId = pid;
            app->handle.request.window = pid + 1000;
            table.add(std::move(app));
        }
        // A first arbitration with process 10 in front makes it current, which is the application
        // the UI-layer-in-front case expects to be kept.
        host.foreground = 10;
        ASSERT_EQ(rules.choose(), table.of_process(10));
        if (c.grabber != 0) {
            ASSERT_EQ(rules.grab(&table.of_process(c.grabber)->handle, c.grabMode), UD_OK);
        }
        host.foreground = c.foreground;
        host.uiInFront = c.uiInFront;
        Application* choice = rules.choose();
        EXPECT_EQ(choice ? choice->handle.request.processId : 0, c.expected);
    }
}

TEST_F(ArbiterTest, TheCurrentApplicationKeepsTheDeviceForFiveArbitrationsWithoutAWindowInFront) {
    open(10);
    desktop.foreground = 10;
    EXPECT_EQ(chosen(), 10u);
    desktop.foreground.reset();
    // kForegroundlessArbitrations further arbitrations without a window in front still choose 10.
    // The one after that chooses nobody, while 10 stays current.
    for (int i = 1; i <= Arbiter::kForegroundlessArbitrations; ++i) EXPECT_EQ(chosen(), 10u) << i;
    EXPECT_EQ(chosen(), 0u);
    EXPECT_EQ(arbiter.current(), apps.of_process(10));  // it keeps its place
    // A window in front starts the count again.
    desktop.foreground = 99;
    EXPECT_EQ(chosen(), 0u);
    desktop.foreground.reset();
    EXPECT_EQ(chosen(), 10u);
}

TEST_F(ArbiterTest, TheUiLayerIsToldOfEachChangeOnce) {
    open(10);
    open(20);
    // Fronts 10, 10, 20, 99, 20 give notices only for 10 and 20: a repeat changes nothing, and
    // another program in front (99) sends no notice.
    for (std::uint32_t front : {10u, 10u, 20u, 99u, 20u}) {
        desktop.foreground = front;
        arbiter.choose();
    }
    EXPECT_EQ(desktop.told, (std::vector<std::uint32_t>{10, 20}));
    // Process 10 leaves the table without forget, and 20 with it. The last arbitration, over an
    // empty table, sends no further notice.
    apps.remove(apps.of_process(10));
    Application* last = apps.of_process(20);
    arbiter.forget(last);
    apps.remove(last);
    EXPECT_EQ(arbiter.choose(), nullptr);
    EXPECT_EQ(desktop.told, (std::vector<std::uint32_t>{10, 20}));  // no current to clear
}

TEST_F(ArbiterTest, AnApplicationLosingTheDeviceWhileMovingIsStopped) {
    open(10);
    open(20);
    desktop.foreground = 10;
    // A motion event delivered to 10 inside a wake-up marks it as moving, so losing the device to
    // 20 sends it stop_motion.
    arbiter.begin_wake();
    ASSERT_EQ(arbiter.receiver_of(MX_MOTION_EVENT), apps.of_process(10));
    arbiter.end_wake();
    desktop.foreground = 20;
    EXPECT_EQ(chosen(), 20u);
    EXPECT_EQ(desktop.stopped, (std::vector<std::uint32_t>{10}));
    // After a zero event nothing moves: a change stops nobody.
    ASSERT_EQ(arbiter.receiver_of(MX_ZERO_EVENT), apps.of_process(20));
    desktop.foreground = 10;
    EXPECT_EQ(chosen(), 10u);
    EXPECT_EQ(desktop.stopped, (std::vector<std::uint32_t>{10}));
}

TEST_F(ArbiterTest, AWakeUpsChoiceServesItsEventsUnlessItsApplicationCloses) {
    open(10);
    open(20);
    desktop.foreground = 10;
    arbiter.begin_wake();
    desktop.foreground = 20;  // changes within the wake-up are seen by the next one
    // The first receiver_of in a wake-up fixes the receiver. Once that application is forgotten,
    // the next call chooses again and gets 20.
    EXPECT_EQ(arbiter.receiver_of(MX_BUTTON_EVENT), apps.of_process(10));
    Application* ten = apps.of_process(10);
    arbiter.forget(ten);
    apps.remove(ten);
    EXPECT_EQ(arbiter.receiver_of(MX_BUTTON_EVENT), apps.of_process(20));
    arbiter.end_wake();
}

// Windows are looked at on the first arbitration, after a failed delivery and when a window was
// reported lost: never for every event, and never because time passed.
TEST_F(ArbiterTest, ApplicationsWhoseWindowWentAwayAreClosed) {
    open(10);
    open(20);
    desktop.foreground = 20;
    EXPECT_EQ(chosen(), 20u);
    // The first arbitration checks each of the two windows once.
    EXPECT_EQ(desktop.windowLooks, 2);

    struct Case {
        const char* name;
        void (*cause)(ArbiterTest&);
        bool looks;
    };
    const Case cases[] = {
        {"nothing happened", [](ArbiterTest&) {}, false},
        {"a delivery failed", [](ArbiterTest& t) { t.arbiter.delivery_failed(); }, true},
        {"a window was reported lost", [](ArbiterTest& t) { ++t.desktop.lostWindows; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = desktop.windowLooks;
        c.cause(*this);
        arbiter.choose();
        EXPECT_EQ(desktop.windowLooks > before, c.looks);
    }

    // With window 1020 gone and a failed delivery, the next arbitration checks windows, closes
    // process 20 through close_gone, and leaves no current application.
    desktop.gone.insert(1020);
    arbiter.delivery_failed();
    EXPECT_EQ(chosen(), 0u);  // process 20 is still in front, its window is not
    EXPECT_EQ(desktop.closed, (std::vector<std::uint32_t>{20}));
    EXPECT_EQ(arbiter.current(), nullptr);
    desktop.foreground = 10;
    EXPECT_EQ(chosen(), 10u);

    // The main loop closes a lost window's application at once, without an arbitration.
    desktop.gone.insert(1010);
    ++desktop.lostWindows;
    // close_gone_applications acts on the raised lost-window count alone, closing 10 and leaving
    // the table empty.
    arbiter.close_gone_applications();
    EXPECT_EQ(desktop.closed, (std::vector<std::uint32_t>{20, 10}));
    EXPECT_TRUE(apps.empty());
}

TEST_F(ArbiterTest, GrabsAreHeldByOneApplicationAtATime) {
    const UdAppHandle* ten = open(10);
    const UdAppHandle* twenty = open(20);
    UdAppHandle stranger{};
    // A handle not in the table is rejected as bad. A second grab while one is held, or a release
    // by a non-holder, gives UD_ERROR.
    EXPECT_EQ(arbiter.grab(&stranger, 1), UD_BAD_HANDLE);
    EXPECT_EQ(arbiter.grab(ten, 1), UD_OK);
    EXPECT_EQ(arbiter.grab(twenty, 1), UD_ERROR);
    EXPECT_EQ(arbiter.release(twenty), UD_ERROR);
    EXPECT_EQ(arbiter.release(ten), UD_OK);
    EXPECT_EQ(arbiter.grab(twenty, 1), UD_OK);
    // Closing the holder frees the device.
    Application* holder = apps.of_process(20);
    // Forgetting the holder ends its grab, so 10 can grab again.
    arbiter.forget(holder);
    apps.remove(holder);
    EXPECT_EQ(arbiter.grab(ten, 1), UD_OK);
}

}  // namespace
