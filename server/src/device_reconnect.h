// When a lost device is looked for again. While its port is missing it is looked for every
// kFirstDelay; a port that is there but does not answer is asked less and less often (up to
// kLastDelay apart), since the layer's identification waits for the answer.
#pragma once

#include <chrono>

namespace motiond {

class DeviceReconnect {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kFirstDelay{1000};
    static constexpr std::chrono::milliseconds kLastDelay{30000};

    // The device was lost at `now`.
    void lost(Clock::time_point now);
    // It is back: no more looking.
    void found() { lost_ = false; }
    // Its port is not there at `now`.
    void port_missing(Clock::time_point now);
    // The port is there but the device did not open at `now`.
    void open_failed(Clock::time_point now);

    bool looking() const { return lost_; }
    bool due(Clock::time_point now) const { return lost_ && now >= next_; }
    // `timeout` (negative: none) shortened so that the device is looked for on time.
    int wait_ms(int timeout, Clock::time_point now) const;

  private:
    bool lost_ = false;
    Clock::time_point next_{};
    std::chrono::milliseconds delay_{};
};

}  // namespace motiond
