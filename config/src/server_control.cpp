/*
 * Finds the running server by its window class and asks how many applications it serves through a
 * registered message. Stops the server by running its program with "-shutdown -quiet" and
 * remembers that program, so that restart can start it again with "-quiet" and then forget it.
 */
#include "server_control.h"

#include <filesystem>

#include "plat/message.h"
#include "plat/process.h"
#include "plat/window.h"
#include "settings.h"

namespace config {
namespace {

constexpr const char* kServerClass = "Kinetra Driver Class";
constexpr const char* kServerFile = "motiond";
// "-shutdown" waits for the server for a few seconds per try; this bounds a server that hangs.
constexpr int kStopTimeoutMs = 60000;
// The server answers from its loop, which never waits long.
constexpr int kAnswerTimeoutMs = 5000;
constexpr const char* kApplicationCountMessage = "KinetraApplicationCount";

}  // namespace

int ServerControl::applications_served() const {
    const plat::Window server = plat::find_window(kServerClass);
    if (server == plat::kNoWindow) return 0;
    const plat::MessageId question = plat::register_message(kApplicationCountMessage);
    // A message that cannot be registered counts as no applications.
    if (question == 0) return 0;
    // No answer within the timeout also counts as 0.
    return plat::send_message(server, question, 0, 0, kAnswerTimeoutMs).value_or(0);
}

void ServerControl::stop_if_running() {
    const plat::Window server = plat::find_window(kServerClass);
    if (server == plat::kNoWindow) return;
    std::string program;
    if (const std::string home = home_directory(); !home.empty())
        program = home + "/" + kServerFile;
    std::error_code error;
    // When the home directory has no regular motiond file, the executable of the process owning
    // the window is used.
    if (program.empty() || !std::filesystem::is_regular_file(program, error))
        program = plat::process_executable_path(plat::window_process(server));
    if (program.empty()) return;
    plat::Handle process = plat::spawn_process(program, {"-shutdown", "-quiet"});
    if (process == plat::kNoHandle) return;
    // The wait's result is not checked, so program_ is set even when the stop ran past the
    // timeout.
    plat::wait_for_process(process, kStopTimeoutMs);
    plat::close_handle(process);
    program_ = program;
}

void ServerControl::restart() {
    if (program_.empty()) return;
    plat::Handle process = plat::spawn_process(program_, {"-quiet"});
    // The started server is not waited for; its handle is closed at once.
    if (process != plat::kNoHandle) plat::close_handle(process);
    program_.clear();
}

}  // namespace config
