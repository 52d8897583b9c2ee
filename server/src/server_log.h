// The server's plain-text log, "kinetra.log" in the server's directory. Each line is written
// by opening, appending and closing the file, so the log survives a crash and can be read
// while the server runs. Nothing is created unless "-log" or DEBUG_KINETRA asks for it.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "plat/line_limit.h"

namespace motiond {

class ServerLog {
  public:
    using Clock = plat::LineLimit::Clock;

    // `requested`: "-log" was given. DEBUG_KINETRA in the environment also turns logging on.
    void configure(std::string directory, bool requested);

    // Writes the text as given (never as a format), with control bytes other than line feeds
    // and tabs written as \xHH so that device garbage cannot forge lines or drive a terminal.
    // Lines of one kind (the same first kKindLength bytes) that come faster than kRefillPerSecond
    // after a burst of kBurst are left out, and the next one that is written says how many.
    // When the server's folder cannot be written (an installed suite), the log goes to
    // $XDG_STATE_HOME/kinetra/kinetra.log (default ~/.local/state) and standard error says so
    // once; when that fails too, logging is off for the rest of the run.
    void write(std::string_view text);

    // printf-style convenience that formats into a line of at most 511 characters, like the
    // server's fixed 512-byte buffers.
    void writef(const char* format, ...) __attribute__((format(printf, 2, 3)));

    bool enabled() const { return state_ == State::opened; }
    const std::string& path() const { return path_; }

    // For tests: the time the rate limit sees.
    void set_clock(std::function<Clock::time_point()> now) { now_ = std::move(now); }

    static constexpr std::size_t kKindLength = 20;
    static constexpr double kBurst = 50;
    static constexpr double kRefillPerSecond = 5;

  private:
    enum class State { undecided, disabled, opened };

    bool open_first();
    void append(std::string_view text);

    State state_ = State::undecided;
    bool requested_ = false;
    std::string path_;
    plat::LineLimit limit_{{kBurst, kRefillPerSecond, kKindLength}};
    std::mutex mutex_;  // a device layer identifying a device on its own thread logs too
    std::function<Clock::time_point()> now_ = [] { return Clock::now(); };
};

}  // namespace motiond
