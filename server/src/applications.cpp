// Opening and closing applications for the transports, the grab and UI-mode services, and
// delivery of an event to the application arbitration chose, through the right transport.
#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>

#include "knt/names.h"
#include "plat/desktop.h"
#include "plat/handle.h"
#include "plat/message.h"
#include "plat/window.h"
#include "server.h"

namespace motiond {
namespace {

// Types outside 0..31 are rejected before the shift, so the 32-bit mask is never shifted out of
// range.
bool accepts(const TransportLayer& transport, std::int32_t type) {
    return type >= 0 && type < 32 && (transport.info.eventMask & (1u << type));
}

// The multiplication is done in 64 bits and then clamped: 7 gives 224, while 100000000 gives
// 3200000000, which is clamped to 2147483647.
std::int32_t scale(std::int32_t axis) {
    std::int64_t scaled = static_cast<std::int64_t>(axis) * 32;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(scaled, INT32_MIN, INT32_MAX));
}

}  // namespace

// Returns the first transport with this protocol; index is written only when one is found.
TransportLayer* Server::transport_with_protocol(std::int32_t protocol, std::size_t* index) {
    for (std::size_t i = 0; i < transportCount_; ++i) {
        if (transports_[i].info.protocol == protocol) {
            *index = i;
            return &transports_[i];
        }
    }
    return nullptr;
}

void Server::log_transport_list(const Application& app) {
    std::string line = "UdCtl: App transport list: ";
    if (app.transports.empty()) line += "Empty";
    for (const TransportNode& node : app.transports) line += std::to_string(node.protocol) + " ";
    log_.write(line + "\n");
}

// Transports are tried highest protocol first. Only the first one whose event mask accepts the
// type is used; if its send fails, liveness is marked stale so the next arbitration checks the
// windows.
std::int32_t Server::send_to(Application& app, KntEvent* event) {
    if (app.transports.empty()) {
        log_.write("UdCtl: No transport list in applciation handle (should not happen).\n");
        return UD_INTERNAL_ERROR;
    }
    for (const TransportNode& node : app.transports) {
        TransportLayer& transport = transports_[node.transport];
        if (!accepts(transport, event->type)) continue;
        const std::int32_t result = transport.sendEvent(&app.handle, event);
        if (result != UD_OK) arbiter_.delivery_failed();
        return result;
    }
    log_.writef("UdCtl: Event discarded, no transport protocol to handle %d (%s) event.\n",
                event->type, knt_event_type_name(event->type));
    return UD_UNSUPPORTED;
}

UdAppHandle* Server::open_application(const char* name, std::int32_t mode,
                                      UdConnectRequest* request, std::int32_t protocol,
                                      std::int32_t* status) {
    log_.writef("UdCtl: Protocol %d request to open connection.\n", protocol);
    // With no status pointer there is no way to report the error, so only the log records it.
    if (!status) {
        log_.write("UdCtl: Open request denied due to bad parameters.\n");
        return nullptr;
    }
    if (!name || !request || !plat::is_window(request->window)) {
        log_.write("UdCtl: Open request denied due to bad parameters.\n");
        *status = UD_BAD_VALUE;
        return nullptr;
    }
    if (mode != 1) {
        log_.writef("UdCtl: Open denied, unsupported mode: %d\n", mode);
        *status = UD_UNSUPPORTED;
        return nullptr;
    }
    std::size_t transportIndex = 0;
    TransportLayer* transport = transport_with_protocol(protocol, &transportIndex);
    if (!transport) {
        log_.writef("UdCtl: Open denied, unknown transport protocol: %d\n", protocol);
        *status = UD_BAD_PROTOCOL;
        return nullptr;
    }

    // The process id and executable name are derived from the window, replacing whatever the
    // caller passed. The name is emptied when the lookup fails and is terminated in either case.
    request->processId = plat::window_process(request->window);
    if (find_exe_name(request->processId, request->exeName) != 0) request->exeName[0] = '\0';
    request->exeName[KNT_EXE_NAME_SIZE - 1] = '\0';

    UdAppHandle* created = nullptr;
    try {
        // A later open from a process that already has a record reuses that record and adds this
        // protocol. It does not arbitrate and does not beep.
        if (Application* existing = apps_.of_process(request->processId)) {
            existing->add_transport(protocol, transportIndex);
            log_transport_list(*existing);
            *status = UD_OK;
            return &existing->handle;
        }

        auto app = std::make_unique<Application>();
        app->handle.uiMode = -1;
        app->handle.request = *request;
        app->name = name;
        app->add_transport(protocol, transportIndex);
        // A new application also gets every other transport in the same group that does not accept
        // motion events.
        for (std::size_t i = 0; i < transportCount_; ++i) {
            const TransportLayer& other = transports_[i];
            if (i != transportIndex && other.info.group == transport->info.group &&
                !accepts(other, MX_MOTION_EVENT))
                app->add_transport(other.info.protocol, i);
        }
        // These pointers lead into the record itself. They stay valid after the move into the
        // table, because the unique_ptr keeps the record at the same address.
        app->handle.name = app->name.data();
        app->handle.transports = &app->transports;
        log_transport_list(*app);
        created = &apps_.add(std::move(app)).handle;
    } catch (const std::bad_alloc&) {
        log_.write("UdCtl: Open denied, not enough memory.\n");
        *status = UD_OUT_OF_MEMORY;
        return nullptr;
    }

    // The end of the application's process is then told by its connection's hang-up.
    if (!plat::watch_window_owner(request->window))
        log_.writef(
            "UdCtl: Cannot watch the window of application %s (error %d); its end is "
            "noticed when an event fails to reach it.\n",
            name, plat::last_error());
    // Arbitration may close applications whose window went away, including this one, so the record
    // is looked up again through its handle.
    arbiter_.choose();
    Application* app = apps_.find(created);
    if (!app) {  // its window went away meanwhile, and arbitration closed it
        *status = UD_BAD_VALUE;
        return nullptr;
    }
    // The UI layer is given the new application's uiMode, which starts at -1.
    if (uiLoaded_) ui_.setMode(app->handle.uiMode);
    log_.writef("UdCtl: Open accepted on protocol %d for application: %s(%s)\n", protocol,
                app->name.c_str(), app->handle.request.exeName);
    if (device_.beep) device_.beep("CcCcC");
    *status = UD_OK;
    return created;
}

std::int32_t Server::close_application(UdAppHandle* handle, std::int32_t protocol) {
    Application* app = apps_.find(handle);
    if (!app) {
        log_.write("UdCtl: Application close denied due to bad parameters.\n");
        return UD_BAD_HANDLE;
    }
    log_.writef("UdCtl: Closed application %s on protocol %d.\n", app->name.c_str(), protocol);
    if (uiLoaded_) ui_.closeAppHdl(handle);
    // Take it out of the table first: a transport told below cannot reach it any more.
    std::unique_ptr<Application> closing = apps_.remove(app);
    if (!closing) return UD_BAD_HANDLE;  // closed meanwhile by a layer
    // After the removal above, app is used only for pointer comparison.
    arbiter_.forget(app);
    for (const TransportNode& node : closing->transports) {
        // The transport whose protocol asked for the close is skipped, and each other transport of
        // the application gets closeHdl.
        if (node.protocol == protocol) continue;
        transports_[node.transport].closeHdl(&closing->handle);
        log_.writef("UdCtl: Closed application %s on protocol %d.\n", closing->name.c_str(),
                    node.protocol);
    }
    // The record is destroyed only after every transport has been told, so the handle passed to
    // closeHdl stays valid throughout.
    closing.reset();
    if (device_.beep) device_.beep("CcC");
    return UD_OK;
}

std::int32_t Server::grab_device(UdAppHandle* handle, std::int32_t mode) {
    return arbiter_.grab(handle, mode);
}

std::int32_t Server::release_device(UdAppHandle* handle) {
    return arbiter_.release(handle);
}

std::int32_t Server::set_ui_mode(UdAppHandle* handle, std::int32_t mode) {
    Application* app = apps_.find(handle);
    if (!app) return UD_BAD_HANDLE;
    app->handle.uiMode = mode;
    if (uiLoaded_) ui_.setMode(mode);
    return UD_OK;
}

std::int32_t Server::dispatch_event(KntEvent* event) {
    if (!event) {
        log_.write("UdCtl: Send denied, no event given.\n");
        return UD_BAD_VALUE;
    }
    Application* receiver = arbiter_.receiver_of(event->type);
    // An event with no receiver is dropped and still reported as UD_OK.
    if (!receiver) return UD_OK;
    // Unless the application asked for raw motion, the axes are scaled in place, which changes the
    // caller's event.
    if (event->type == MX_MOTION_EVENT && receiver->handle.request.rawMotion == 0) {
        for (std::int32_t* axis :
             {&event->tx, &event->ty, &event->tz, &event->rx, &event->ry, &event->rz})
            *axis = scale(*axis);
    }
    return send_to(*receiver, event);
}

void Server::close_all_applications() {
    while (Application* app = apps_.newest()) close_application(&app->handle, 0);
}

// What arbitration asks of the desktop and the UI layer.

std::optional<std::uint32_t> Server::foreground_process() {
    if (auto foreground = plat::foreground_window()) return foreground->pid;
    return std::nullopt;
}

bool Server::window_exists(plat::Window window) {
    return plat::is_window(window);
}

std::uint64_t Server::lost_window_count() {
    return plat::lost_window_count();
}

bool Server::ui_in_front() {
    // The UI layer counts as in front only when isForeground returns exactly 1.
    return uiLoaded_ && ui_.isForeground() == 1;
}

void Server::current_changed(UdAppHandle* handle) {
    if (uiLoaded_) ui_.setAppHdl(handle);
}

void Server::close_gone(UdAppHandle* handle) {
    close_application(handle, 0);
}

void Server::stop_motion(Application& app) {
    // zero_ is a reused member, so it is cleared in full first; no axes or buttons from an earlier
    // zero event carry over.
    std::memset(&zero_, 0, sizeof zero_);
    zero_.type = MX_ZERO_EVENT;
    zero_.period = 50;
    send_to(app, &zero_);
}

}  // namespace motiond
