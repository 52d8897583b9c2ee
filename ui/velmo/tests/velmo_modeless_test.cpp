// Questions and dialogs of the layer never stop the driver: the real server, device layers and
// layer under a private X server, with boxes shown as real windows. While the save dialog and
// the exit question are open, device input still reaches the application.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "devsim/runner.h"
#include "knt_test/server_fixture.h"
#include "velmo_server_dir.h"

// Last: Xlib's macros would clash with the test framework.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

namespace fs = std::filesystem;

// Button 1 is the application's, button 3 a sensitivity step (an unsaved change), button 6
// opens the save dialog.
constexpr char kProfile[] =
    "[VERSION]\nVERSION = 5.1\nAPPLICATION_NUMBER = 1.0\nFILE_REVISION_NUMBER = 1.0\n"
    "[IDENTIFICATION]\nAPPLICATION_NAME = \"Modeless\"\nOWNER = CORILAN\nPLATFORM = XWINDOWS\n"
    "LEVEL = BEGINNER\nORIENTATION = HORIZONTAL\n"
    "[CONFIGURATION]\nEXECUTABLES = { \"velmo_modeless_test\" }\n"
    "[TUNING]\nBUTTON_NUMBERS = { { N_APP_1, \"Button 1\", 1 }, { N_SENS_UP, \"Up\", 17 },"
    " { N_SAVE, \"Save\", 33 } }\n"
    "[1400VXT]\nBUTTON_1_USER = { N_APP_1, HOLD }\nBUTTON_3_USER = { N_SENS_UP, HOLD }\n"
    "BUTTON_6_USER = { N_SAVE, HOLD }\n";

// The shown windows titled `title`.
std::vector<Window> shown_windows(Display* display, Window parent, const char* title) {
    std::vector<Window> found;
    Window root = 0, up = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &count)) return found;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        char* name = nullptr;
        if (XGetWindowAttributes(display, children[i], &attributes) &&
            attributes.map_state == IsViewable && XFetchName(display, children[i], &name) && name) {
            if (std::string(name) == title) found.push_back(children[i]);
            XFree(name);
        }
        for (Window w : shown_windows(display, children[i], title)) found.push_back(w);
    }
    if (children) XFree(children);
    return found;
}

// Asks a window to close, as a window manager's close button does.
void close_window(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
}

struct Modeless : server_test::DisplayServerTest {
    std::unique_ptr<devsim::Runner> sim;
    server_test::OwnWindow app;

    void SetUp() override {
        DisplayServerTest::SetUp();
        if (HasFatalFailure()) return;
        velmo_test::add_velmo(server, {{"modeless.scg", kProfile}});
        sim = std::make_unique<devsim::Runner>(env.root(), "1400");
        ASSERT_TRUE(sim->ready());
        server.add_real_device_layers();
        server.add_test_layer("UdTrans", "test_transport", "trans10.so", "protocol=10\n");
        // Boxes are real windows here, not recorded lines answered at once.
        process = server.start({"-log", "-com", "1"}, {"KINETRA_MSGBOX_LOG="});
        ASSERT_TRUE(server.wait_for_log("UdCtl: UI (Kinetra  UI v1.0) initialized."))
            << server.log();
        const std::string window = std::to_string(app.id());
        ASSERT_EQ(server.command(10, "open " + window + " 1 probe"), UD_OK);
        ASSERT_EQ(server.command(10, "grab " + window + " 1"), UD_OK);
        ASSERT_TRUE(knt_test::wait_until([&] {
            server.command(10, "send 6 0 0 0 0 0 0 0");
            return server.log().find("VELMO_MODELESS_TEST uses profile modeless.scg") !=
                   std::string::npos;
        })) << server.log();
    }

    // Waits for a window titled `title` that is none of `before`; 0 when none came.
    Window new_window(const char* title, const std::vector<Window>& before = {}) {
        Window found = 0;
        knt_test::wait_until([&] {
            for (Window w : shown_windows(display, DefaultRootWindow(display), title))
                if (std::find(before.begin(), before.end(), w) == before.end()) found = w;
            return found != 0;
        });
        return found;
    }

    // Presses and releases device button 1; true once the application got both.
    bool button_reaches_the_application() {
        const std::size_t mark = server.record().size();
        sim->play("buttons 1\nbuttons\n");
        const std::string press = "trans10.so send probe type 1 buttons 0 2 2 0 ";
        const std::string release = "trans10.so send probe type 1 buttons 2 0 0 2 ";
        return knt_test::wait_until([&] {
            const auto lines = server.record();
            bool pressed = false;
            for (std::size_t i = mark; i < lines.size(); ++i) {
                if (lines[i].starts_with(press)) pressed = true;
                if (pressed && lines[i].starts_with(release)) return true;
            }
            return false;
        });
    }
};

TEST_F(Modeless, DeviceInputFlowsWhileTheSaveDialogAndTheExitQuestionAreOpen) {
    sim->play("buttons 3\nbuttons\n");  // an unsaved change
    ASSERT_TRUE(server.wait_for_log("UdDev: Beeping the device")) << server.log();
    sim->play("buttons 6\nbuttons\n");
    ASSERT_NE(new_window("Save profile"), 0u);
    EXPECT_TRUE(button_reaches_the_application()) << ::testing::PrintToString(server.record());

    // A stop asks about the unsaved change first and serves on meanwhile.
    const auto before = shown_windows(display, DefaultRootWindow(display), "Kinetra");
    ASSERT_EQ(server.command(10, "shutdown"), UD_OK);
    ASSERT_TRUE(server.wait_for_log("UdCtl: Waiting for the answers of the UI layer to shut down."))
        << server.log();
    const Window question = new_window("Kinetra", before);
    ASSERT_NE(question, 0u);
    EXPECT_TRUE(button_reaches_the_application()) << ::testing::PrintToString(server.record());

    // Closing the question answers it with No: the driver ends, and nothing was saved.
    close_window(display, question);
    EXPECT_EQ(process->wait(), 0) << server.log();
    process.reset();
    EXPECT_NE(server.log().find("UdCtl: The UI layer's questions are answered."), std::string::npos)
        << server.log();
    EXPECT_FALSE(fs::exists(env.user_profiles()));
}

}  // namespace
