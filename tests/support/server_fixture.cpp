/*
 * Builds and drives a private motiond installation for end-to-end tests. ServerDir lays out the
 * server folder in its constructor, and the add_ calls fill the layer folders. start and run
 * launch the copied server with the record file and locale forced into its environment, and the
 * log, record and command helpers then observe or steer it. OwnWindow and TestApp supply
 * application windows. The fixture classes combine these with a display or with the test transport
 * of protocol 10, which also stops the server at the end.
 */
#include "knt_test/server_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "knt_test/active_window.h"
#include "plat/message.h"

// Last: Xlib's macros would clash with the test framework.
#include <X11/Xlib.h>

namespace fs = std::filesystem;

namespace server_test {

std::string test_dir() {
    return KNT_TEST_OUTPUT_DIR;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // Splits on newlines only: a trailing newline adds no empty line, and an empty text gives no
    // lines.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

ServerDir::ServerDir(const knt_test::IsolatedEnv& env)
    : dir_(env.root() + "/server"), record_(env.root() + "/record") {
    ::unsetenv("DEBUG_KINETRA");  // the tests decide about logging themselves
    const std::string suite = knt_test::suite_dir();
    fs::create_directories(dir_);
    // A copy: the server looks for its layers beside its resolved executable.
    fs::copy_file(suite + "/motiond", dir_ + "/motiond");
    for (const char* name :
         {"libkntplatform.so", "regstore.so", "procnamer.so", "en_us", "de_de", "fr_fr"})
        fs::create_symlink(suite + "/" + name, dir_ + "/" + name);
    // The layer folders start empty, and only the add_ calls fill them.
    for (const char* sub : {"UdDev", "UdTrans", "Velmo"}) fs::create_directory(dir_ + "/" + sub);
}

void ServerDir::add_test_layer(const std::string& subdir, const std::string& built,
                               const std::string& file_name, const std::string& settings) {
    const std::string target = dir_ + "/" + subdir + "/" + file_name;
    // copy_file with default options fails when the target exists, so each file name can be added
    // only once per folder.
    fs::copy_file(test_dir() + "/layers/" + built + ".so", target);
    // The settings are written beside the layer only when there are any; "protocol=10\n" for
    // trans10.so becomes trans10.so.conf.
    if (!settings.empty()) std::ofstream(target + ".conf") << settings;
}

void ServerDir::add_real_device_layers() {
    for (const char* name : {"classicdev.so", "novadev.so"})
        fs::create_symlink(knt_test::suite_dir() + "/UdDev/" + name, dir_ + "/UdDev/" + name);
}

void ServerDir::add_standard_layers() {
    add_test_layer("UdDev", "test_device", "device.so");
    add_test_layer("UdTrans", "test_transport", "trans10.so", "protocol=10\n");
    add_test_layer("Velmo", "test_ui", "ui.so");
}

std::unique_ptr<knt_test::Process> ServerDir::start(const std::vector<std::string>& args,
                                                    const std::vector<std::string>& env) const {
    // Set in this process around the start, so that they replace inherited values.
    std::vector<std::string> all_env{"KNT_TEST_RECORD=" + record_, "LC_ALL=en_US.UTF-8"};
    all_env.insert(all_env.end(), env.begin(), env.end());
    std::vector<std::unique_ptr<knt_test::ScopedEnv>> scoped;
    for (const std::string& entry : all_env) {
        // Each entry must contain '=': "LC_ALL=C" splits into "LC_ALL" and "C", and the value
        // starts one character past the name.
        std::string name = entry.substr(0, entry.find('='));
        scoped.push_back(
            std::make_unique<knt_test::ScopedEnv>(name.c_str(), entry.substr(name.size() + 1)));
    }
    // Process copies environ when it is constructed, so the scoped values reach the child and can
    // be undone right after.
    auto process = std::make_unique<knt_test::Process>(dir_ + "/motiond", args);
    while (!scoped.empty()) scoped.pop_back();  // newest first: a name given twice restores right
    return process;
}

int ServerDir::run(const std::vector<std::string>& args,
                   const std::vector<std::string>& env) const {
    auto process = start(args, env);
    // Waits up to 60 seconds, and the server is killed when process goes out of scope if it hung.
    return process->wait(std::chrono::seconds(60)).value_or(-1);
}

std::string ServerDir::log() const {
    return knt_test::read_file(log_path());
}

std::vector<std::string> ServerDir::record() const {
    return lines_of(knt_test::read_file(record_));
}

std::size_t ServerDir::record_count(const std::string& line) const {
    auto lines = record();
    // Counts whole lines equal to line, so a line that only contains it does not count.
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

bool ServerDir::wait_for_record(const std::string& line, std::size_t count) const {
    return knt_test::wait_until([&] { return record_count(line) >= count; });
}

bool ServerDir::wait_for_log(const std::string& line) const {
    return knt_test::wait_until([&] {
        auto lines = log_lines();
        // As with the record, the log must hold the whole line exactly; the wait ends after
        // wait_until's default 20 seconds.
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    });
}

bool ServerDir::wait_for_server() const {
    // The server counts as up once a window of class "Kinetra Driver Class" exists anywhere.
    return knt_test::wait_until(
        [] { return plat::find_window("Kinetra Driver Class") != plat::kNoWindow; });
}

std::optional<int> ServerDir::command(int protocol, const std::string& text) const {
    plat::Window transport = plat::kNoWindow;
    // The transport window is found by its class and its title, such as "test transport 10";
    // polling covers a server that is still starting.
    knt_test::wait_until([&] {
        transport = plat::find_window("Kinetra Test Transport",
                                      "test transport " + std::to_string(protocol));
        return transport != plat::kNoWindow;
    });
    auto bytes = std::as_bytes(std::span(text.data(), text.size()));
    auto answer = plat::send_copy_data(transport, plat::kNoWindow, 0, bytes, 20000);
    // nullopt when send_copy_data gives no answer; otherwise the transport's answer, which the
    // callers compare with UD_OK.
    if (!answer) return std::nullopt;
    return *answer;
}

OwnWindow::OwnWindow() {
    plat::register_window_class("Kinetra Test Own Window", plat::default_window_proc);
    window_ = plat::create_window("Kinetra Test Own Window", "own window");
}

OwnWindow::~OwnWindow() {
    if (window_ != plat::kNoWindow) plat::destroy_window(window_);
}

TestApp::TestApp(std::string name, const std::string& program) : name_(std::move(name)) {
    process_ = std::make_unique<knt_test::Process>(program, std::vector<std::string>{});
    // The helper prints one line once it is set up, and waiting for its newline makes sure all
    // three fields are there.
    knt_test::wait_until([&] { return process_->stdout_text().find('\n') != std::string::npos; });
    // A word, then the platform window id, then the X window id; after a timeout the fields keep
    // their defaults and ok() is false.
    std::istringstream(process_->stdout_text()) >> ready_ >> window_ >> x_window_;
}

void TestApp::close_window() const {
    // Closing only posts the message, so this returns before the application reacts.
    plat::post_message(window_, plat::msg::close, 0, 0);
}

void TestApp::kill() const {
    process_->kill(9);
    process_->wait();
}

void DisplayServerTest::SetUp() {
    ASSERT_TRUE(xvfb.ok());
    // Xvfb's constructor has already pointed DISPLAY at the private server, so a null name
    // connects there.
    display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
}

void DisplayServerTest::TearDown() {
    if (process) {
        // The server must accept shutdown through protocol 10 and exit with 0; the display is
        // closed only after that.
        EXPECT_EQ(server.command(10, "shutdown"), UD_OK);
        EXPECT_EQ(process->wait(), 0);
    }
    if (display) XCloseDisplay(display);
}

void DisplayServerTest::activate(unsigned long x_window) {
    knt_test::announce_active_window(display, x_window);
}

void ServingTest::connect_application() {
    const std::string window = std::to_string(app.id());
    // The application must be opened before it can be grabbed, and each ASSERT stops the test at
    // the first refusal.
    ASSERT_EQ(server.command(10, "open " + window + " 1 probe"), UD_OK);
    ASSERT_EQ(server.command(10, "grab " + window + " 1"), UD_OK);
}

std::vector<std::string> ServingTest::received_lines() const {
    const std::string prefix = "trans10.so send probe ";
    const auto lines = server.record();
    std::vector<std::string> out;
    // Only record lines from index mark on are read; for example "trans10.so send probe move 1"
    // yields "move 1".
    for (std::size_t i = mark; i < lines.size(); ++i)
        if (lines[i].starts_with(prefix)) out.push_back(lines[i].substr(prefix.size()));
    return out;
}

void ServingTest::stop() {
    EXPECT_EQ(server.command(10, "shutdown"), UD_OK);
    // Shutdown is accepted through protocol 10, and the server must then exit with code 0.
    EXPECT_EQ(process->wait(), 0);
}

}  // namespace server_test
