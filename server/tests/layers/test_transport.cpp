// A transport layer that connects applications on a test's behalf and records what it is
// asked to deliver. Its protocol, group, event mask and name come from its settings; "fail=init"
// makes its init fail and "handle=1" gives it a wait handle that is signalled once.
//
// A test drives it through its hidden window (class "Kinetra Test Transport", title
// "test transport <protocol>") with copy-data text commands; the answer is the status:
//   open WINDOW RAWMOTION NAME [MODE]   close WINDOW    grab WINDOW MODE    release WINDOW
//   mode WINDOW MODE    send TYPE TX TY TZ RX RY RZ PERIOD    setflags EPS    shutdown
// With "stamp=<FIFO>" it writes the monotonic clock (int64 nanoseconds) to the FIFO at every
// event it is given, for the benchmarks. Built without UdTransCloseHdl when TEST_OMIT_CLOSE is
// defined.
#include <time.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>
#include <string>

#include "knt/layers.h"
#include "plat/event.h"
#include "plat/handle.h"
#include "plat/message.h"
#include "plat/window.h"
#include "test_layer.h"

namespace {

const UdCtlTable* g_services = nullptr;
std::int32_t g_protocol = 0;
plat::Window g_window = plat::kNoWindow;
plat::Handle g_handle = plat::kNoHandle;
std::map<plat::Window, UdAppHandle*> g_apps;
int g_stamp_fd = -1;

std::string describe(const UdAppHandle* app) {
    return app && app->name ? app->name : "(null)";
}

std::int32_t run_command(const std::string& text) {
    std::istringstream in(text);
    std::string verb;
    in >> verb;
    if (verb == "open") {
        UdConnectRequest request{};
        std::string name;
        std::int32_t mode = 1;
        in >> request.window >> request.rawMotion >> name >> mode;
        std::int32_t status = -1;
        UdAppHandle* app = g_services->UdCtlOpen(name.c_str(), mode, &request, g_protocol, &status);
        if (app) g_apps[request.window] = app;
        return status;
    }
    if (verb == "send") {
        KntEvent event{};
        in >> event.type >> event.tx >> event.ty >> event.tz >> event.rx >> event.ry >> event.rz >>
            event.period;
        return g_services->UdCtlSendEvent(&event);
    }
    if (verb == "setflags") {
        std::int32_t eps = 0;
        in >> eps;
        g_services->UdCtlSetFlags(&eps);
        return UD_OK;
    }
    if (verb == "shutdown") {
        g_services->UdCtlShutdown();
        return UD_OK;
    }
    plat::Window window = plat::kNoWindow;
    in >> window;
    auto it = g_apps.find(window);
    UdAppHandle* app = it == g_apps.end() ? nullptr : it->second;
    std::int32_t value = 0;
    in >> value;
    if (verb == "close") {
        std::int32_t status = g_services->UdCtlClose(app, g_protocol);
        if (it != g_apps.end()) g_apps.erase(it);
        return status;
    }
    if (verb == "grab") return g_services->UdCtlGrabDevice(app, value, 0);
    if (verb == "release") return g_services->UdCtlReleaseDevice(app, 0);
    if (verb == "mode") return g_services->UdCtlSetUIMode(app, value);
    return UD_BAD_VALUE;
}

std::int32_t window_proc(const plat::Message& message) {
    if (message.message == plat::msg::copy_data && message.copy_data) {
        auto bytes = message.copy_data->bytes;
        return run_command(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    return plat::default_window_proc(message);
}

}  // namespace

KNT_EXPORT UdTransInfo* UdTransGetInfo(UdTransInfo* info) {
    info->protocol = static_cast<std::int32_t>(test_layer::number("protocol", 10));
    info->group = static_cast<std::int32_t>(test_layer::number("group", 0));
    info->eventMask = static_cast<std::uint32_t>(test_layer::number("mask", 118));
    std::string name = test_layer::setting("name", "Test transport");
    name.copy(info->name, KNT_TRANSPORT_NAME_SIZE - 1);
    info->name[std::min(name.size(), KNT_TRANSPORT_NAME_SIZE - 1)] = '\0';
    return info;
}

KNT_EXPORT KntHandle UdTransInit(const UdCtlTable* services, const UdDriverVersion*,
                                 const char* const*, std::uint32_t*, std::int32_t* failed) {
    g_protocol = static_cast<std::int32_t>(test_layer::number("protocol", 10));
    test_layer::record("UdTransInit " + std::to_string(g_protocol));
    if (test_layer::setting("fail") == "init") {
        *failed = 1;
        return 0;
    }
    g_services = services;
    // Several copies of this layer share the class: each window carries its own procedure, so
    // that none reaches the code of a copy already unloaded.
    plat::register_window_class("Kinetra Test Transport", plat::default_window_proc);
    g_window = plat::create_window("Kinetra Test Transport",
                                   "test transport " + std::to_string(g_protocol), window_proc);
    if (std::string stamp = test_layer::setting("stamp"); !stamp.empty())
        g_stamp_fd = ::open(stamp.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (test_layer::number("handle", 0) == 1) g_handle = plat::create_event(true, true);
    *failed = 0;
    return g_handle;
}

KNT_EXPORT void UdTransTerm() {
    test_layer::record("UdTransTerm " + std::to_string(g_protocol));
    if (g_window != plat::kNoWindow) plat::destroy_window(g_window);
    if (g_handle != plat::kNoHandle) plat::close_handle(g_handle);
}

KNT_EXPORT std::int32_t UdTransServiceRequest() {
    test_layer::record("UdTransServiceRequest");
    plat::reset_event(g_handle);
    return UD_OK;
}

KNT_EXPORT std::int32_t UdTransSendEvent(UdAppHandle* app, KntEvent* e) {
    if (g_stamp_fd >= 0) {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        const std::int64_t ns = std::int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
        [[maybe_unused]] auto written = ::write(g_stamp_fd, &ns, sizeof ns);
        return UD_OK;
    }
    std::ostringstream line;
    line << "send " << describe(app) << " type " << e->type;
    if (e->type >= MX_BUTTON_EVENT && e->type <= MX_ZERO_EVENT)
        line << " buttons " << e->buttonLast << " " << e->buttonCurrent << " " << e->buttonPressed
             << " " << e->buttonReleased << " axes " << e->tx << " " << e->ty << " " << e->tz << " "
             << e->rx << " " << e->ry << " " << e->rz << " period " << e->period;
    else if (e->type == MX_ORIENTATION_EVENT)
        line << " orientation " << knt_event_orientation(*e);
    else if (e->type == MX_EXCEPTION_EVENT)
        line << " data "
             << std::string(
                    reinterpret_cast<const char*>(knt_event_data(*e).data()),
                    ::strnlen(reinterpret_cast<const char*>(knt_event_data(*e).data()), 64));
    test_layer::record(line.str());
    return UD_OK;
}

KNT_EXPORT std::int32_t UdTransIsValidHdl(UdAppHandle*) {
    return UD_OK;
}

#ifndef TEST_OMIT_CLOSE
KNT_EXPORT void UdTransCloseHdl(UdAppHandle* app) {
    test_layer::record("UdTransCloseHdl " + describe(app));
    for (auto it = g_apps.begin(); it != g_apps.end(); ++it) {
        if (it->second == app) {
            g_apps.erase(it);
            break;
        }
    }
}
#endif
