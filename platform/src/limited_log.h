// Standard-error lines about what peers send. A peer controls how often they come and part of
// what they say, so each kind of line is limited in rate and its control bytes are escaped.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

namespace plat::detail {

// One kind of line: at most kBurst of them are written per kPeriod; the ones left out are
// counted and reported by the next line of the kind written after the period.
class LogLimit {
  public:
    static constexpr int kBurst = 5;
    static constexpr std::chrono::seconds kPeriod{10};

    // Writes "kntplatform: <text>" and a line break, unless over the limit.
    void write(std::string_view text);

  private:
    std::mutex mutex_;
    std::chrono::steady_clock::time_point start_{};
    int written_ = 0;
    std::size_t left_out_ = 0;
};

// `text` with bytes below 0x20, 0x7F and backslashes written as \xHH.
std::string escape_control(std::string_view text);

}  // namespace plat::detail
