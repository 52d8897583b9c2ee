// Xlib's macros (None, Bool, ...) clash with GoogleTest's names: GoogleTest comes first.
#include <gtest/gtest.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "knt_test/isolated_env.h"
#include "knt_test/process.h"
#include "knt_test/xvfb.h"
#include "plat/desktop.h"
#include "plat/keyboard.h"
#include "plat/message.h"
#include "plat/wait.h"

namespace {

::Window make_window(Display* display, bool with_pid) {
    ::Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 100, 100, 0, 0, 0);
    if (with_pid) {
        long pid = ::getpid();
        XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL,
                        32, PropModeReplace, reinterpret_cast<unsigned char*>(&pid), 1);
    }
    XSelectInput(display, window, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
    XMapWindow(display, window);
    for (XEvent event; !(XNextEvent(display, &event) == 0 && event.type == MapNotify);) {
    }
    return window;
}

// Another process with an X window: prints its id, then waits to be killed.
[[maybe_unused]] const bool g_peer = [] {
    const char* role = std::getenv("KNT_XPEER");
    if (!role) return true;
    Display* display = XOpenDisplay(nullptr);
    if (!display) std::exit(2);
    ::Window window = make_window(display, std::string(role).find("pid") != std::string::npos);
    if (std::string(role).find("focus") != std::string::npos)
        XSetInputFocus(display, window, RevertToNone, CurrentTime);
    XSync(display, False);
    std::printf("%lu\n", window);
    std::fflush(stdout);
    for (;;) ::pause();
}();

struct ForegroundCase {
    const char* role;
    bool set_active_property;
};

class Foreground : public ::testing::TestWithParam<ForegroundCase> {};

TEST_P(Foreground, ReportsTheWindowAndProcessOfAnotherProgram) {
    knt_test::Xvfb xvfb;
    ASSERT_TRUE(xvfb.ok());
    EXPECT_FALSE(plat::foreground_window());  // nothing has the focus yet
    knt_test::Process peer(std::filesystem::read_symlink("/proc/self/exe").string(), {},
                           {std::string("KNT_XPEER=") + GetParam().role});
    ASSERT_TRUE(knt_test::wait_until([&] { return !peer.stdout_text().empty(); }));
    ::Window window = std::stoul(peer.stdout_text());
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    if (GetParam().set_active_property) {
        long active = static_cast<long>(window);
        XChangeProperty(display, DefaultRootWindow(display),
                        XInternAtom(display, "_NET_ACTIVE_WINDOW", False), XA_WINDOW, 32,
                        PropModeReplace, reinterpret_cast<unsigned char*>(&active), 1);
        XSync(display, False);
    }
    auto foreground = plat::foreground_window();
    ASSERT_TRUE(foreground);
    EXPECT_EQ(foreground->x_window, window);
    EXPECT_EQ(foreground->pid, static_cast<std::uint32_t>(peer.pid()));
    EXPECT_EQ(plat::foreground_process(), static_cast<std::uint32_t>(peer.pid()));
    EXPECT_TRUE(plat::is_foreground_x_window(window));
    EXPECT_FALSE(plat::is_foreground_x_window(window + 1));
    XCloseDisplay(display);
}

INSTANTIATE_TEST_SUITE_P(Cases, Foreground,
                         ::testing::Values(ForegroundCase{"focus pid", false},
                                           ForegroundCase{"focus", false},  // X-Resource
                                           ForegroundCase{"pid", true}));

// Whether the window in front becomes `expected` (None: none) as message waits read the
// display's events.
bool comes_to_front(::Window expected) {
    return knt_test::wait_until([&] {
        plat::wait_for_handles({}, 10, true);
        auto foreground = plat::foreground_window();
        return expected == None ? !foreground
                                : foreground && foreground->x_window == expected &&
                                      plat::is_foreground_x_window(expected);
    });
}

// A private display with two top-level windows of this process, and the window in front
// followed from before either has the focus.
class ForegroundFollowing : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(xvfb.ok());
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        first = make_window(display, true);
        second = make_window(display, true);
        EXPECT_FALSE(plat::foreground_window());  // the following begins here
    }
    void TearDown() override {
        if (display) XCloseDisplay(display);
    }

    knt_test::Xvfb xvfb;
    Display* display = nullptr;
    ::Window first = None, second = None;
};

// The window in front as a message loop sees it, which reads the display's events in its waits
// and asks the X server only after a change: focus moves between top-level windows (one made
// after the following began), a window manager's announcement, and its withdrawal.
TEST_F(ForegroundFollowing, FocusAndTheActiveWindowThroughMessageWaits) {
    const ::Window later = make_window(display, true);
    const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    struct Step {
        const char* what;
        std::function<void()> act;
        ::Window expected;
    };
    const std::vector<Step> steps = {
        {"focus", [&] { XSetInputFocus(display, first, RevertToNone, CurrentTime); }, first},
        {"sibling", [&] { XSetInputFocus(display, second, RevertToNone, CurrentTime); }, second},
        {"newer", [&] { XSetInputFocus(display, later, RevertToNone, CurrentTime); }, later},
        {"announced",
         [&] {
             long value = static_cast<long>(first);
             XChangeProperty(display, DefaultRootWindow(display), active, XA_WINDOW, 32,
                             PropModeReplace, reinterpret_cast<unsigned char*>(&value), 1);
         },
         first},
        {"withdrawn", [&] { XDeleteProperty(display, DefaultRootWindow(display), active); }, later},
        {"gone", [&] { XDestroyWindow(display, later); }, None},
    };
    for (const Step& step : steps) {
        step.act();
        XSync(display, False);
        EXPECT_TRUE(comes_to_front(step.expected)) << step.what;
    }
}

// A message from another process may follow a change it made on the display: a window it
// brought to the front, then a request. Taking the message makes the next look at the window in
// front read the connection, however recently a wait watched it.
TEST_F(ForegroundFollowing, AMessageTakenAfterAChangeSeesIt) {
    XSetInputFocus(display, first, RevertToNone, CurrentTime);
    XSync(display, False);
    ASSERT_TRUE(comes_to_front(first));

    plat::wait_for_handles({}, 0, true);
    XSetInputFocus(display, second, RevertToNone, CurrentTime);
    // The second round trip is read only once the first one's output, the focus events
    // included, has gone to every client.
    XSync(display, False);
    XSync(display, False);
    ASSERT_TRUE(plat::post_thread_message(plat::msg::user, 0, 0));
    plat::Message message;
    ASSERT_TRUE(plat::peek_message(message));
    auto foreground = plat::foreground_window();
    ASSERT_TRUE(foreground);
    EXPECT_EQ(foreground->x_window, second);
}

TEST(Keyboard, InjectedKeysArriveAtTheFocusedWindow) {
    knt_test::Xvfb xvfb;
    ASSERT_TRUE(xvfb.ok());
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    ::Window window = make_window(display, true);
    XSetInputFocus(display, window, RevertToNone, CurrentTime);
    XSync(display, False);

    struct Case {
        std::uint32_t vk, scan;
        bool extended;
        KeySym keysym;
    };
    const std::vector<Case> cases = {
        {0x41, 0x1E, false, XK_a},        {0x10, 0x2A, false, XK_Shift_L},
        {0xA3, 0x1D, true, XK_Control_R}, {0x70, 0x3B, false, XK_F1},
        {0x26, 0x48, true, XK_Up},        {0x0D, 0x1C, false, XK_Return},
        {0x31, 0x02, false, XK_1},        {0xBD, 0x0C, false, XK_minus},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(plat::inject_key(c.vk, plat::key_data(c.scan, c.extended), true));
        ASSERT_TRUE(plat::inject_key(c.vk, plat::key_data(c.scan, c.extended), false));
        for (int type : {KeyPress, KeyRelease}) {
            XEvent event{};
            ASSERT_TRUE(knt_test::wait_until([&] {
                while (XPending(display) > 0) {
                    XNextEvent(display, &event);
                    if (event.type == KeyPress || event.type == KeyRelease) return true;
                }
                return false;
            })) << c.vk;
            EXPECT_EQ(event.type, type) << c.vk;
            EXPECT_EQ(event.xkey.keycode, plat::key_by_vk(c.vk)->evdev + 8) << c.vk;
            EXPECT_EQ(XLookupKeysym(&event.xkey, 0), c.keysym) << c.vk;
        }
    }
    XCloseDisplay(display);
}

TEST(Keyboard, KeyNamesFollowTheXKeyboardMap) {
    knt_test::Xvfb xvfb;
    ASSERT_TRUE(xvfb.ok());
    EXPECT_EQ(plat::key_name(plat::key_data(0x15, false)), "Y");
    EXPECT_EQ(plat::key_name(plat::key_data(0x2A, false)), "Shift");
    EXPECT_EQ(plat::key_name(plat::key_data(0x47, false)), "Num 7");
    // Remap the Y key to type z, as a German layout does.
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    KeySym z[2] = {XK_z, XK_Z};
    XChangeKeyboardMapping(display, 0x15 + 8, 2, z, 1);
    XSync(display, False);
    EXPECT_TRUE(
        knt_test::wait_until([&] { return plat::key_name(plat::key_data(0x15, false)) == "Z"; }));
    XCloseDisplay(display);
}

}  // namespace
