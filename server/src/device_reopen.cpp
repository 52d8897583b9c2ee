/*
 * Runs one device open on an async thread that sets done_ when it returns; the loop waits on
 * done(), take collects the result without blocking, and finish blocks until it ends.
 */
#include "device_reopen.h"

#include "plat/event.h"
#include "plat/wait.h"

namespace motiond {

DeviceReopen::DeviceReopen() : done_(plat::create_event(true, false)) {}

DeviceReopen::~DeviceReopen() {
    finish();
    plat::close_handle(done_);
}

void DeviceReopen::start(UdDevOpenFn open, const UdDeviceInfo& request) {
    plat::reset_event(done_);
    result_ = std::async(std::launch::async, [open, request, done = done_] {
        Result result{UD_NOT_OPEN, request};
        result.status = open(&result.info);
        plat::set_event(done);
        return result;
    });
}

std::optional<DeviceReopen::Result> DeviceReopen::take() {
    // Once the event is set the thread only has to return.
    if (!running() || !plat::wait_for_handle(done_, 0)) return std::nullopt;
    // Reset first so the loop stops waking on it; get then leaves result_ invalid, so running()
    // turns false.
    plat::reset_event(done_);
    return result_.get();
}

void DeviceReopen::finish() {
    if (running()) result_.wait();
}

}  // namespace motiond
