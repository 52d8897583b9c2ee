/*
 * Spaces out the searches for a lost device: lost and port_missing restart at kFirstDelay, each
 * failed open doubles the spacing, and wait_ms bounds the loop's wait by the next search.
 */
#include "device_reconnect.h"

#include <algorithm>

namespace motiond {

void DeviceReconnect::lost(Clock::time_point now) {
    lost_ = true;
    delay_ = kFirstDelay;
    next_ = now + delay_;
}

void DeviceReconnect::port_missing(Clock::time_point now) {
    delay_ = kFirstDelay;
    next_ = now + delay_;
}

void DeviceReconnect::open_failed(Clock::time_point now) {
    // Successive failures give 2000, 4000, 8000, 16000, then 30000 ms each time.
    delay_ = std::min(delay_ * 2, kLastDelay);
    next_ = now + delay_;
}

int DeviceReconnect::wait_ms(int timeout, Clock::time_point now) const {
    if (!lost_) return timeout;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(next_ - now).count();
    return static_cast<int>(
        std::clamp<long long>(left, 0, timeout < 0 ? kLastDelay.count() : timeout));
}

}  // namespace motiond
