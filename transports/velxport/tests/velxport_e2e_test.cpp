// VEZIDE clients, each a process of its own, against motiond on the device simulator with the
// real device layers and velxport, under a private X server. The test plays the window manager:
// it names the active window on the root window itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "devsim/runner.h"
#include "knt_test/server_fixture.h"
#include "plat/message.h"
#include "velx/protocol.h"

// Last: Xlib's macros would clash with the test framework.
#include <X11/Xlib.h>

namespace {

using Lines = std::vector<std::string>;

// A client process: velx_test_client registered in `mode` ("none": not registered).
class Client {
  public:
    // Starts the client process and waits until it prints its first line or exits; if it exits
    // silently the ids stay 0 and ok() is false.
    explicit Client(const std::string& mode, const std::string& title = "velx client") {
        process_ = std::make_unique<knt_test::Process>(
            server_test::test_dir() + "/velx_test_client", Lines{mode, title});
        knt_test::wait_until([&] { return !all_lines().empty() || !process_->running(); });
        auto lines = all_lines();
        if (!lines.empty()) std::istringstream(lines[0]) >> ready_ >> window_ >> x_window_;
    }
    bool ok() const { return ready_ == "ready" && window_ != 0 && x_window_ != 0; }
    plat::Window window() const { return window_; }
    unsigned long x_window() const { return x_window_; }
    std::uint32_t pid() const { return static_cast<std::uint32_t>(process_->pid()); }
    void kill() {
        process_->kill();
        process_->wait();
    }

    // The messages received since the last call of take().
    Lines take() {
        Lines lines = received();
        // With no count, every line since the last take is returned, which lets a test check that
        // nothing arrived.
        Lines out(lines.begin() + static_cast<std::ptrdiff_t>(taken_), lines.end());
        taken_ = lines.size();
        return out;
    }
    // Waits until `count` messages have come since the last take(), then takes them (all
    // that came when fewer came in time).
    Lines take(std::size_t count) {
        knt_test::wait_until([&] { return received().size() >= taken_ + count; });
        Lines lines = received();
        // If the wait ends with fewer lines, min keeps the end inside what was received.
        const std::size_t end = std::min(lines.size(), taken_ + count);
        Lines out(lines.begin() + static_cast<std::ptrdiff_t>(taken_),
                  lines.begin() + static_cast<std::ptrdiff_t>(end));
        taken_ = end;
        return out;
    }

  private:
    Lines all_lines() const { return server_test::lines_of(process_->stdout_text()); }
    // The first line is the ready line, so it is never counted as a message.
    Lines received() const {
        Lines lines = all_lines();
        return lines.empty() ? lines : Lines(lines.begin() + 1, lines.end());
    }

    std::unique_ptr<knt_test::Process> process_;
    std::string ready_;
    plat::Window window_ = 0;
    unsigned long x_window_ = 0;
    std::size_t taken_ = 0;
};

// Same greeting as the core test's posts, in the client's print format with its 0x prefix.
const Lines kGreeting{"status 0x00000000 0x02000032", "status 0x3F800000 0x03000000",
                      "zero 0x00000000 0x00000000", "button 0x00000000 0x00000000"};
const std::string kInCharge = "status 0x00000000 0x06000000";
const std::string kMotionTx256 = "motion 0x10400000 0x00000000";

struct Velx : server_test::DisplayServerTest {
    // Mapped and made active in SetUp, so no focus client starts in front.
    unsigned long other = 0;  // a window of no client
    std::unique_ptr<devsim::Runner> sim;

    void SetUp() override {
        DisplayServerTest::SetUp();
        if (HasFatalFailure()) return;
        other = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 50, 50, 0, 0, 0);
        XMapWindow(display, other);
        activate(other);

        sim = std::make_unique<devsim::Runner>(env.root(), "1400");
        ASSERT_TRUE(sim->ready());
        server.add_real_device_layers();
        // velxport is linked into the server's transport directory so that it loads alongside the
        // real device layers.
        std::filesystem::create_symlink(knt_test::suite_dir() + "/UdTrans/velxport.so",
                                        server.dir() + "/UdTrans/velxport.so");
        server.add_test_layer("Velmo", "test_ui", "ui.so");
    }
    void start() {
        process = server.start({"-log", "-com", "1"});
        // The test UI's initialization line marks the server as ready for clients.
        ASSERT_TRUE(server.wait_for_log("UdCtl: UI (Test UI) initialized.")) << server.log();
    }
    void TearDown() override {
        if (process) stop();  // the driver has no test transport: it is stopped as users do
        DisplayServerTest::TearDown();
    }
    void stop() {
        // Shutdown by command: both the command and the server have to exit with 0.
        EXPECT_EQ(server.run({"-shutdown"}), 0);
        EXPECT_EQ(process->wait(), 0);
        process.reset();
    }

    plat::Window driver() const { return plat::find_window(velx::kDriverWindowClass); }
    void request(std::uint32_t code, std::uint32_t wparam) {
        // Posted rather than sent, so the test never waits on the driver; lparam carries the
        // request code.
        ASSERT_TRUE(plat::post_message(driver(), plat::register_message(velx::kRequestMessage),
                                       wparam, velx::request_lparam(code)));
    }
};

// Each registered client first hears the pulse period, the zoom factor, a zero and the buttons.
void expect_greeted(std::initializer_list<Client*> clients) {
    for (Client* client : clients) {
        ASSERT_TRUE(client->ok());
        EXPECT_EQ(client->take(kGreeting.size()), kGreeting);
    }
}

TEST_F(Velx, ExclusiveClientIsInChargeWhateverIsInFrontAndMonitorsHearEverything) {
    ASSERT_NO_FATAL_FAILURE(start());
    Client exclusive("2", "exclusive"), focus("0", "focus"), monitor("3", "monitor");
    ASSERT_NO_FATAL_FAILURE(expect_greeted({&exclusive, &focus, &monitor}));
    // Only the exclusive client is told it is in charge; the focus and monitor clients hear
    // nothing beyond their greetings.
    EXPECT_EQ(exclusive.take(1), Lines{kInCharge});

    struct Case {
        const char* play;
        std::string message;
    } cases[] = {
        {"motion 256 0 0 0 0 0 10", kMotionTx256},
        {"motion 0 0 0 -64 0 0 10", "motion 0x00000000 0x01C00000"},
        {"motion 32767 0 0 0 0 0 10", "motion 0x707F0000 0x00000000"},
        {"zero 10", "zero 0x00000000 0x00000000"},
        {"buttons 1 3", "button 0x00000005 0x00000000"},
        {"buttons 8", "button 0x00000080 0x00000000"},
    };
    bool focusInFront = false;
    for (const Case& c : cases) {
        // The front alternates between a window of no client and the focus client's X window,
        // which carries that client's pid, to show the front does not matter.
        activate(focusInFront ? focus.x_window() : other);
        focusInFront = !focusInFront;
        sim->play(c.play);
        EXPECT_EQ(exclusive.take(1), Lines{c.message}) << c.play;
        EXPECT_EQ(monitor.take(1), Lines{c.message}) << c.play;
    }
    EXPECT_EQ(focus.take(), Lines{});

    // Once the exclusive client unregisters, the focus client in front takes over.
    request(velx::kRequestUnregister, exclusive.pid());
    // Waiting for the log makes sure the activation and motion below come after the driver has
    // unregistered the client.
    ASSERT_TRUE(server.wait_for_log("velxport: Client unregistered: process " +
                                    std::to_string(exclusive.pid())));
    activate(focus.x_window());
    sim->play("motion 256 0 0 0 0 0 10");
    // The last case left button 8 held, so the focus client that takes over learns 0x80 before the
    // motion.
    EXPECT_EQ(focus.take(3), (Lines{kInCharge, "button 0x00000080 0x00000000", kMotionTx256}));
    // The monitor gets only the motion; a change of charge sends it no status.
    EXPECT_EQ(monitor.take(1), Lines{kMotionTx256});
    EXPECT_EQ(exclusive.take(), Lines{});
}

TEST_F(Velx, FocusClientIsInChargeOnlyWhileInFront) {
    ASSERT_NO_FATAL_FAILURE(start());
    Client focus("0", "focus"), background("1", "background");
    ASSERT_NO_FATAL_FAILURE(expect_greeted({&focus, &background}));
    // The window in front belongs to no client, so the background client takes charge at once.
    EXPECT_EQ(background.take(1), Lines{kInCharge});

    sim->play("motion 256 0 0 0 0 0 10");
    EXPECT_EQ(background.take(1), Lines{kMotionTx256});
    EXPECT_EQ(focus.take(), Lines{});

    // The server stops the application it leaves while moving: that zero goes to the client
    // now in charge, and the client left is told why it lost the driver.
    const Lines takesOver{kInCharge, "zero 0x00000000 0x00000000", kMotionTx256};
    const Lines lost{"zero 0x00000000 0x00000001"};
    activate(focus.x_window());
    sim->play("motion 256 0 0 0 0 0 10");
    EXPECT_EQ(focus.take(3), takesOver);
    EXPECT_EQ(background.take(1), lost);

    activate(other);
    sim->play("motion 256 0 0 0 0 0 10");
    EXPECT_EQ(background.take(3), takesOver);
    EXPECT_EQ(focus.take(1), lost);
    // The focus client gets exactly the one reason-1 zero and nothing more.
    EXPECT_EQ(focus.take(), Lines{});
}

TEST_F(Velx, StatusTextAnswersTheRequest) {
    ASSERT_NO_FATAL_FAILURE(start());
    Client client("1");
    ASSERT_NO_FATAL_FAILURE(expect_greeted({&client}));
    sim->play("buttons 2 8");
    EXPECT_EQ(client.take(2), (Lines{kInCharge, "button 0x00000082 0x00000000"}));
    // wparam names the client's platform window; the answer comes back to it as a status-text
    // copy-data, printed as a text line.
    request(velx::kRequestStatusText, client.window());
    EXPECT_EQ(client.take(1),
              Lines{"text [VEZIDE]\\nversion=1.00\\ncreated=12:58:55 Sep  4 2000\\n"
                    "availableDevices=1\\nconfiguredDevices=1\\navailableMask=0x0001\\n"
                    "configuredMask=0x0001\\n\\n[Device 0]\\nport=unknown\\n"
                    "manufacturer=Norvik Inc.\\nmodel=Gyrovista GENERIC\\npulsePeriod=0050\\n"
                    "buttons=08\\nbuttonNames=1 2 3 4 5 6 7 8\\nbuttonStatus=0x00000082\\n"
                    "zoomToTranslate=1.0"});
}

TEST_F(Velx, StatusRequestsForAWindowThatDoesNotAnswerHoldUpNoEvent) {
    ASSERT_NO_FATAL_FAILURE(start());
    Client client("1");
    ASSERT_NO_FATAL_FAILURE(expect_greeted({&client}));
    EXPECT_EQ(client.take(1), Lines{kInCharge});
    // A window of the test process, which serves no message while the test waits.
    ASSERT_TRUE(plat::register_window_class("Mute", plat::default_window_proc));
    const plat::Window mute = plat::create_window("Mute", "mute");
    ASSERT_NE(mute, plat::kNoWindow);
    // Nothing in the test process serves messages for mute, so these requests can only be answered
    // by waiting, yet a motion played afterwards still has to arrive.
    for (int i = 0; i < 30; ++i) request(velx::kRequestStatusText, mute);
    // Within take's bound, well before the driver could have waited for thirty answers.
    sim->play("motion 256 0 0 0 0 0 10");
    EXPECT_EQ(client.take(1), Lines{kMotionTx256});
    plat::destroy_window(mute);
}

TEST_F(Velx, ClientWhoseWindowDiedIsDroppedAndTheOthersHearTheEnd) {
    ASSERT_NO_FATAL_FAILURE(start());
    Client dying("1", "dying"), focus("0", "focus"), monitor("3", "monitor");
    ASSERT_NO_FATAL_FAILURE(expect_greeted({&dying, &focus, &monitor}));
    const std::uint32_t pid = dying.pid();
    dying.kill();
    ASSERT_TRUE(server.wait_for_log("velxport: Client dropped, its window is gone: process " +
                                    std::to_string(pid)));
    // The server's connection for this client was opened under its title, so the close log names
    // it "dying".
    EXPECT_TRUE(server.wait_for_log("UdCtl: Closed application dying on protocol 0."));
    stop();
    // At shutdown each live client hears the end status.
    EXPECT_EQ(focus.take(1), Lines{"status 0x00000000 0x01000000"});
    EXPECT_EQ(monitor.take(1), Lines{"status 0x00000000 0x01000000"});
}

TEST_F(Velx, MalformedRegistrationsAreRefusedWithALogLine) {
    ASSERT_NO_FATAL_FAILURE(start());
    Client client("1"), bystander("none");
    ASSERT_TRUE(bystander.ok());
    ASSERT_NO_FATAL_FAILURE(expect_greeted({&client}));
    EXPECT_EQ(client.take(1), Lines{kInCharge});

    struct Case {
        velx::RegistrationRecord record;
        std::size_t size;
        std::string log;
    } cases[] = {
        {{0, bystander.pid(), bystander.window(), 0}, 12, "a record of 12 bytes"},
        {{0, bystander.pid(), bystander.window(), 7},
         16,
         "no such mode (process " + std::to_string(bystander.pid()) + ", window " +
             std::to_string(bystander.window()) + ", mode 7)"},
        {{0, client.pid(), bystander.window(), 2},
         16,
         "the window is not the process's own (process " + std::to_string(client.pid()) +
             ", window " + std::to_string(bystander.window()) + ", mode 2)"},
        {{0, bystander.pid(), 0x7FFFFFF0u, 2},
         16,
         "the window is not the process's own (process " + std::to_string(bystander.pid()) +
             ", window 2147483632, mode 2)"},
    };
    for (const Case& c : cases) {
        auto bytes = std::as_bytes(std::span(&c.record, 1)).first(c.size);
        // Sent with no sender window; each refused record is expected to return 0.
        EXPECT_EQ(plat::send_copy_data(driver(), plat::kNoWindow, velx::kCopyRegister, bytes, 5000),
                  0);
        EXPECT_TRUE(server.wait_for_log("velxport: Registration refused: " + c.log)) << c.log;
    }
    auto log = server.log_lines();
    EXPECT_EQ(
        std::count_if(log.begin(), log.end(),
                      [](const std::string& line) {
                          return line.starts_with("UdCtl: Protocol 25 request to open connection.");
                      }),
        1);

    sim->play("motion 256 0 0 0 0 0 10");
    EXPECT_EQ(client.take(1), Lines{kMotionTx256});
    // The unregistered bystander never receives events.
    EXPECT_EQ(bystander.take(), Lines{});
}

TEST_F(Velx, AnnouncesItselfToEveryWindowAtStart) {
    Client listener("none");
    ASSERT_TRUE(listener.ok());
    ASSERT_NO_FATAL_FAILURE(start());
    // The listener runs before the driver starts and is not registered, yet still receives the
    // driver's start announcement.
    EXPECT_EQ(listener.take(1), Lines{"status 0x00000000 0x00000032"});
}

TEST_F(Velx, DoesNotStartBesideAnotherDriversWindow) {
    ASSERT_TRUE(plat::register_window_class(velx::kDriverWindowClass, plat::default_window_proc));
    plat::Window other_driver = plat::create_window(velx::kDriverWindowClass, "other driver");
    ASSERT_NE(other_driver, plat::kNoWindow);
    // With another driver's window present, velxport refuses to initialize and the server exits
    // with 250.
    EXPECT_EQ(server.run({"-log", "-com", "1"}), 250);  // no transport could be loaded
    auto log = server.log_lines();
    for (const char* line : {"velxport: Another driver's hidden window exists",
                             "UdCtl: Could not initialize transport layer velxport.so."})
        EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line;
    plat::destroy_window(other_driver);
}

}  // namespace
