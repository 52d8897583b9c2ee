#include "server_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace motiond {

void ServerLog::configure(std::string directory, bool requested) {
    path_ = std::move(directory) + "/kinetra.log";
    requested_ = requested;
    state_ = State::undecided;
}

void ServerLog::write(std::string_view text) {
    if (state_ == State::disabled) return;
    if (state_ == State::undecided) {
        if (!requested_ && !std::getenv("DEBUG_KINETRA")) {
            state_ = State::disabled;
            return;
        }
    }
    const bool first = state_ == State::undecided;
    std::FILE* file = std::fopen(path_.c_str(), first ? "wb" : "ab");
    if (!file) {
        if (first) state_ = State::disabled;  // a later failure costs only that line
        return;
    }
    state_ = State::opened;
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

void ServerLog::writef(const char* format, ...) {
    if (state_ == State::disabled) return;
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    write(line);
}

}  // namespace motiond
