// Limits on log lines whose rate and content others control (a device, a peer process): every
// log of the suite that writes such lines limits them with this, and escapes them with it.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace plat {

// Lines of one kind (the same first `kind_length` bytes; 0 makes every line one kind) pass in
// bursts of up to `burst` and then at `per_second`; the ones held back are counted, and the
// next line of the kind that passes learns how many. Safe to use from several threads.
class LineLimit {
  public:
    using Clock = std::chrono::steady_clock;
    struct Rate {
        double burst;
        double per_second;
        std::size_t kind_length;
    };

    explicit LineLimit(Rate rate) : rate_(rate) {}

    // Whether `line` may be written at `now`; when it may, `left_out` gets how many lines of its
    // kind were held back since the last one that passed.
    bool admit(std::string_view line, Clock::time_point now, unsigned long* left_out);
    bool admit(std::string_view line, unsigned long* left_out) {
        return admit(line, Clock::now(), left_out);
    }

    // Forgets every kind: all start with a full burst.
    void reset();

    static constexpr std::size_t kMaxKinds = 256;  // kinds remembered; more start afresh

  private:
    struct Kind {
        double tokens;
        Clock::time_point last;
        unsigned long left_out = 0;
    };

    const Rate rate_;
    std::mutex mutex_;
    std::unordered_map<std::string, Kind> kinds_;
};

enum class LineBreaks { escape, keep };

// `text` with control bytes (below 0x20, and 0x7F) written as \xHH, so that what others send
// can neither forge lines nor drive a terminal; line feeds and tabs stay with LineBreaks::keep.
std::string escape_control(std::string_view text, LineBreaks breaks);

}  // namespace plat
