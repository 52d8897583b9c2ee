// Standard-error lines about what peers send. A peer controls how often they come and part of
// what they say, so each kind of line is limited in rate and its control bytes are escaped.
#pragma once

#include <string_view>

#include "plat/line_limit.h"

namespace plat::detail {

// One kind of line: at most kBurst of them in a row, then one every 1 / kPerSecond seconds;
// the ones left out are counted and reported by the next line of the kind written.
class LogLimit {
  public:
    static constexpr double kBurst = 5;
    static constexpr double kPerSecond = 0.5;

    // Writes "kntplatform: <text>" and a line break, unless over the limit.
    void write(std::string_view text);

  private:
    LineLimit limit_{{kBurst, kPerSecond, 0}};
};

}  // namespace plat::detail
