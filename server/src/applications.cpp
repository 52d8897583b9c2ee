// Connected applications, the choice of the one that owns the device, and delivery of an
// event to it through the right transport.
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <list>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "knt/names.h"
#include "plat/desktop.h"
#include "plat/message.h"
#include "plat/window.h"
#include "server.h"

namespace motiond {
namespace {

struct TransportNode {
    std::int32_t protocol;
    std::size_t transport;  // index in the server's transport table
};

// The server's record of an application; layers see only `handle`.
struct Application {
    UdAppHandle handle{};
    std::string name;
    std::vector<TransportNode> transports;  // highest protocol first, each at most once
};

constexpr std::int32_t kExclusiveGrab = 1;
constexpr int kForegroundlessArbitrations = 5;
// How often the applications' windows are looked at when nothing suggested that one went away.
constexpr std::chrono::seconds kLivenessPeriod{1};

struct Applications {
    std::list<std::unique_ptr<Application>> list;  // newest first
    Application* current = nullptr;
    Application* grabHolder = nullptr;
    std::int32_t grabMode = 0;
    int withoutForeground = 0;
    bool moving = false;
    // When the windows are looked at again: a delivery failed, a window this thread posts to
    // was reported gone, or the period ran out.
    bool livenessStale = false;
    std::uint64_t lostWindowsSeen = 0;
    std::chrono::steady_clock::time_point nextLivenessCheck{};
    // The choice of the current wake-up's arbitration (its handle; nullptr for none).
    std::optional<const UdAppHandle*> wakeChoice;
};

Applications& apps() {
    static Applications instance;
    return instance;
}

// The record behind a handle from a layer; nullptr unless it is in the list. A stale pointer
// is never dereferenced.
Application* find(const UdAppHandle* handle) {
    if (!handle) return nullptr;
    for (auto& app : apps().list)
        if (&app->handle == handle) return app.get();
    return nullptr;
}

void relink() {
    UdAppHandle* next = nullptr;
    auto& list = apps().list;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        (*it)->handle.next = next;
        next = &(*it)->handle;
    }
}

TransportLayer* transport_with_protocol(std::int32_t protocol, std::size_t* index = nullptr) {
    Server& s = server();
    for (std::size_t i = 0; i < s.transportCount; ++i) {
        if (s.transports[i].info.protocol == protocol) {
            if (index) *index = i;
            return &s.transports[i];
        }
    }
    return nullptr;
}

void add_transport(Application& app, std::int32_t protocol, std::size_t transport) {
    auto at = app.transports.begin();
    while (at != app.transports.end() && at->protocol > protocol) ++at;
    if (at != app.transports.end() && at->protocol == protocol) return;
    app.transports.insert(at, TransportNode{protocol, transport});
}

void log_transport_list(const Application& app) {
    std::string line = "UdCtl: App transport list: ";
    if (app.transports.empty()) line += "Empty";
    for (const TransportNode& node : app.transports) line += std::to_string(node.protocol) + " ";
    server().log.write(line + "\n");
}

bool accepts(const TransportLayer& transport, std::int32_t type) {
    return type >= 0 && type < 32 && (transport.info.eventMask & (1u << type));
}

std::int32_t send_to(Application& app, KntEvent* event) {
    Server& s = server();
    if (app.transports.empty()) {
        s.log.write("UdCtl: No transport list in applciation handle (should not happen).\n");
        return UD_INTERNAL_ERROR;
    }
    for (const TransportNode& node : app.transports) {
        TransportLayer& transport = s.transports[node.transport];
        if (!accepts(transport, event->type)) continue;
        const std::int32_t result = transport.sendEvent(&app.handle, event);
        if (result != UD_OK) apps().livenessStale = true;  // its window may be gone
        return result;
    }
    s.log.writef("UdCtl: Event discarded, no transport protocol to handle %d (%s) event.\n",
                 event->type, knt_event_type_name(event->type));
    return UD_UNSUPPORTED;
}

std::int32_t scale(std::int32_t axis) {
    std::int64_t scaled = static_cast<std::int64_t>(axis) * 32;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(scaled, INT32_MIN, INT32_MAX));
}

void log_denied_open() {
    server().log.write("UdCtl: Open request denied due to bad parameters.\n");
}

}  // namespace

UdAppHandle* open_application(const char* name, std::int32_t mode, UdConnectRequest* request,
                              std::int32_t protocol, std::int32_t* status) {
    Server& s = server();
    Applications& a = apps();
    s.log.writef("UdCtl: Protocol %d request to open connection.\n", protocol);
    if (!status) {
        log_denied_open();
        return nullptr;
    }
    if (!name || !request || !plat::is_window(request->window)) {
        log_denied_open();
        *status = UD_BAD_VALUE;
        return nullptr;
    }
    if (mode != 1) {
        s.log.writef("UdCtl: Open denied, unsupported mode: %d\n", mode);
        *status = UD_UNSUPPORTED;
        return nullptr;
    }
    std::size_t transportIndex = 0;
    TransportLayer* transport = transport_with_protocol(protocol, &transportIndex);
    if (!transport) {
        s.log.writef("UdCtl: Open denied, unknown transport protocol: %d\n", protocol);
        *status = UD_BAD_PROTOCOL;
        return nullptr;
    }

    request->processId = plat::window_process(request->window);
    if (find_exe_name(request->processId, request->exeName) != 0) request->exeName[0] = '\0';
    request->exeName[KNT_EXE_NAME_SIZE - 1] = '\0';

    try {
        for (auto& existing : a.list) {
            if (existing->handle.request.processId != request->processId) continue;
            add_transport(*existing, protocol, transportIndex);
            log_transport_list(*existing);
            *status = UD_OK;
            return &existing->handle;
        }

        auto app = std::make_unique<Application>();
        app->handle.uiMode = -1;
        app->handle.request = *request;
        app->name = name;
        add_transport(*app, protocol, transportIndex);
        for (std::size_t i = 0; i < s.transportCount; ++i) {
            const TransportLayer& other = s.transports[i];
            if (i != transportIndex && other.info.group == transport->info.group &&
                !accepts(other, MX_MOTION_EVENT))
                add_transport(*app, other.info.protocol, i);
        }
        app->handle.name = app->name.data();
        app->handle.transports = &app->transports;
        log_transport_list(*app);
        a.list.push_front(std::move(app));
    } catch (const std::bad_alloc&) {
        s.log.write("UdCtl: Open denied, not enough memory.\n");
        *status = UD_OUT_OF_MEMORY;
        return nullptr;
    }
    UdAppHandle* created = &a.list.front()->handle;
    created->valid = 1;
    relink();

    arbitrate();
    Application* app = find(created);
    if (!app) {  // its window went away meanwhile, and arbitration closed it
        *status = UD_BAD_VALUE;
        return nullptr;
    }
    if (s.uiLoaded) s.ui.setMode(app->handle.uiMode);
    s.log.writef("UdCtl: Open accepted on protocol %d for application: %s(%s)\n", protocol,
                 app->name.c_str(), app->handle.request.exeName);
    if (s.device.beep) s.device.beep("CcCcC");
    *status = UD_OK;
    return created;
}

std::int32_t close_application(UdAppHandle* handle, std::int32_t protocol) {
    Server& s = server();
    Applications& a = apps();
    Application* app = find(handle);
    if (!app) {
        s.log.write("UdCtl: Application close denied due to bad parameters.\n");
        return UD_BAD_HANDLE;
    }
    s.log.writef("UdCtl: Closed application %s on protocol %d.\n", app->name.c_str(), protocol);
    if (s.uiLoaded) s.ui.closeAppHdl(handle);
    if (a.grabHolder == app) {
        a.grabHolder = nullptr;
        a.grabMode = 0;
    }
    // Take it out of the list first: a transport told below cannot reach it any more.
    auto it = std::find_if(a.list.begin(), a.list.end(),
                           [app](const auto& entry) { return entry.get() == app; });
    if (it == a.list.end()) return UD_BAD_HANDLE;  // closed meanwhile by a layer
    std::unique_ptr<Application> closing = std::move(*it);
    a.list.erase(it);
    relink();
    closing->handle.valid = 0;
    closing->handle.next = nullptr;
    if (a.current == app) a.current = nullptr;
    for (const TransportNode& node : closing->transports) {
        if (node.protocol == protocol) continue;
        s.transports[node.transport].closeHdl(&closing->handle);
        s.log.writef("UdCtl: Closed application %s on protocol %d.\n", closing->name.c_str(),
                     node.protocol);
    }
    closing.reset();
    if (s.device.beep) s.device.beep("CcC");
    return UD_OK;
}

namespace {

// Closes the applications whose window went away. The windows are looked at only when
// something suggests that one is gone (a failed delivery, a window of this thread's posts
// reported gone) or the period ran out: never for every event.
void close_gone_applications() {
    Applications& a = apps();
    const auto now = std::chrono::steady_clock::now();
    const std::uint64_t lost = plat::lost_window_count();
    if (!a.livenessStale && lost == a.lostWindowsSeen && now < a.nextLivenessCheck) return;
    a.livenessStale = false;
    a.lostWindowsSeen = lost;
    a.nextLivenessCheck = now + kLivenessPeriod;
    std::vector<UdAppHandle*> gone;
    for (auto& app : a.list)
        if (!plat::is_window(app->handle.request.window)) gone.push_back(&app->handle);
    for (UdAppHandle* handle : gone) {
        if (Application* app = find(handle); app && a.current == app) a.current = nullptr;
        close_application(handle, 0);
    }
}

// Chooses the current application; answers the application that is to receive events now,
// which is none while no application qualifies (the current one stays current meanwhile).
Application* choose_application() {
    Server& s = server();
    Applications& a = apps();
    if (a.list.empty()) {
        if (a.current && s.uiLoaded) s.ui.setAppHdl(nullptr);
        a.current = nullptr;
        return nullptr;
    }
    close_gone_applications();

    std::uint32_t foregroundPid = 0;
    if (auto foreground = plat::foreground_window()) {
        a.withoutForeground = 0;
        foregroundPid = foreground->pid;
    } else if (++a.withoutForeground <= kForegroundlessArbitrations) {
        return a.current;
    }

    Application* choice = nullptr;
    if (a.grabHolder && a.grabMode == kExclusiveGrab) {
        choice = a.grabHolder;
    } else if (s.uiLoaded && s.ui.isForeground() == 1) {
        choice = a.current;
    } else {
        for (auto& app : a.list) {
            if (foregroundPid != 0 && app->handle.request.processId == foregroundPid) {
                choice = app.get();
                break;
            }
        }
        if (!choice && a.grabHolder) choice = a.grabHolder;
    }

    if (a.current && choice != a.current && a.moving) {
        static KntEvent zero;  // built in place: nothing is allocated per event
        std::memset(&zero, 0, sizeof zero);
        zero.type = MX_ZERO_EVENT;
        zero.period = 50;
        send_to(*a.current, &zero);
    }
    if (!choice || choice == a.current) return choice;
    if (s.uiLoaded) s.ui.setAppHdl(&choice->handle);
    a.current = choice;
    return choice;
}

}  // namespace

void arbitrate() {
    choose_application();
}

void arbitrate_wake() {
    Application* choice = choose_application();
    apps().wakeChoice = choice ? &choice->handle : nullptr;
}

void end_wake() {
    apps().wakeChoice.reset();
}

std::int32_t grab_device(UdAppHandle* handle, std::int32_t mode) {
    Applications& a = apps();
    if (!find(handle)) return UD_BAD_HANDLE;
    arbitrate();
    Application* app = find(handle);
    if (!app) return UD_BAD_HANDLE;
    if (a.grabHolder) return UD_ERROR;
    a.grabHolder = app;
    a.grabMode = mode;
    return UD_OK;
}

std::int32_t release_device(UdAppHandle* handle) {
    Applications& a = apps();
    Application* app = find(handle);
    if (!app) return UD_BAD_HANDLE;
    if (a.grabHolder != app) return UD_ERROR;
    a.grabHolder = nullptr;
    a.grabMode = 0;
    return UD_OK;
}

std::int32_t set_ui_mode(UdAppHandle* handle, std::int32_t mode) {
    Server& s = server();
    Application* app = find(handle);
    if (!app) return UD_BAD_HANDLE;
    app->handle.uiMode = mode;
    if (s.uiLoaded) s.ui.setMode(mode);
    return UD_OK;
}

std::int32_t dispatch_event(KntEvent* event) {
    Applications& a = apps();
    if (!event) {
        server().log.write("UdCtl: Send denied, no event given.\n");
        return UD_BAD_VALUE;
    }
    // Only the application arbitration answers receives the event: with a window of another
    // program in front, the current application keeps its place but gets nothing.
    Application* receiver = nullptr;
    if (!a.wakeChoice)
        receiver = choose_application();
    else if (*a.wakeChoice && !(receiver = find(*a.wakeChoice)))
        receiver = choose_application();  // closed since the wake-up's arbitration
    if (!receiver) return UD_OK;
    if (event->type == MX_MOTION_EVENT) {
        a.moving = true;
        if (receiver->handle.request.rawMotion == 0) {
            for (std::int32_t* axis :
                 {&event->tx, &event->ty, &event->tz, &event->rx, &event->ry, &event->rz})
                *axis = scale(*axis);
        }
    } else if (event->type == MX_ZERO_EVENT) {
        a.moving = false;
    }
    return send_to(*receiver, event);
}

void close_all_applications() {
    Applications& a = apps();
    while (!a.list.empty()) {
        UdAppHandle* handle = &a.list.front()->handle;
        if (a.current == a.list.front().get()) a.current = nullptr;
        close_application(handle, 0);
    }
}

}  // namespace motiond
