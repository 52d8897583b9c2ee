// Opens a lost device again on a thread of its own. Identifying a device that does not answer
// takes the layer seconds, and the server's thread goes on serving applications meanwhile.
#pragma once

#include <cstdint>
#include <future>
#include <optional>

#include "knt/layers.h"
#include "plat/handle.h"

namespace motiond {

class DeviceReopen {
  public:
    struct Result {
        std::int32_t status;
        UdDeviceInfo info;
    };

    DeviceReopen();
    ~DeviceReopen();
    DeviceReopen(const DeviceReopen&) = delete;
    DeviceReopen& operator=(const DeviceReopen&) = delete;

    // Calls `open` with `request` on the reopening thread.
    void start(UdDevOpenFn open, const UdDeviceInfo& request);
    bool running() const { return result_.valid(); }
    // Signalled once the open has returned: the loop waits on it with its other handles.
    plat::Handle done() const { return done_; }
    // The open's result once it has returned, else nothing.
    std::optional<Result> take();
    // Waits for the open to return (a close of the layer cancels its identification first).
    void finish();

  private:
    plat::Handle done_;
    std::future<Result> result_;
};

}  // namespace motiond
