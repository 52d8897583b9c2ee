// The key-sequence dialog in the real server under a private X server: opened from the third
// panel with the keyboard, as a user without a mouse would, it leaves the driver serving the
// application.
#include <gtest/gtest.h>

#include "knt_test/active_window.h"
#include "knt_test/server_fixture.h"
#include "velmo_server_dir.h"

// Last: Xlib's macros would clash with the test framework.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

struct KeySequenceDialogOpen : server_test::DisplayServerTest {
    void SetUp() override {
        DisplayServerTest::SetUp();
        if (HasFatalFailure()) return;
        velmo_test::add_velmo(server, {{"any.scg", velmo_test::kAnyProfile}});
        server.add_test_layer("UdDev", "test_device", "device.so");
        server.add_test_layer("UdTrans", "test_transport", "trans10.so", "protocol=10\n");
        process = server.start({"-log"});
        ASSERT_TRUE(server.wait_for_log("UdCtl: UI (Kinetra  UI v1.0) initialized."))
            << server.log();
    }

    Window focused() {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        return focus;
    }
    // Presses Alt and `letter` together, as for a button's underlined letter.
    void alt(KeySym letter) {
        const KeyCode keys[] = {XKeysymToKeycode(display, XK_Alt_L),
                                XKeysymToKeycode(display, letter)};
        for (KeyCode k : keys) XTestFakeKeyEvent(display, k, True, CurrentTime);
        for (KeyCode k : {keys[1], keys[0]}) XTestFakeKeyEvent(display, k, False, CurrentTime);
        XSync(display, False);
    }
    Window shown(const char* title) { return knt_test::find_shown_window(display, title); }
};

TEST_F(KeySequenceDialogOpen, EventsKeepFlowingToTheApplication) {
    server_test::TestApp client("client");
    ASSERT_TRUE(client.ok());
    ASSERT_EQ(server.command(10, "open " + client.window() + " 1 client"), UD_OK);
    ASSERT_EQ(server.command(10, "grab " + client.window() + " 0"), UD_OK);
    ASSERT_EQ(server.command(10, "mode " + client.window() + " -1"), UD_OK);  // the panels

    // The second panel takes the focus; "More >>" goes to the third, where the key-sequences
    // page's "New..." opens the dialog.
    Window second = 0;
    ASSERT_TRUE(knt_test::wait_until([&] {
        second = shown("Kinetra");
        return second != 0 && focused() == second;
    })) << "the second panel never took the focus";
    alt(XK_m);
    Window third = 0;
    ASSERT_TRUE(knt_test::wait_until([&] {
        third = shown("Kinetra");
        return third != 0 && third != second && focused() == third;
    })) << "the third panel never took the focus";
    alt(XK_k);
    alt(XK_n);
    ASSERT_TRUE(knt_test::wait_until([&] { return shown("Key sequence") != 0; }))
        << "no key-sequence dialog";

    const std::size_t mark = server.record().size();
    for (int i = 1; i <= 10; ++i)
        ASSERT_EQ(server.command(10, "send 2 " + std::to_string(i) + " 0 0 0 0 0 16"), UD_OK);
    EXPECT_TRUE(knt_test::wait_until([&] {
        int received = 0;
        const auto lines = server.record();
        for (std::size_t i = mark; i < lines.size(); ++i)
            if (lines[i].starts_with("trans10.so send client type 2 ")) ++received;
        return received == 10;
    })) << ::testing::PrintToString(server.record());
    EXPECT_NE(shown("Key sequence"), 0u);  // still open
}

}  // namespace
