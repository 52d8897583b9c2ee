#include "device_reopen.h"

#include <chrono>

#include "plat/event.h"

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
    if (!running() || result_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return std::nullopt;
    plat::reset_event(done_);
    return result_.get();
}

void DeviceReopen::finish() {
    if (running()) result_.wait();
}

}  // namespace motiond
