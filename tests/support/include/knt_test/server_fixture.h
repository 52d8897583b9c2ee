// A temporary server directory for end-to-end tests: a copy of motiond with the libraries and
// locale folders it needs beside it, and the layers a test chooses in "UdDev", "UdTrans" and
// "Velmo", all inside an isolated runtime. The test layers record their calls to one file.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "knt/status.h"
#include "knt_test/isolated_env.h"
#include "knt_test/process.h"
#include "knt_test/scoped_env.h"
#include "knt_test/xvfb.h"
#include "plat/window.h"

struct _XDisplay;

namespace server_test {

// The build tree's test folder, where the test layers and helpers are built.
std::string test_dir();

// Lines of a text file.
std::vector<std::string> lines_of(const std::string& text);

class ServerDir {
  public:
    explicit ServerDir(const knt_test::IsolatedEnv& env);

    const std::string& dir() const { return dir_; }
    std::string log_path() const { return dir_ + "/kinetra.log"; }

    // Copies a built test layer ("test_device", "test_transport", ...) into `subdir` as
    // `file_name`, with `settings` ("key=value" lines) beside it.
    void add_test_layer(const std::string& subdir, const std::string& built,
                        const std::string& file_name, const std::string& settings = "");
    // The suite's own device layers, novadev.so and classicdev.so.
    void add_real_device_layers();
    // A test device, a transport of protocol 10 and a user-interface layer.
    void add_standard_layers();

    std::unique_ptr<knt_test::Process> start(const std::vector<std::string>& args,
                                             const std::vector<std::string>& env = {}) const;
    // Runs the server to its end; its exit code as the shell sees it (-1 when it hung).
    int run(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) const;

    std::string log() const;
    std::vector<std::string> log_lines() const { return lines_of(log()); }
    std::vector<std::string> record() const;
    std::size_t record_count(const std::string& line) const;
    bool wait_for_record(const std::string& line, std::size_t count = 1) const;
    bool wait_for_log(const std::string& line) const;

    // The window of the running server, once it exists.
    bool wait_for_server() const;
    // Sends a command to the test transport of `protocol` (see test_transport.cpp); its answer.
    std::optional<int> command(int protocol, const std::string& text) const;

  private:
    std::string dir_;
    std::string record_;
};

// A platform window of the test process itself, standing for an application.
class OwnWindow {
  public:
    OwnWindow();
    ~OwnWindow();
    OwnWindow(const OwnWindow&) = delete;
    OwnWindow& operator=(const OwnWindow&) = delete;
    plat::Window id() const { return window_; }

  private:
    plat::Window window_;
};

// An application stand-in of its own process (the helper motiond_test_app, or a copy of it
// under another name): a platform window and an X window carrying its process id.
class TestApp {
  public:
    explicit TestApp(std::string name,
                     const std::string& program = test_dir() + "/motiond_test_app");
    bool ok() const { return ready_ == "ready" && window_ != 0 && x_window_ != 0; }
    const std::string& name() const { return name_; }
    std::string window() const { return std::to_string(window_); }
    unsigned long x_window() const { return x_window_; }
    void close_window() const;
    void kill() const;  // at once (SIGKILL), and waits for its end

  private:
    std::string name_;
    std::unique_ptr<knt_test::Process> process_;
    std::string ready_;
    plat::Window window_ = 0;
    unsigned long x_window_ = 0;
};

// A server of its own and a private display, for the tests that change the window in front: the
// display is open when a derived SetUp chooses the layers and starts `process`; TearDown stops
// the server through its test transport of protocol 10.
class DisplayServerTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Names `x_window` the active window, as a window manager would.
    void activate(unsigned long x_window);

    knt_test::IsolatedEnv env;
    knt_test::Xvfb xvfb;
    ServerDir server{env};
    _XDisplay* display = nullptr;
    std::unique_ptr<knt_test::Process> process;
};

// A server without a display serving one application, a window of the test process that the
// test transport of protocol 10 opens as "probe" and grabs (the pipeline and the UI layer's
// end-to-end tests). The test chooses the layers and starts `process`.
class ServingTest : public ::testing::Test {
  protected:
    // Opens and grabs the application on the running server.
    void connect_application();
    // What the application was sent since `mark`, without the layer's and application's names.
    std::vector<std::string> received_lines() const;
    // Stops the server through its transport; it must end cleanly.
    void stop();

    knt_test::ScopedEnv no_display{"DISPLAY", nullptr};
    knt_test::IsolatedEnv env;
    ServerDir server{env};
    OwnWindow app;
    std::unique_ptr<knt_test::Process> process;
    std::size_t mark = 0;
};

}  // namespace server_test
