// msgxport.so loaded into the test process with a recording service table: the hidden window,
// the command messages, and the messages an application window receives.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "knt/layers.h"
#include "knt_test/isolated_env.h"
#include "magellan/packing.h"
#include "plat/library.h"
#include "plat/message.h"
#include "plat/wait.h"
#include "plat/window.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;

// Everything the fake services record, kept global because the C callbacks take no context. Each
// test resets it in SetUp.
struct Calls {
    std::vector<std::string> log;
    std::vector<std::string> opens;
    std::vector<std::string> beeps;
    // Returned by fake_beep. A test can set it to UD_ERROR to drive the layer's beep-failure log.
    std::int32_t beep_result = UD_OK;
    // The one handle fake_open hands out for every open, so a non-null handle always comes back.
    UdAppHandle app{};
};
Calls g_calls;

extern "C" {
void fake_log(const char* text) {
    g_calls.log.emplace_back(text);
}
// Records the open as one comparable line built from name, mode, window, raw flag and protocol,
// and always reports UD_OK.
UdAppHandle* fake_open(const char* name, std::int32_t mode, UdConnectRequest* request,
                       std::int32_t protocol, std::int32_t* status) {
    g_calls.opens.push_back(std::string(name) + " mode " + std::to_string(mode) + " window " +
                            std::to_string(request->window) + " raw " +
                            std::to_string(request->rawMotion) + " protocol " +
                            std::to_string(protocol));
    *status = UD_OK;
    return &g_calls.app;
}
std::int32_t fake_beep(const char* pattern) {
    g_calls.beeps.emplace_back(pattern);
    return g_calls.beep_result;
}
}

// Handles this thread's messages for a moment; what reached `window` comes back.
std::vector<plat::Message> pump(plat::Window window) {
    // Both transport messages and the test's posts are handled only here: the hidden window's
    // procedure runs only when dispatch_message reaches it. The loop waits in 20 ms steps until
    // the 200 ms window ends.
    std::vector<plat::Message> got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (std::chrono::steady_clock::now() < end) {
        plat::wait_for_handles({}, 20, true);
        plat::Message message;
        while (plat::peek_message(message)) {
            // Passing kNoWindow, as the command tests do, collects nothing and only dispatches.
            if (message.window == window) got.push_back(message);
            plat::dispatch_message(message);
        }
    }
    return got;
}

struct MsgxportLayer : ::testing::Test {
    knt_test::IsolatedEnv env;
    // Loaded when the fixture is constructed, so the four entry points below can be looked up in
    // member order. SetUp then asserts that all were found.
    plat::Library library = plat::Library::load(knt_test::suite_dir() + "/UdTrans/msgxport.so");
    UdCtlTable services{};
    UdTransInitFn init = library.function<UdTransInitFn>("UdTransInit");
    UdTransTermFn term = library.function<UdTransTermFn>("UdTransTerm");
    UdTransSendEventFn send = library.function<UdTransSendEventFn>("UdTransSendEvent");
    UdTransGetInfoFn get_info = library.function<UdTransGetInfoFn>("UdTransGetInfo");
    plat::Window app = plat::kNoWindow;

    void SetUp() override {
        ASSERT_TRUE(init && term && send && get_info);
        // Clears what the previous test recorded, since g_calls outlives each fixture.
        g_calls = {};
        services.UdCtlLog = fake_log;
        services.UdCtlOpen = fake_open;
        services.UdCtlBeep = fake_beep;
        // A plain application window of its own class, whose title "Test Modeller" is what an
        // announce should open under.
        plat::register_window_class("Magellan Test App", plat::default_window_proc);
        app = plat::create_window("Magellan Test App", "Test Modeller");
    }
    void TearDown() override {
        // The app window goes first, then UdTransTerm runs while the library is still loaded.
        // Unloading first would leave the hidden window with a procedure in unmapped code.
        plat::destroy_window(app);
        if (term) term();
        library.unload();
    }
    std::int32_t start() {
        // Starts at -1, so a call that never writes the flag cannot pass for success (0) or for
        // the layer's failure value (1).
        std::int32_t failed = -1;
        const UdDriverVersion version = knt_driver_version();
        EXPECT_EQ(init(&services, &version, nullptr, nullptr, &failed), 0u);
        return failed;
    }
    // Finds the hidden window by the class name the test expects, without going through the
    // layer's state.
    plat::Window hidden() const { return plat::find_window("MAGELLAN_3D_CONTROLLER"); }
};

TEST_F(MsgxportLayer, InfoAndHiddenWindow) {
    char name[KNT_TRANSPORT_NAME_SIZE] = {};
    // A zero-filled name buffer, so the layer's copy, which never writes the last byte, is
    // terminated.
    UdTransInfo info{0, 0, 0, name};
    ASSERT_EQ(get_info(&info), &info);
    EXPECT_STREQ(name, "Windows Messaging");
    EXPECT_EQ(info.protocol, 10);
    EXPECT_EQ(info.group, 2);
    EXPECT_EQ(info.eventMask, 0x76u);

    ASSERT_EQ(start(), 0);
    EXPECT_THAT(g_calls.log, ElementsAre("msgxportlog - Messages were registered \n",
                                         "msgxportlog - Opened hidden window \n"));
    EXPECT_EQ(plat::window_text(hidden()), "Magellan 3D Controller");

    // A second instance finds the window and stays out.
    g_calls.log.clear();
    // Same process, same loaded library: the window from the first start is still there, so the
    // second start fails without replacing it.
    EXPECT_NE(start(), 0);
    EXPECT_THAT(
        g_calls.log,
        Contains(
            "msgxportlog - Driver already active because the hidden window is already there \n"));
    EXPECT_THAT(g_calls.log, Contains("msgxportlog - Could not open hidden window \n"));

    // Termination takes the window and its class away, so a new start works.
    term();
    // term() destroyed the window and unregistered the class, so both checks in open_hidden_window
    // pass on the next start.
    EXPECT_EQ(hidden(), plat::kNoWindow);
    EXPECT_EQ(start(), 0);
}

TEST_F(MsgxportLayer, CommandsFromApplications) {
    ASSERT_EQ(start(), 0);
    const plat::MessageId command = plat::register_message("CommandEvent");
    const struct {
        std::uint32_t code, argument;
    } commands[] = {
        {MAGELLAN_COMMAND_ANNOUNCE, app},
        {MAGELLAN_COMMAND_ANNOUNCE, hidden()},  // the driver's
                                                // own window:
                                                // ignored
        {MAGELLAN_COMMAND_BEEP, 0},
        {MAGELLAN_COMMAND_STARTED, 0},
        {12345, app},
    };
    // Posting only queues the commands; none is handled before pump dispatches them.
    for (const auto& c : commands)
        ASSERT_TRUE(plat::post_message(hidden(), command, c.code, c.argument));
    // Set after posting but before pumping, because the beep service is called only when the
    // queued beep is dispatched.
    g_calls.beep_result = UD_ERROR;
    pump(plat::kNoWindow);
    // Only one open for five commands: the driver's own window is skipped, beep and started open
    // nothing, and code 12345 falls through to the default case.
    EXPECT_THAT(g_calls.opens, ElementsAre("Test Modeller mode 1 window " + std::to_string(app) +
                                           " raw 1 protocol 10"));
    EXPECT_THAT(g_calls.beeps, ElementsAre("Cc"));
    EXPECT_THAT(g_calls.log, Contains("msgxportlog - UdCtlBeep failed \n"));
    EXPECT_THAT(g_calls.log, Contains("msgxportlog - AppStarts Event Called \n"));

    // A window without a title is opened as "Unknown".
    const plat::Window untitled = plat::create_window("Magellan Test App", "");
    plat::post_message(hidden(), command, MAGELLAN_COMMAND_ANNOUNCE, untitled);
    pump(plat::kNoWindow);
    plat::destroy_window(untitled);
    ASSERT_EQ(g_calls.opens.size(), 2u);
    EXPECT_TRUE(g_calls.opens[1].starts_with("Unknown mode 1 ")) << g_calls.opens[1];
}

TEST_F(MsgxportLayer, EventsBecomeMessages) {
    ASSERT_EQ(start(), 0);
    const plat::MessageId motion = plat::register_message("MotionEvent");
    const plat::MessageId press = plat::register_message("ButtonPressEvent");
    const plat::MessageId release = plat::register_message("ReleaseEvent");
    UdAppHandle handle{};
    handle.request.window = app;

    KntEvent buttons{};
    buttons.type = MX_BUTTON_EVENT;
    // Bits 2 and 3 pressed and bit 0 released, which becomes press messages for 2 and 3, then a
    // release for 0.
    buttons.buttonPressed = 0x0C;
    buttons.buttonReleased = 0x01;
    KntEvent moved{};
    moved.type = MX_MOTION_EVENT;
    moved.tx = 100;
    moved.rz = -10;
    // Keeps tx and rz from the motion event, to show that a zero event still posts 0 and 0.
    KntEvent zero = moved;
    zero.type = MX_ZERO_EVENT;
    KntEvent other{};
    // A type deliver does not handle, so it adds no message.
    other.type = MX_EXCEPTION_EVENT;
    for (KntEvent* e : {&buttons, &moved, &zero, &other}) EXPECT_EQ(send(&handle, e), UD_OK);

    std::vector<std::string> got;
    for (const plat::Message& m : pump(app))
        got.push_back(std::to_string(m.message) + " " + std::to_string(m.wparam) + " " +
                      std::to_string(m.lparam));
    auto line = [](plat::MessageId id, std::uint32_t w, std::uint32_t l) {
        return std::to_string(id) + " " + std::to_string(w) + " " + std::to_string(l);
    };
    // Each pressed button has its message (two in one event here), then the released one.
    EXPECT_THAT(got, ElementsAre(line(press, 2, 2), line(press, 3, 3), line(release, 0, 0),
                                 line(motion, 80, 9u << 22), line(motion, 0, 0)));
}

}  // namespace
