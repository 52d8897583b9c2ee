// The configuration program under its own X server: the real dialogs from the locale
// libraries, the real device layers against the simulator, and the real server stopped and
// started around it. The program's run is driven in this process, step by step from a timer,
// the way a user would click through it.
#include <grp.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>

#include "devsim/runner.h"
#include "dialog_support.h"
#include "knt/text_format.h"
#include "knt_test/isolated_env.h"
#include "knt_test/scoped_env.h"
#include "knt_test/server_fixture.h"
#include "knt_test/xvfb.h"
#include "plat/process.h"
#include "plat/registry.h"
#include "plat/window.h"
#include "program.h"
#include "regstore.h"
#include "resources.h"
#include "settings.h"

// Readable failures: gtest would print a QString as a list of 2-byte objects.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << text.toStdString();
}

namespace fs = std::filesystem;
using namespace config;

namespace {

// The dialog the user faces: the modal one, else a modeless question.
QDialog* facing_dialog() {
    // The modal dialog comes first. Otherwise the visible top-level named "Question" is used,
    // which is how the non-modal stop-driver question is reached.
    if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) return modal;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->objectName() == "Question")
            return qobject_cast<QDialog*>(widget);
    // With nothing to act on, tick waits for a later timeout.
    return nullptr;
}

// Acts on the program's dialogs: each step is retried from a timer until it answers true. A
// step that never does fails the test and cancels the dialog, so the run always ends.
class DialogDriver {
  public:
    using Step = std::function<bool(QDialog&)>;

    DialogDriver() {
        // The timer fires only while an event loop runs, so steps run inside config::run's
        // dialogs, not in the test body.
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    }

    // Steps queue up across calls and are consumed in the order given. A single driver serves both
    // runs of the stop-question test.
    void then(std::string what, Step step) { steps_.push_back({std::move(what), std::move(step)}); }

    // The timer is never stopped. Once the queue is empty, each tick returns at once.
    void start() {
        step_began_ = std::chrono::steady_clock::now();
        timer_.start(20);
    }
    bool finished() const { return steps_.empty(); }

  private:
    void tick() {
        QDialog* dialog = facing_dialog();
        // While steps remain but no dialog faces the user, tick returns without touching the
        // step's clock.
        if (steps_.empty() || !dialog) return;
        // A step that answers false is retried on the next tick, 20 ms later, until it returns
        // true.
        if (steps_.front().step(*dialog)) {
            steps_.pop_front();
            // The clock restarts on success, so each step gets its own 90 seconds.
            step_began_ = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - step_began_ > std::chrono::seconds(90)) {
            ADD_FAILURE() << "step never completed: " << steps_.front().what;
            steps_.clear();
            // Clearing the queue and rejecting the dialog lets config::run return, so a stuck step
            // fails the test without hanging it.
            dialog->reject();
        }
    }

    struct Named {
        std::string what;
        Step step;
    };
    std::deque<Named> steps_;
    QTimer timer_;
    std::chrono::steady_clock::time_point step_began_;
};

QComboBox* combo(QDialog& d, int id) {
    return control<QComboBox>(d, id);
}
QString label(QDialog& d, int id) {
    return control<QLabel>(d, id)->text();
}
QPushButton* button(QDialog& d, QDialogButtonBox::StandardButton which) {
    return d.findChild<QDialogButtonBox*>()->button(which);
}
bool is(QDialog& d, const char* form) {
    return d.objectName() == form;
}
QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// A port in the port map on which nothing ever answers.
class SilentPort {
  public:
    SilentPort(const knt_test::IsolatedEnv& env, int number) {
        char name[256] = {};
        int slave = -1;
        if (::openpty(&master_, &slave, name, nullptr, nullptr) != 0) return;
        ::close(slave);
        // Unlike the core test's SilentPort, the slave descriptor is a local and is closed at
        // once. Only the master is held for the object's life.
        fs::create_symlink(name, env.ports_dir() + "/com" + std::to_string(number));
        path_ = name;
    }
    // "COM2 (/dev/pts/3)", as the dialog names it.
    std::string label(int number) const {
        return "COM" + std::to_string(number) + " (" + path_ + ")";
    }
    ~SilentPort() {
        if (master_ >= 0) ::close(master_);
    }

  private:
    int master_ = -1;
    std::string path_;
};

// How the dialog names the simulator's port: "COM2 (/dev/pts/3)".
std::string sim_label(const knt_test::IsolatedEnv& env, int number) {
    // Reads the link the simulator placed in the machine's map, so the label matches whatever
    // pseudo-terminal the simulator got.
    const std::string link = env.ports_dir() + "/com" + std::to_string(number);
    return "COM" + std::to_string(number) + " (" + fs::read_symlink(link).string() + ")";
}

std::string machine_value(const std::string& name) {
    plat::RegKey key = plat::kNoRegKey;
    std::string value = "<none>";
    if (plat::reg_open_key(plat::kRegLocalMachine, "software\\Norvik\\Kinetra",
                           plat::RegAccess::read, &key) != plat::RegStatus::ok)
        return value;
    plat::reg_get_value(key, name, &value);
    plat::reg_close_key(key);
    return value;
}

plat::Window server_window() {
    // Finds the running driver by its window class. kNoWindow means none runs.
    return plat::find_window("Kinetra Driver Class");
}

class ConfigGui : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // One X server and one QApplication serve the whole suite, because a process may hold only
        // one QApplication. argc and argv are static because QApplication keeps referring to them.
        xvfb_ = new knt_test::Xvfb;
        static int argc = 1;
        static char name[] = "config_gui_test";
        static char* argv[] = {name, nullptr};
        app_ = new QApplication(argc, argv);
    }
    static void TearDownTestSuite() {
        // The application is deleted before the X server it is connected to.
        delete app_;
        delete xvfb_;
    }

    // The program's folder: the server's, with the real device layers and test transports.
    void SetUp() override {
        server_.add_real_device_layers();
        server_.add_test_layer("UdTrans", "test_transport", "trans10.so", "protocol=10\n");
        server_.add_test_layer("Velmo", "test_ui", "ui.so");
        // The English resources give the texts the expectations compare against. The assertion
        // keeps text() from being used when loading failed.
        english_ = Resources::load(server_.dir(), "en_us");
        ASSERT_TRUE(english_);
    }

    int run_config(const std::string& arguments) {
        // The driver starts before run, which blocks in the program's dialogs until they close.
        driver_.start();
        int code = config::run({server_.dir(), arguments});
        // Every queued step must have been consumed by the time the run ends.
        EXPECT_TRUE(driver_.finished());
        return code;
    }

    std::string text(Text number) const { return english_.text(number); }

    knt_test::IsolatedEnv env_;
    // env_ is declared before server_, so the server directory is built inside the already set-up
    // isolated environment.
    server_test::ServerDir server_{env_};
    Resources english_;
    DialogDriver driver_;
    static knt_test::Xvfb* xvfb_;
    static QApplication* app_;
};

knt_test::Xvfb* ConfigGui::xvfb_ = nullptr;
QApplication* ConfigGui::app_ = nullptr;

struct Model {
    // The simulator's model name, and the layer name and device type expected for it.
    const char* simulated;
    const char* layer_name;
    std::int32_t type;
};

void PrintTo(const Model& model, std::ostream* out) {
    *out << model.simulated;
}

class ConfigDetects : public ConfigGui, public ::testing::WithParamInterface<Model> {};

TEST_P(ConfigDetects, PickedPortIsDetectedSavedAndTheServerRunsAgain) {
    const Model model = GetParam();
    devsim::Runner sim(env_.root(), model.simulated, {}, 2);
    ASSERT_TRUE(sim.ready());
    // A server already runs on the device, as configured before.
    ASSERT_EQ(UdInitSetHomeDir(server_.dir().c_str()), 0);
    // The earlier record is COM2 with type -1, which the run must replace with the detected model.
    ASSERT_EQ(UdInitAddDevice(2, "earlier", -1), 1);
    auto before = server_.start({});
    ASSERT_TRUE(server_.wait_for_server());

    driver_.then("no port is selected at first", [&](QDialog& d) {
        if (!is(d, "DetectionDialog")) return false;
        QComboBox* ports = combo(d, kPortCombo);
        EXPECT_EQ(ports->count(), 1);  // COM1 is not in the port map, the fake /dev is empty
        EXPECT_EQ(ports->itemText(0), q(sim_label(env_, 2)));
        // No port is preselected because COM1 is not in the port map.
        EXPECT_EQ(ports->currentIndex(), -1);
        // Before any port is chosen, the device line shows the detecting text between dots.
        EXPECT_EQ(label(d, kDeviceText), q("..." + text(Text::detecting) + "..."));
        EXPECT_FALSE(button(d, QDialogButtonBox::Ok)->isEnabled());
        ports->setCurrentIndex(0);
        return true;
    });
    driver_.then("the device is found", [&](QDialog& d) {
        if (!button(d, QDialogButtonBox::Ok)->isEnabled()) return false;
        EXPECT_EQ(label(d, kStatusText), q(text(Text::found_on) + " " + sim_label(env_, 2)));
        EXPECT_EQ(label(d, kDeviceText), model.layer_name);
        button(d, QDialogButtonBox::Ok)->click();
        return true;
    });
    EXPECT_EQ(run_config("en_us"), 0);

    // No step answers a stop question here, because the earlier server serves no program. It must
    // end with exit code 0.
    EXPECT_EQ(before->wait(std::chrono::seconds(30)), 0);
    std::int32_t port = 0, type = 0;
    char name[80] = {};
    ASSERT_EQ(UdInitGetDevInfo(1, &port, name, sizeof name, &type), 0);
    EXPECT_EQ(port, 2);
    EXPECT_STREQ(name, model.layer_name);
    EXPECT_EQ(type, model.type);
    EXPECT_EQ(UdInitGetNumDevices(), 1);
    // The run wrote 0 (detection started), and the command-line locale was stored upper case.
    EXPECT_EQ(machine_value("ConfigRetVal"), "0");
    EXPECT_EQ(stored_locale_tag(), "EN_US");
    ASSERT_TRUE(server_.wait_for_server());
    // A different process owns the driver window now, so the driver was restarted rather than
    // kept.
    EXPECT_NE(plat::window_process(server_window()), static_cast<std::uint32_t>(before->pid()));
    EXPECT_EQ(server_.run({"-shutdown", "-quiet"}), 0);
}

INSTANTIATE_TEST_SUITE_P(Models, ConfigDetects,
                         ::testing::Values(Model{"1400", "Gyrovista 1400 series", 13},
                                           Model{"1210C", "Gyrovista 1210/1310", 1}),
                         [](const auto& param_info) {
                             // Test names become Sim1400 and Sim1210C.
                             return std::string("Sim") + param_info.param.simulated;
                         });

TEST_F(ConfigGui, NoDeviceKeepsOkDisabledAndCancelLeavesTheSettings) {
    SilentPort com2(env_, 2);
    driver_.then("pick COM2", [&](QDialog& d) {
        if (!is(d, "DetectionDialog")) return false;
        combo(d, kPortCombo)->setCurrentIndex(0);
        return true;
    });
    // Answered by this timer while the layers wait on the port: the dialog stays live.
    driver_.then("detecting, with the wait cursor", [&](QDialog& d) {
        EXPECT_EQ(label(d, kStatusText), q(text(Text::detecting_on) + " " + com2.label(2) + "..."));
        // When no override cursor is set, the expected wait cursor is compared against an arrow,
        // so the expectation fails.
        EXPECT_EQ(QApplication::overrideCursor() ? QApplication::overrideCursor()->shape()
                                                 : Qt::ArrowCursor,
                  Qt::WaitCursor);
        return true;
    });
    driver_.then("nothing found", [&](QDialog& d) {
        // The wait cursor goes away when detection ends, so its absence is the signal to check the
        // result.
        if (QApplication::overrideCursor()) return false;
        EXPECT_EQ(label(d, kStatusText),
                  q(text(Text::select_port) + "\n" + text(Text::no_device_found)));
        EXPECT_EQ(label(d, kDeviceText), q(text(Text::no_device_name)));
        EXPECT_FALSE(button(d, QDialogButtonBox::Ok)->isEnabled());
        button(d, QDialogButtonBox::Cancel)->click();
        return true;
    });
    EXPECT_EQ(run_config("en_us"), 0);
    // Cancel records -2 and leaves no device behind.
    EXPECT_EQ(machine_value("ConfigRetVal"), "-2");
    EXPECT_EQ(UdInitGetNumDevices(), 0);
    EXPECT_EQ(server_window(), plat::kNoWindow);  // none ran before, none runs now
}

// COM1 present: detected at once. A port picked meanwhile is detected after it, and only
// its answer counts.
TEST_F(ConfigGui, PortPickedDuringADetectionIsDetectedNext) {
    SilentPort com1(env_, 1);
    devsim::Runner sim(env_.root(), "1400", {}, 2);
    ASSERT_TRUE(sim.ready());
    driver_.then("COM1 is being detected; pick COM2", [&](QDialog& d) {
        // The step waits for the wait cursor, so it acts while COM1's detection is still running.
        if (!is(d, "DetectionDialog") || !QApplication::overrideCursor()) return false;
        EXPECT_EQ(combo(d, kPortCombo)->currentText(), q(com1.label(1)));
        EXPECT_EQ(label(d, kStatusText), q(text(Text::detecting_on) + " " + com1.label(1) + "..."));
        // Index 1 is COM2 because mapped ports are listed by number. The status line switches to
        // COM2 at once, before COM1's detection has finished.
        combo(d, kPortCombo)->setCurrentIndex(1);
        EXPECT_EQ(label(d, kStatusText),
                  q(text(Text::detecting_on) + " " + sim_label(env_, 2) + "..."));
        return true;
    });
    driver_.then("COM2's device is found", [&](QDialog& d) {
        if (!button(d, QDialogButtonBox::Ok)->isEnabled()) return false;
        EXPECT_EQ(label(d, kStatusText), q(text(Text::found_on) + " " + sim_label(env_, 2)));
        button(d, QDialogButtonBox::Ok)->click();
        return true;
    });
    EXPECT_EQ(run_config("en_us"), 0);
    std::int32_t port = 0, type = 0;
    char name[80] = {};
    ASSERT_EQ(UdInitGetDevInfo(1, &port, name, sizeof name, &type), 0);
    EXPECT_EQ(port, 2);
    // 13 is the type of the 1400 model, which the simulator on COM2 plays.
    EXPECT_EQ(type, 13);
}

// Cancel while a layer still waits on a silent port: the run ends once the layer gives up,
// and the layers are unloaded only then.
TEST_F(ConfigGui, CancelDuringADetectionEndsCleanly) {
    SilentPort com1(env_, 1);
    driver_.then("cancel at once", [&](QDialog& d) {
        if (!is(d, "DetectionDialog")) return false;
        // Clicking only once the wait cursor shows makes the cancel land during the detection.
        if (!QApplication::overrideCursor()) return false;  // detection has started
        button(d, QDialogButtonBox::Cancel)->click();
        return true;
    });
    EXPECT_EQ(run_config("en_us"), 0);
    // The run leaves no override cursor behind, so the wait cursor was restored before the program
    // returned.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(machine_value("ConfigRetVal"), "-2");
    EXPECT_EQ(UdInitGetNumDevices(), 0);
}

TEST_F(ConfigGui, InstallAsksForTheLanguageAndSwitchesTheDialogs) {
    // A German desktop locale, but the install still preselects English.
    knt_test::ScopedEnv german("LC_ALL", "de_DE.UTF-8");
    SilentPort com2(env_, 2);
    driver_.then("English is preselected", [&](QDialog& d) {
        if (!is(d, "LanguageDialog")) return false;
        QComboBox* languages = combo(d, kLanguageCombo);
        QStringList shown;
        for (int i = 0; i < languages->count(); ++i) shown << languages->itemText(i);
        // Only the installed locale folders in the server directory are offered, ordered by label.
        EXPECT_EQ(shown, (QStringList{"Deutsch", "English", "Français"}));
        EXPECT_EQ(languages->currentData().toString(), "en_us");
        // Index 0 is Deutsch in this label order.
        languages->setCurrentIndex(0);
        button(d, QDialogButtonBox::Ok)->click();
        return true;
    });
    driver_.then("the detection dialog speaks German", [&](QDialog& d) {
        if (!is(d, "DetectionDialog")) return false;
        Resources german_texts = Resources::load(server_.dir(), "de_de");
        EXPECT_EQ(label(d, kDeviceText), q("..." + german_texts.text(Text::detecting) + "..."));
        EXPECT_EQ(combo(d, kPortCombo)->currentIndex(), -1);
        button(d, QDialogButtonBox::Cancel)->click();
        return true;
    });
    EXPECT_EQ(run_config("-install"), 0);
    // The chosen language stays stored even though the detection dialog was cancelled.
    EXPECT_EQ(stored_locale_tag(), "DE_DE");
    EXPECT_EQ(machine_value("ConfigRetVal"), "-2");
}

// A device no port map names, picked by its path: the choice goes to the user's own map as COM1
// (nothing to the machine's), and the next driver opens the device through it.
TEST_F(ConfigGui, ADevicePickedByItsPathIsTheNextDriversDevice) {
    devsim::Runner sim(env_.root(), "1400", {}, 9);
    ASSERT_TRUE(sim.ready());
    const std::string machine_link = env_.ports_dir() + "/com9";
    const fs::path pty = fs::read_symlink(machine_link);
    // The simulator's entry is removed from the machine's map, so the device is known only by its
    // by-id link.
    fs::remove(machine_link);  // a device as the machine names it, by id only
    fs::create_directories(env_.dev_dir() + "/serial/by-id");
    const std::string by_id = env_.dev_dir() + "/serial/by-id/usb-Norvik_Sim-if00-port0";
    fs::create_symlink(pty, by_id);

    driver_.then("pick the device by its name and path", [&](QDialog& d) {
        if (!is(d, "DetectionDialog")) return false;
        QComboBox* ports = combo(d, kPortCombo);
        EXPECT_EQ(ports->count(), 1);
        // The label is built from the link name "usb-Norvik_Sim-if00-port0" and shown with the
        // link's path.
        EXPECT_EQ(ports->itemText(0), q("Norvik Sim (" + by_id + ")"));
        EXPECT_EQ(ports->currentIndex(), -1);
        ports->setCurrentIndex(0);
        return true;
    });
    driver_.then("found", [&](QDialog& d) {
        if (!button(d, QDialogButtonBox::Ok)->isEnabled()) return false;
        EXPECT_EQ(label(d, kStatusText), q(text(Text::found_on) + " Norvik Sim (" + by_id + ")"));
        button(d, QDialogButtonBox::Ok)->click();
        return true;
    });
    EXPECT_EQ(run_config("en_us"), 0);
    EXPECT_EQ(fs::read_symlink(env_.user_ports_dir() + "/com1"), by_id);
    // The machine's map stays empty, so the choice went to the user's map only.
    EXPECT_TRUE(fs::is_empty(env_.ports_dir()));
    EXPECT_EQ(UdInitGetNumDevices(), 0);  // the driver detects on COM1 by itself

    auto next = server_.start({"-log"});
    // The log line names COM1 from the user's map together with the path it points to.
    ASSERT_TRUE(server_.wait_for_log("UdCtl: Device 0 (Gyrovista 1400 VXT(13) on COM1 (" + by_id +
                                     ")) -- enabled."))
        << server_.log();
    EXPECT_EQ(server_.run({"-shutdown", "-quiet"}), 0);
    EXPECT_EQ(next->wait(std::chrono::seconds(30)), 0);
}

// A driver serving a program is stopped only when the user says so, in a question that blocks
// no window; kept, it goes on serving.
TEST_F(ConfigGui, AsksBeforeStoppingADriverThatServesAProgram) {
    devsim::Runner sim(env_.root(), "1400", {}, 1);
    ASSERT_TRUE(sim.ready());
    auto running = server_.start({});
    ASSERT_TRUE(server_.wait_for_server());
    server_test::OwnWindow app;
    // Registers this test's window as a program the server serves, which is what makes config ask
    // before stopping it.
    ASSERT_EQ(server_.command(10, "open " + std::to_string(app.id()) + " 1 probe"), UD_OK);
    const plat::Window first = server_window();

    auto question = [&](QMessageBox::StandardButton answer) {
        // answer is captured by value for each returned step. The rest is captured by reference to
        // locals that outlive both runs.
        return [&, answer](QDialog& d) {
            auto* box = qobject_cast<QMessageBox*>(&d);
            if (!box) return false;
            EXPECT_EQ(box->windowModality(), Qt::NonModal);
            EXPECT_EQ(box->text(), q(knt::format_text(text(Text::stop_driver_question), {"1"})));
            // No is the default button, so a stray Enter keeps the driver.
            EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
            box->button(answer)->click();
            return true;
        };
    };
    driver_.then("keep the driver", question(QMessageBox::No));
    EXPECT_EQ(run_config("en_us"), 0);
    EXPECT_EQ(machine_value("ConfigRetVal"), "-2");
    // The same window handle shows that the driver was neither stopped nor restarted.
    EXPECT_EQ(server_window(), first);
    EXPECT_TRUE(running->running());

    driver_.then("stop it", question(QMessageBox::Yes));
    driver_.then("the detection dialog follows", [&](QDialog& d) {
        if (!is(d, "DetectionDialog")) return false;
        // The driver window is gone once the detection dialog appears, so config stopped the
        // driver before detecting.
        EXPECT_EQ(server_window(), plat::kNoWindow);
        button(d, QDialogButtonBox::Cancel)->click();
        return true;
    });
    EXPECT_EQ(run_config("en_us"), 0);
    EXPECT_EQ(running->wait(std::chrono::seconds(30)), 0);
    ASSERT_TRUE(server_.wait_for_server());  // started again
    // After the cancel, config started the driver again, and the new driver has a new window.
    EXPECT_NE(server_window(), first);
    EXPECT_EQ(server_.run({"-shutdown", "-quiet"}), 0);
}

// A program connected through the client library follows the driver that config stops and
// starts again: it says so and receives the device's events from the new driver.
TEST_F(ConfigGui, AClientLibraryProgramGetsEventsAgainAfterTheRestart) {
    devsim::Runner sim(env_.root(), "1400", {}, 1);
    ASSERT_TRUE(sim.ready());
    fs::create_symlink(knt_test::suite_dir() + "/UdTrans/mapxport.so",
                       server_.dir() + "/UdTrans/mapxport.so");
    auto running = server_.start({"-log"});
    ASSERT_TRUE(server_.wait_for_log("UdCtl: Transport DLL: mapxport.so -- enabled"))
        << server_.log();
    knt_test::Process monitor(knt_test::suite_dir() + "/kntmon", {});
    const auto motion_after = [&](std::size_t from, const char* script) {
        return knt_test::wait_until([&] {
            // The script is replayed on every try, so a motion sent before the monitor was
            // listening does not stall the wait.
            sim.play(script);
            const std::string out = monitor.stdout_text();
            // Searching only from `from` ignores motion lines that were already printed.
            return out.size() > from && out.find("motion", from) != std::string::npos;
        });
    };
    ASSERT_TRUE(motion_after(0, "motion 7 7 7 7 7 7\n")) << monitor.stderr_text();

    driver_.then("stop it", [](QDialog& d) {
        auto* box = qobject_cast<QMessageBox*>(&d);
        if (!box) return false;
        box->button(QMessageBox::Yes)->click();
        return true;
    });
    driver_.then("the detection dialog follows", [&](QDialog& d) {
        if (!is(d, "DetectionDialog")) return false;
        button(d, QDialogButtonBox::Cancel)->click();
        return true;
    });
    EXPECT_EQ(run_config("en_us"), 0);
    EXPECT_EQ(running->wait(std::chrono::seconds(30)), 0);
    ASSERT_TRUE(server_.wait_for_server());
    ASSERT_TRUE(knt_test::wait_until([&] {
        // The monitor reports on stderr that it found the driver again before events are expected
        // from it.
        return monitor.stderr_text().find("kntmon: driver back") != std::string::npos;
    })) << monitor.stderr_text();
    // Starting at the current output size counts only motion that comes from the new driver.
    EXPECT_TRUE(motion_after(monitor.stdout_text().size(), "motion 9 9 9 9 9 9\n"))
        << monitor.stderr_text();
    EXPECT_EQ(server_.run({"-shutdown", "-quiet"}), 0);
}

}  // namespace
