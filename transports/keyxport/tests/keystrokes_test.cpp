// Keystrokes end to end under a private X server: device buttons mapped to key sequences (by a
// test user-interface layer using the profile engine's key texts) are typed by keyxport.so and
// Stroke.so into the focused X window of another process, which is also a Magellan client.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "devsim/runner.h"
#include "knt_test/scoped_env.h"
#include "knt_test/server_fixture.h"
#include "knt_test/xvfb.h"

// Last: Xlib's macros would clash with the test framework.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

namespace fs = std::filesystem;
using server_test::ServerDir;

// The test layer maps device button N to the key text "keysN".
constexpr char kMappings[] =
    "edges=1\n"
    "keys1=+16 +65 -65 -16\n"        // Shift+A
    "keys2=+17 +67 -67 -17\n"        // Ctrl+C
    "keys3=+18 +70 -70 -18\n"        // Alt+F
    "keys4=+88 -88 !500 +89 -89\n"   // X, half a second, Y
    "keys5=+16 +66 -66\n"            // Shift+B with Shift left down by the sequence
    "keys6=+77 -77 !8000 +78 -78\n"  // M, eight seconds, N
    "keys7=+81 -81\n"                // Q
    "keys8=+90 -90\n"                // Z
    "keys9=no keys here\n";

void link_from_suite(const std::string& name, const std::string& target) {
    fs::create_symlink(knt_test::suite_dir() + "/" + name, target);
}

struct Key {
    std::string dir, keysym, mods;
    unsigned long time = 0;
};

struct Keystrokes : ::testing::Test {
    knt_test::IsolatedEnv env;
    knt_test::Xvfb xvfb;
    ServerDir server{env};
    std::unique_ptr<devsim::Runner> sim;
    std::unique_ptr<knt_test::Process> process;
    std::unique_ptr<knt_test::Process> app;

    void SetUp() override {
        ASSERT_TRUE(xvfb.ok());
        sim = std::make_unique<devsim::Runner>(env.root(), "1400");
        ASSERT_TRUE(sim->ready());
        server.add_real_device_layers();
        link_from_suite("UdTrans/msgxport.so", server.dir() + "/UdTrans/msgxport.so");
        link_from_suite("UdTrans/keyxport.so", server.dir() + "/UdTrans/keyxport.so");
        link_from_suite("Stroke.so", server.dir() + "/Stroke.so");
        server.add_test_layer("Velmo", "test_ui", "ui.so", kMappings);
        process = server.start({"-log", "-com", "1"});
        ASSERT_TRUE(server.wait_for_log("keyxport: Stroke.so successfully loaded."))
            << server.log();
        ASSERT_TRUE(server.wait_for_log("UdCtl: UI (Test UI) initialized.")) << server.log();

        app = std::make_unique<knt_test::Process>(server_test::test_dir() + "/keyxport_key_app",
                                                  std::vector<std::string>{});
        ASSERT_TRUE(knt_test::wait_until([&] { return !output().empty(); })) << app->stderr_text();
        ASSERT_TRUE(output().front().starts_with("ready ")) << output().front();
        ASSERT_TRUE(knt_test::wait_until([&] {
            return server.log().find(
                       "UdCtl: Open accepted on protocol 10 for application: key app(") !=
                   std::string::npos;
        })) << server.log();
    }
    void TearDown() override {
        if (process) {
            EXPECT_EQ(knt_test::run(server.dir() + "/motiond", {"-shutdown"}), 0);
            EXPECT_EQ(process->wait(), 0);
        }
    }

    std::vector<std::string> output() const { return server_test::lines_of(app->stdout_text()); }
    std::vector<Key> keys() const {
        std::vector<Key> out;
        for (const std::string& line : output()) {
            std::istringstream in(line);
            std::string word;
            Key key;
            if (in >> word >> key.dir >> key.keysym >> key.mods >> key.time && word == "key")
                out.push_back(key);
        }
        return out;
    }
    static std::vector<std::string> describe(const std::vector<Key>& keys, std::size_t from) {
        std::vector<std::string> out;
        for (std::size_t i = from; i < keys.size(); ++i)
            out.push_back(keys[i].dir + " " + keys[i].keysym + " " + keys[i].mods);
        return out;
    }
    bool wait_keys(std::size_t count) const {
        return knt_test::wait_until([&] { return keys().size() >= count; });
    }
    void press(int button) { sim->play("buttons " + std::to_string(button) + "\nbuttons\n"); }
    // Whether any key of the X server is still down.
    static bool any_key_down() {
        Display* display = XOpenDisplay(nullptr);
        if (!display) return true;
        char keymap[32] = {};
        XQueryKeymap(display, keymap);
        XCloseDisplay(display);
        for (char byte : keymap)
            if (byte != 0) return true;
        return false;
    }
};

TEST_F(Keystrokes, SequencesTypeIntoTheFocusedWindowOfAnotherProcess) {
    const struct {
        int button;
        std::vector<std::string> expected;
    } cases[] = {
        {1, {"down Shift_L -", "down a s", "up a s", "up Shift_L s"}},
        {2, {"down Control_L -", "down c c", "up c c", "up Control_L c"}},
        {3, {"down Alt_L -", "down f a", "up f a", "up Alt_L a"}},
        {4, {"down x -", "up x -", "down y -", "up y -"}},
        // A sequence that leaves a key down has it released at its end.
        {5, {"down Shift_L -", "down b s", "up b s", "up Shift_L s"}},
    };
    std::size_t seen = 0;
    for (const auto& c : cases) {
        press(c.button);
        ASSERT_TRUE(wait_keys(seen + c.expected.size())) << c.button << "\n" << app->stdout_text();
        const std::vector<Key> got = keys();
        EXPECT_EQ(describe(got, seen), c.expected) << "button " << c.button;
        if (c.button == 4) {
            EXPECT_GE(got[seen + 2].time - got[seen + 1].time, 500u);
        }
        seen = got.size();
        ASSERT_TRUE(server.wait_for_record("ui.so keys " + std::to_string(c.button) + " 0"));
    }
    EXPECT_FALSE(any_key_down());

    // A sequence without keys is refused by the transport and types nothing.
    press(9);
    ASSERT_TRUE(server.wait_for_record("ui.so keys 9 -7"));
    press(8);
    ASSERT_TRUE(wait_keys(seen + 2));
    EXPECT_EQ(describe(keys(), seen), (std::vector<std::string>{"down z -", "up z -"}));
}

TEST_F(Keystrokes, PausesLeaveTheLoopFreeAndRefuseASecondSequence) {
    press(6);
    ASSERT_TRUE(wait_keys(2)) << app->stdout_text();
    // During the pause: a second sequence is dropped, and motion still reaches the application.
    press(7);
    ASSERT_TRUE(server.wait_for_record("ui.so keys 7 0"));
    sim->play("motion 100 0 0 0 0 0 10\n");
    ASSERT_TRUE(knt_test::wait_until([&] { return output().back() == "motion 80 0"; }))
        << app->stdout_text();
    EXPECT_EQ(keys().size(), 2u) << "the sequence went on without its pause";

    ASSERT_TRUE(wait_keys(4)) << app->stdout_text();
    press(8);
    ASSERT_TRUE(wait_keys(6)) << app->stdout_text();
    EXPECT_EQ(describe(keys(), 0), (std::vector<std::string>{"down m -", "up m -", "down n -",
                                                             "up n -", "down z -", "up z -"}));
}

// Not keys, but the same setting: with two Magellan clients, the one whose X window is in front
// gets the motion. The C example shows a window of its own for this.
TEST_F(Keystrokes, MotionGoesToTheMagellanClientInFront) {
    knt_test::Process example(server_test::test_dir() + "/magellan_example", {});
    ASSERT_TRUE(knt_test::wait_until([&] { return !example.stdout_text().empty(); }));
    std::istringstream ready(example.stdout_text());
    std::string word;
    unsigned long platform_window = 0, x_window = 0;
    ready >> word >> platform_window >> x_window;
    ASSERT_EQ(word, "ready");
    ASSERT_NE(x_window, 0u);
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XChangeProperty(display, DefaultRootWindow(display),
                    XInternAtom(display, "_NET_ACTIVE_WINDOW", False), XA_WINDOW, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&x_window), 1);
    XCloseDisplay(display);
    ASSERT_TRUE(knt_test::wait_until([&] {
        return server.log().find("for application: Magellan Example(") != std::string::npos;
    }));

    sim->play("motion 100 0 0 0 0 0 10\n");
    ASSERT_TRUE(knt_test::wait_until([&] {
        return example.stdout_text().find("\nmotion 80 0 0 0 0 0\n") != std::string::npos;
    })) << example.stdout_text()
        << server.log();
    for (const std::string& line : output()) EXPECT_FALSE(line.starts_with("motion")) << line;
}

}  // namespace

namespace {

TEST(KeyboardTransport, NotEnabledWithoutTheKeystrokeLibrary) {
    knt_test::IsolatedEnv env;
    ServerDir server{env};
    server.add_test_layer("UdDev", "test_device", "device.so");
    link_from_suite("UdTrans/msgxport.so", server.dir() + "/UdTrans/msgxport.so");
    link_from_suite("UdTrans/keyxport.so", server.dir() + "/UdTrans/keyxport.so");
    server.add_test_layer("Velmo", "test_ui", "ui.so");
    auto process = server.start({"-log"});
    ASSERT_TRUE(server.wait_for_log("UdCtl: UI (Test UI) initialized.")) << server.log();
    EXPECT_EQ(knt_test::run(server.dir() + "/motiond", {"-shutdown"}), 0);
    EXPECT_EQ(process->wait(), 0);
    const std::string log = server.log();
    EXPECT_NE(log.find("keyxport: Function table load successful\n"
                       "keyxport: Unable to load Stroke.so\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("UdCtl: Could not initialize transport layer"), std::string::npos) << log;
}

}  // namespace
