#include "server_control.h"

#include <filesystem>

#include "plat/process.h"
#include "plat/window.h"
#include "settings.h"

namespace config {
namespace {

constexpr const char* kServerClass = "Kinetra Driver Class";
constexpr const char* kServerFile = "motiond";
// "-shutdown" waits for the server for a few seconds per try; this bounds a server that hangs.
constexpr int kStopTimeoutMs = 60000;

}  // namespace

void ServerControl::stop_if_running() {
    const std::string home = home_directory();
    if (home.empty()) return;
    std::string program = home + "/" + kServerFile;
    std::error_code error;
    if (!std::filesystem::is_regular_file(program, error)) return;
    if (plat::find_window(kServerClass) == plat::kNoWindow) return;
    plat::Handle process = plat::spawn_process(program, {"-shutdown", "-quiet"});
    if (process == plat::kNoHandle) return;
    plat::wait_for_process(process, kStopTimeoutMs);
    plat::close_handle(process);
    program_ = program;
}

void ServerControl::restart() {
    if (program_.empty()) return;
    plat::Handle process = plat::spawn_process(program_, {"-quiet"});
    if (process != plat::kNoHandle) plat::close_handle(process);
    program_.clear();
}

}  // namespace config
