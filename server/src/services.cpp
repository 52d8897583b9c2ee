// The thirteen services every layer receives at initialisation. The table holds plain C
// function pointers, so these trampolines are the one place that reaches the server through a
// pointer of its own: the instance whose table was made last.
#include "knt/guarded.h"
#include "server.h"

namespace motiond {
namespace {

// Set by make_service_table and dereferenced by every trampoline without a check, so the table
// must be made before any layer can call a service.
Server* serving = nullptr;

extern "C" {

// Each service catches what it calls: no exception may unwind into a layer.

UdAppHandle* ctl_open(const char* name, std::int32_t mode, UdConnectRequest* request,
                      std::int32_t protocol, std::int32_t* status) {
    return knt::guarded<UdAppHandle*>(
        nullptr, [&] { return serving->open_application(name, mode, request, protocol, status); });
}

std::int32_t ctl_close(UdAppHandle* app, std::int32_t protocol) {
    return knt::guarded<std::int32_t>(UD_INTERNAL_ERROR,
                                      [&] { return serving->close_application(app, protocol); });
}

std::int32_t ctl_beep(const char* pattern) {
    return knt::guarded<std::int32_t>(UD_INTERNAL_ERROR, [&] { return serving->beep(pattern); });
}

std::int32_t ctl_get_device_info(UdDeviceInfo* info) {
    return knt::guarded<std::int32_t>(UD_INTERNAL_ERROR,
                                      [&] { return serving->device_info(info); });
}

// The third argument is ignored; only the application and the mode reach the server.
std::int32_t ctl_grab_device(UdAppHandle* app, std::int32_t mode, std::uint32_t) {
    return knt::guarded<std::int32_t>(UD_INTERNAL_ERROR,
                                      [&] { return serving->grab_device(app, mode); });
}

std::int32_t ctl_out_of_band(void* data) {
    return knt::guarded<std::int32_t>(UD_INTERNAL_ERROR,
                                      [&] { return serving->out_of_band(data); });
}

std::int32_t ctl_release_device(UdAppHandle* app, std::uint32_t) {
    return knt::guarded<std::int32_t>(UD_INTERNAL_ERROR,
                                      [&] { return serving->release_device(app); });
}

std::int32_t ctl_rezero() {
    return knt::guarded<std::int32_t>(UD_INTERNAL_ERROR, [] { return serving->rezero(); });
}

void ctl_log(const char* text) {
    knt::guarded([&] { serving->log_text(text); });
}

std::int32_t ctl_set_ui_mode(UdAppHandle* app, std::int32_t mode) {
    return knt::guarded<std::int32_t>(UD_INTERNAL_ERROR,
                                      [&] { return serving->set_ui_mode(app, mode); });
}

std::int32_t ctl_send_event(KntEvent* event) {
    return knt::guarded<std::int32_t>(UD_INTERNAL_ERROR,
                                      [&] { return serving->dispatch_event(event); });
}

void ctl_shutdown() {
    knt::guarded([] { serving->request_quit(); });
}

// A null pointer leaves the setting unchanged; any value is stored as given, and
// RateLimiter::enabled later decides that only 1 to 999 turns limiting on.
void ctl_set_flags(std::int32_t* eventsPerSecond) {
    knt::guarded([&] {
        if (eventsPerSecond) serving->set_events_per_second(*eventsPerSecond);
    });
}

}  // extern "C"
}  // namespace

UdCtlTable make_service_table(Server& server) {
    // Making a second table moves every earlier table's services to this server too, since all of
    // them share this one pointer.
    serving = &server;
    // Aggregate initialisation: the order here has to match the field order of UdCtlTable, or
    // layers call the wrong service.
    return UdCtlTable{ctl_open,        ctl_close,       ctl_beep,           ctl_get_device_info,
                      ctl_grab_device, ctl_out_of_band, ctl_release_device, ctl_rezero,
                      ctl_log,         ctl_set_ui_mode, ctl_send_event,     ctl_shutdown,
                      ctl_set_flags};
}

// The services that are no more than a word to a layer.

std::int32_t Server::beep(const char* pattern) {
    if (!pattern) return UD_BAD_VALUE;
    return device_.beep ? device_.beep(pattern) : UD_ERROR;
}

std::int32_t Server::device_info(UdDeviceInfo* info) {
    if (!info) return UD_BAD_VALUE;
    // Refreshes the cached info when the device layer offers the call; otherwise the last stored
    // copy is returned.
    if (device_.getCurrentDeviceInfo) device_.getCurrentDeviceInfo(&deviceInfo_);
    *info = deviceInfo_;
    return UD_OK;
}

std::int32_t Server::out_of_band(void* data) {
    if (!data) return UD_BAD_VALUE;
    // The UI layer sees the data first; its UD_SKIP_EVENT means it took the data, so the device
    // layer is not asked. With neither handler the answer is UD_OK.
    if (ui_.outOfBand && ui_.outOfBand(data) == UD_SKIP_EVENT) return UD_OK;
    return device_.outOfBand ? device_.outOfBand(data) : UD_OK;
}

std::int32_t Server::rezero() {
    // Without a rezero function in the device layer, the service answers UD_ERROR.
    return device_.rezero ? device_.rezero() : UD_ERROR;
}

void Server::log_text(const char* text) {
    // A null text is dropped; other text goes through the log's escaping and rate limit.
    if (text) log_.write(text);
}

}  // namespace motiond
