/*
 * Writes the server's log lazily. configure only records the path and resets the state and the
 * rate limit. The first write decides, through open_first, whether logging happens at all and
 * where, and later writes reuse that decision. Each admitted line is escaped, prefixed with a
 * count of the lines the limit dropped, and appended by reopening the file, all under the mutex.
 */
#include "server_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

namespace motiond {
namespace {

// $XDG_STATE_HOME/kinetra (an absolute XDG_STATE_HOME only), else ~/.local/state/kinetra.
std::string state_directory() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/') return std::string(state) + "/kinetra";
    const char* home = std::getenv("HOME");
    // Without an absolute XDG_STATE_HOME or HOME there is no fallback folder, and the empty result
    // says so.
    if (!home || home[0] != '/') return {};
    return std::string(home) + "/.local/state/kinetra";
}

}  // namespace

void ServerLog::configure(std::string directory, bool requested) {
    path_ = std::move(directory) + "/kinetra.log";
    requested_ = requested;
    state_ = State::undecided;
    limit_.reset();
}

bool ServerLog::open_first() {
    if (!requested_ && !std::getenv("DEBUG_KINETRA")) return false;
    // "wb" empties the previous run's log; the file is closed again because append reopens it for
    // each line.
    if (std::FILE* file = std::fopen(path_.c_str(), "wb")) {
        std::fclose(file);
        return true;
    }
    const std::string folder = state_directory();
    std::error_code error;
    if (folder.empty()) return false;
    // Errors land in error; a folder that could not be made shows up as the failed fopen below.
    std::filesystem::create_directories(folder, error);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
    const std::string fallback = folder + "/kinetra.log";
    std::FILE* file = std::fopen(fallback.c_str(), "wb");
    if (!file) return false;
    std::fclose(file);
    std::fprintf(stderr, "motiond: %s cannot be written; the log is %s\n", path_.c_str(),
                 fallback.c_str());
    path_ = fallback;
    return true;
}

void ServerLog::append(std::string_view text) {
    std::FILE* file = std::fopen(path_.c_str(), "ab");
    if (!file) return;  // a later failure costs only that line
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

void ServerLog::write(std::string_view text) {
    std::lock_guard lock(mutex_);
    if (state_ == State::disabled) return;
    if (state_ == State::undecided) {
        if (!open_first()) {
            state_ = State::disabled;
            return;
        }
        state_ = State::opened;
    }
    unsigned long left_out = 0;
    if (!limit_.admit(text, now_(), &left_out)) return;
    std::string line;
    if (left_out > 0)
        line = "UdCtl: " + std::to_string(left_out) + " similar lines left out (too many).\n";
    line += plat::escape_control(text, plat::LineBreaks::keep);
    append(line);
}

void ServerLog::writef(const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    // vsnprintf cuts longer output at 511 characters plus the terminator.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    write(line);
}

}  // namespace motiond
