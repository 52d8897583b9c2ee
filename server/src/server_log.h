// The server's plain-text log, "kinetra.log" in the server's directory. Each line is written
// by opening, appending and closing the file, so the log survives a crash and can be read
// while the server runs. Nothing is created unless "-log" or DEBUG_KINETRA asks for it.
#pragma once

#include <string>
#include <string_view>

namespace motiond {

class ServerLog {
public:
    // `requested`: "-log" was given. DEBUG_KINETRA in the environment also turns logging on.
    void configure(std::string directory, bool requested);

    // Writes the text exactly as given (never as a format). A file that cannot be created
    // turns logging off for the rest of the run.
    void write(std::string_view text);

    // printf-style convenience that formats into a line of at most 511 characters, like the
    // server's fixed 512-byte buffers.
    void writef(const char* format, ...) __attribute__((format(printf, 2, 3)));

    bool enabled() const { return state_ == State::opened; }
    const std::string& path() const { return path_; }

private:
    enum class State { undecided, disabled, opened };
    State state_ = State::undecided;
    bool requested_ = false;
    std::string path_;
};

}  // namespace motiond
