// Two kntmon clients under a private X server: the one whose window is in front receives the
// events. The test plays the window manager: it makes an X window for each client's process
// (_NET_WM_PID) and names the active one on the root window.
#include <gtest/gtest.h>

#include "knt_test/active_window.h"
#include "knt_test/mapxport_suite.h"
#include "knt_test/xvfb.h"

// Last: Xlib's macros would clash with the test framework.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

using mapxport_test::lines_of;

struct Foreground : mapxport_test::SuiteFixture {
    knt_test::Xvfb xvfb;
    Display* display = nullptr;

    void TearDown() override {
        SuiteFixture::TearDown();
        if (display) XCloseDisplay(display);
    }
    unsigned long window_of(pid_t pid) {
        unsigned long window =
            XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 50, 50, 0, 0, 0);
        unsigned long value = static_cast<unsigned long>(pid);
        XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL,
                        32, PropModeReplace, reinterpret_cast<unsigned char*>(&value), 1);
        XMapWindow(display, window);
        XSync(display, False);
        return window;
    }
    void activate(unsigned long window) { knt_test::announce_active_window(display, window); }
};

TEST_F(Foreground, TheClientInFrontReceivesTheEvents) {
    ASSERT_TRUE(xvfb.ok());
    display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    ASSERT_NO_FATAL_FAILURE(start_driver());
    auto a = monitor();
    auto b = monitor();
    ASSERT_TRUE(knt_test::wait_until([&] {
        const std::string log = server.log();
        const std::string accepted = "Open accepted on protocol 30 for application: kntmon";
        return log.find(accepted) != log.rfind(accepted);
    })) << server.log();
    const unsigned long front_a = window_of(a->pid());
    const unsigned long front_b = window_of(b->pid());

    activate(front_a);
    sim->play("motion 1 0 0 0 0 0 20\n");
    ASSERT_TRUE(knt_test::wait_until([&] { return !lines_of(*a).empty(); })) << a->stderr_text();
    activate(front_b);
    sim->play("motion 2 0 0 0 0 0 20\n");
    ASSERT_TRUE(knt_test::wait_until([&] { return !lines_of(*b).empty(); })) << b->stderr_text();
    // The one left while moving is told to stop.
    ASSERT_TRUE(knt_test::wait_until([&] { return lines_of(*a).size() >= 2; }));
    EXPECT_EQ(lines_of(*a), (std::vector<std::string>{
                                "motion tx=32 ty=0 tz=0 rx=0 ry=0 rz=0 period=20",
                                "zero period=50",
                            }));
    EXPECT_EQ(lines_of(*b),
              (std::vector<std::string>{"motion tx=64 ty=0 tz=0 rx=0 ry=0 rz=0 period=20"}));
}

}  // namespace
