// The thirteen services every layer receives at initialisation.
#include "knt/guarded.h"
#include "server.h"

namespace motiond {
namespace {

extern "C" {

// Each service catches what it calls: no exception may unwind into a layer.

UdAppHandle* ctl_open(const char* name, std::int32_t mode, UdConnectRequest* request,
                      std::int32_t protocol, std::int32_t* status) {
    return knt::guarded<UdAppHandle*>(
        nullptr, [&] { return open_application(name, mode, request, protocol, status); });
}

std::int32_t ctl_close(UdAppHandle* app, std::int32_t protocol) {
    return knt::guarded<std::int32_t>(UD_INTERNAL_ERROR,
                                      [&] { return close_application(app, protocol); });
}

std::int32_t ctl_beep(const char* pattern) {
    return knt::guarded<std::int32_t>(UD_INTERNAL_ERROR, [&]() -> std::int32_t {
        Server& s = server();
        if (!pattern) return UD_BAD_VALUE;
        return s.device.beep ? s.device.beep(pattern) : UD_ERROR;
    });
}

std::int32_t ctl_get_device_info(UdDeviceInfo* info) {
    return knt::guarded<std::int32_t>(UD_INTERNAL_ERROR, [&]() -> std::int32_t {
        Server& s = server();
        if (!info) return UD_BAD_VALUE;
        if (s.device.getCurrentDeviceInfo) s.device.getCurrentDeviceInfo(&s.deviceInfo);
        *info = s.deviceInfo;
        return UD_OK;
    });
}

std::int32_t ctl_grab_device(UdAppHandle* app, std::int32_t mode, std::uint32_t) {
    return knt::guarded<std::int32_t>(UD_INTERNAL_ERROR, [&] { return grab_device(app, mode); });
}

std::int32_t ctl_out_of_band(void* data) {
    return knt::guarded<std::int32_t>(UD_INTERNAL_ERROR, [&]() -> std::int32_t {
        Server& s = server();
        if (!data) return UD_BAD_VALUE;
        if (s.ui.outOfBand && s.ui.outOfBand(data) == UD_SKIP_EVENT) return UD_OK;
        return s.device.outOfBand ? s.device.outOfBand(data) : UD_OK;
    });
}

std::int32_t ctl_release_device(UdAppHandle* app, std::uint32_t) {
    return knt::guarded<std::int32_t>(UD_INTERNAL_ERROR, [&] { return release_device(app); });
}

std::int32_t ctl_rezero() {
    return knt::guarded<std::int32_t>(UD_INTERNAL_ERROR, [&]() -> std::int32_t {
        Server& s = server();
        return s.device.rezero ? s.device.rezero() : UD_ERROR;
    });
}

void ctl_log(const char* text) {
    knt::guarded([&] {
        if (text) server().log.write(text);
    });
}

std::int32_t ctl_set_ui_mode(UdAppHandle* app, std::int32_t mode) {
    return knt::guarded<std::int32_t>(UD_INTERNAL_ERROR, [&] { return set_ui_mode(app, mode); });
}

std::int32_t ctl_send_event(KntEvent* event) {
    return knt::guarded<std::int32_t>(UD_INTERNAL_ERROR, [&] { return dispatch_event(event); });
}

void ctl_shutdown() {
    knt::guarded([] { server().quit = true; });
}

void ctl_set_flags(std::int32_t* eventsPerSecond) {
    knt::guarded([&] {
        if (eventsPerSecond) server().eventsPerSecond = *eventsPerSecond;
    });
}

}  // extern "C"
}  // namespace

UdCtlTable make_service_table() {
    return UdCtlTable{ctl_open,        ctl_close,       ctl_beep,           ctl_get_device_info,
                      ctl_grab_device, ctl_out_of_band, ctl_release_device, ctl_rezero,
                      ctl_log,         ctl_set_ui_mode, ctl_send_event,     ctl_shutdown,
                      ctl_set_flags};
}

}  // namespace motiond
