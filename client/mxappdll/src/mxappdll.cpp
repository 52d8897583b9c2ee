// The client input library's exports: connections to the driver through the shared-memory
// protocol, and events taken from their rings when the driver's message arrives.
#include "mxappdll.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "channel.h"
#include "driver_watch.h"
#include "endpoint.h"
#include "knt/status.h"
#include "mapx/codec.h"
#include "mapx/ring_reader.h"
#include "plat/shared_memory.h"

extern "C" {
// Status of the most recent export; run sets it on every path, MX_OUT_OF_MEMORY included when an
// exception is caught.
MXAPPDLL_API std::int32_t KntErrorVal = MX_OK;
}

namespace mxclient {
namespace {

// The structs shared with C programs keep these sizes and offsets, so a change in field order or
// padding stops the build.
static_assert(sizeof(MxOpenData) == 276 && sizeof(MxMessageData) == 12);
static_assert(sizeof(MxDeviceInfo) == 144 && offsetof(MxDeviceInfo, firmware) == 16);
static_assert(sizeof(MxDriverInfo) == 268 && offsetof(MxDriverInfo, version) == 12 &&
              offsetof(MxDriverInfo, date) == 140);
static_assert(sizeof(MxPortInfo) == 268);

// appName is cut to this many bytes, and that cut name is both sent to the driver and used as the
// endpoint's title.
constexpr std::size_t kMaxNameLength = 255;

// token, index, message and map come from the driver's open reply and are replaced at each
// reopening, while handle, name, mode, window and the remembered requests stay for the
// connection's whole life.
struct Connection {
    MxHandle handle = 0;      // the program's; stays the same when the connection is reopened
    std::uint32_t token = 0;  // the serving driver's name for it
    // index names the driver's shared map and comes back as wparam of its shutdown notice; message
    // is the window message the driver posts with.
    int index = 0;
    std::uint32_t message = 0;
    // ring() dereferences this, and the exports read the ring only while gone is false, which
    // open_connection clears only after setting map.
    std::optional<plat::SharedMemory> map;
    plat::Window window = plat::kNoWindow;  // where the driver posts
    std::string name;
    std::int32_t mode = 1;
    // What the program asked of the driver, asked again of the next one.
    std::optional<std::int32_t> uiMode;
    std::optional<std::int32_t> grab;
    bool gone = false;                  // its driver ended; reopened when a driver serves again
    bool goneTold = false;              // the program was answered MX_NO_DRIVER for that
    std::deque<plat::Message> notices;  // taken from the endpoint, not yet answered
    std::optional<Endpoint> endpoint;   // when the program named no window of its own
    mapx::ConnectionMap& ring() { return *static_cast<mapx::ConnectionMap*>(map->data()); }
};

// Process-wide state, every field guarded by mutex, which run holds for each export; a list keeps
// Connection pointers valid while others are added or removed.
struct State {
    std::mutex mutex;
    std::optional<Channel> channel;
    std::list<Connection> connections;
    MxHandle nextHandle = 1;
    std::unique_ptr<DriverWatch> watch;
};

// Built on first use as a function-local static.
State& state() {
    static State instance;
    return instance;
}

using Request = mapx::RequestWriter;

// The index-th 32-bit word of the reply, or 0 when the reply is too short; index 1, for example,
// needs a length of at least 8.
std::int32_t word_at(const Reply& reply, std::size_t index) {
    std::int32_t value = 0;
    if (reply.length >= (index + 1) * 4) std::memcpy(&value, reply.data.data() + index * 4, 4);
    return value;
}

// A negative reply status as a library status.
std::int32_t status_of_reply(std::int32_t code) {
    switch (code) {
        case mapx::kReplyPresent:
            return MX_OK;
        case mapx::kReplyUnderflow:
            return MX_BAD_VALUE;
        case mapx::kReplyUnknownCode:
            return MX_UNSUPPORTED;
        case mapx::kReplyMissing:
            return MX_NO_RESPONSE;
        default:
            return MX_ERROR;
    }
}

// Keeps the channel while its driver lives. Otherwise it marks every connection gone, connects
// anew and checks the protocol version, taking the channel only when the driver answers 0. Any
// failure leaves the channel empty, so the next call tries again.
std::int32_t initialize(State& s) {
    if (s.channel && s.channel->driver_alive()) return MX_OK;
    // Dropped before connecting, so a failed attempt leaves no dead channel behind to pass the
    // check above.
    s.channel.reset();
    // Their driver ended: they wait for the next one (the program hears of it when it takes
    // its messages).
    for (Connection& c : s.connections) c.gone = true;
    std::int32_t status = MX_NO_DRIVER;
    std::optional<Channel> channel = Channel::connect(status);
    if (!channel) return status;
    Reply reply;
    const Request version = Request().word(mapx::kProtocolMajor).word(mapx::kProtocolMinor);
    status = channel->call(mapx::kVersionCheck, version.data(), &reply);
    if (status != MX_OK) return status;
    if (reply.status != mapx::kReplyPresent) return status_of_reply(reply.status);
    // The first reply word is the driver's verdict on the version words; nonzero means it speaks
    // another protocol.
    if (word_at(reply, 0) != 0) return MX_WRONG_DRIVER;
    s.channel = std::move(channel);
    return MX_OK;
}

// A request with a reply; MX_OK with the reply present, or the failure.
std::int32_t ask(State& s, std::int32_t code, const Request& request, Reply& reply) {
    // Each request first makes sure a living, version-checked driver is connected.
    if (std::int32_t status = initialize(s); status != MX_OK) return status;
    if (std::int32_t status = s.channel->call(code, request.data(), &reply); status != MX_OK)
        return status;
    return status_of_reply(reply.status);
}

std::int32_t tell(State& s, std::int32_t code, const Request& request) {
    if (std::int32_t status = initialize(s); status != MX_OK) return status;
    // With no reply buffer, only the channel's own status of the call comes back.
    return s.channel->call(code, request.data(), nullptr);
}

Connection* find(State& s, MxHandle handle) {
    for (Connection& c : s.connections)
        if (c.handle == handle && handle != 0) return &c;
    return nullptr;
}

// A request naming a connection of this program, with the driver's token in front.
Request with_token(const Connection& c, const Request& request = {}) {
    // The token fills the first word; the caller's bytes follow unchanged.
    return Request()
        .word(static_cast<std::int32_t>(c.token))
        .bytes(request.data().data(), request.data().size());
}

// The connection of a handle that its driver still serves; `status` says why there is none.
Connection* served(State& s, MxHandle handle, std::int32_t& status) {
    Connection* c = find(s, handle);
    // Called for its effect: an ended driver gets every connection marked gone before gone is read
    // below. An unknown handle gives MX_BAD_HANDLE, and a gone one gives MX_NO_DRIVER.
    if (c) initialize(s);  // a driver that ended leaves its connections gone
    status = !c ? MX_BAD_HANDLE : c->gone ? MX_NO_DRIVER : MX_OK;
    return status == MX_OK ? c : nullptr;
}

// A request naming a connection of this program, without reply.
std::int32_t tell_connection(State& s, MxHandle handle, std::int32_t code, Request request) {
    std::int32_t status = MX_OK;
    Connection* c = served(s, handle, status);
    if (!c) return status;
    return tell(s, code, with_token(*c, request));
}

// Opens `c` on the serving driver, for its window; MX_OK or the failure.
std::int32_t open_connection(State& s, Connection& c) {
    // Name, mode, window and process id are encoded together into one open request.
    mapx::OpenRequest open;
    open.name = c.name;
    open.mode = c.mode;
    open.window = c.window;
    open.processId = static_cast<std::uint32_t>(::getpid());
    Request request;
    const std::vector<std::uint8_t> encoded = mapx::encode_open(open);
    request.bytes(encoded.data(), encoded.size());
    Reply reply;
    if (std::int32_t status = ask(s, mapx::kOpen, request, reply); status != MX_OK) return status;
    const std::optional<mapx::OpenReply> decoded =
        mapx::decode_open_reply(std::span(reply.data.data(), reply.length));
    // A reply that cannot be decoded or names handle 0 fails with the driver's status when that is
    // set and not MX_OK, otherwise with MX_ERROR.
    if (!decoded || decoded->handle == 0)
        return decoded && decoded->status != MX_OK ? decoded->status : MX_ERROR;
    const mapx::OpenReply& opened = *decoded;
    // The index must lie in 0..kMaxConnections-1 before a map name is built from it.
    auto map = opened.index >= 0 && opened.index < mapx::kMaxConnections
                   ? plat::SharedMemory::open(mapx::connection_map_name(opened.index),
                                              sizeof(mapx::ConnectionMap))
                   : std::nullopt;
    // A missing or short map, or a message outside 0xC000..0xFFFF, gets the driver's handle closed
    // again, so the driver keeps no connection that nothing reads.
    if (!map || map->size() < sizeof(mapx::ConnectionMap) || opened.message < 0xC000 ||
        opened.message > 0xFFFF) {
        s.channel->call(mapx::kClose,
                        Request().word(static_cast<std::int32_t>(opened.handle)).data(), nullptr);
        // A driver that stopped while it answered took the map with it.
        return s.channel->driver_alive() ? MX_INTERNAL_ERROR : MX_NO_DRIVER;
    }
    // Only after every check passes are the fields replaced, so a failed reopening leaves the old
    // ones in place.
    c.token = opened.handle;
    c.index = opened.index;
    c.message = opened.message;
    c.map = std::move(map);
    c.gone = false;
    c.goneTold = false;
    // This may be a failure status with the connection still open; MxOpen keeps such a connection
    // because its token is set.
    return opened.status;
}

// Opens a connection whose driver ended on the driver that serves now, as the program had it.
std::int32_t reopen(State& s, Connection& c) {
    if (std::int32_t status = open_connection(s, c); status != MX_OK) {
        c.gone = true;
        return status;
    }
    // The remembered UI mode and grab are asked again of the new driver. Their results are
    // ignored: the reopening counts as done once the connection is open.
    if (c.uiMode) tell(s, mapx::kSetUiMode, with_token(c, Request().word(*c.uiMode)));
    if (c.grab) {
        Reply reply;
        ask(s, mapx::kGrabDevice, with_token(c, Request().word(*c.grab)), reply);
    }
    return MX_OK;
}

// A message of the library's own for the connection: the driver ended or a driver serves
// again. MX_NO_DRIVER and MX_DRIVER_BACK once each; MX_SKIP_EVENT when nothing changed.
std::int32_t take_notice(State& s, Connection& c, bool gone) {
    if (gone) {
        c.gone = true;
        // The first gone notice gives MX_NO_DRIVER, and later ones give MX_SKIP_EVENT until a
        // reopening clears goneTold.
        return std::exchange(c.goneTold, true) ? MX_SKIP_EVENT : MX_NO_DRIVER;
    }
    // A back notice reopens only a connection still gone, and only when a driver can be reached
    // now, so a second back notice after a reopening is skipped.
    if (!c.gone || initialize(s) != MX_OK) return MX_SKIP_EVENT;
    return reopen(s, c) == MX_OK ? MX_DRIVER_BACK : MX_SKIP_EVENT;
}

// Whether a window message is the library's notice for `c`, and which.
std::optional<bool> notice_of(const State& s, const Connection& c, std::uint32_t message,
                              std::uint32_t wparam, std::uint32_t lparam) {
    // Two sources are recognised. One is the driver's message for this connection, with the
    // connection's index and the shutdown lparam, which means gone. The other is the watch's
    // message, carrying the handle and kDriverGone or kDriverBack.
    if (message == c.message && wparam == static_cast<std::uint32_t>(c.index) &&
        lparam == mapx::kShutdownLParam)
        return true;
    if (s.watch && message == s.watch->message() && wparam == c.handle &&
        (lparam == kDriverGone || lparam == kDriverBack))
        return lparam == kDriverGone;
    return std::nullopt;
}

// Index of the lowest set bit, or -1 for 0; for example 0x6 gives 1.
std::int32_t lowest_bit(std::uint32_t mask) {
    for (std::int32_t bit = 0; bit < 32; ++bit)
        if (mask & (1u << bit)) return bit;
    return -1;
}

// Runs an export with the state locked; its status goes to KntErrorVal, and nothing escapes.
template <typename Result, typename Body>
Result run(Result failure, Body body) {
    // Each export passes through here. The lock spans the whole body, and KntErrorVal gets the
    // body's status. An exception yields the failure result with MX_OUT_OF_MEMORY, so no C++
    // exception reaches the C caller.
    try {
        State& s = state();
        std::lock_guard lock(s.mutex);
        std::int32_t status = MX_OK;
        Result result = body(s, status);
        KntErrorVal = status;
        return result;
    } catch (...) {
        KntErrorVal = MX_OUT_OF_MEMORY;
        return failure;
    }
}

// For exports whose result is their status.
template <typename Body>
std::int32_t run_status(Body body) {
    return run<std::int32_t>(MX_OUT_OF_MEMORY, [&](State& s, std::int32_t& status) {
        // The status is both the result and KntErrorVal.
        status = body(s);
        return status;
    });
}

}  // namespace
}  // namespace mxclient

using mxclient::Connection;
using mxclient::Reply;
using mxclient::State;
using Request = mapx::RequestWriter;

extern "C" {

std::int32_t MxInitialize(void) {
    return mxclient::run_status(mxclient::initialize);
}

void MxTerminate(void) {
    std::unique_ptr<mxclient::DriverWatch> watch;
    mxclient::run<int>(0, [&watch](State& s, std::int32_t& status) {
        if (s.channel && s.channel->driver_alive()) {
            // Close requests go only to a living driver and only for connections not gone; every
            // connection is dropped either way.
            for (const Connection& c : s.connections)
                if (!c.gone) s.channel->call(mapx::kClose, mxclient::with_token(c).data(), nullptr);
        }
        s.connections.clear();
        s.channel.reset();
        watch = std::move(s.watch);
        status = MX_OK;
        return 0;
    });
    watch.reset();  // its thread may wait for the state's lock: stopped outside it
}

std::int32_t MxGetNumDevices(void) {
    return mxclient::run<std::int32_t>(-1, [](State& s, std::int32_t& status) {
        Reply reply;
        status = mxclient::ask(s, mapx::kGetNumDevices, Request(), reply);
        // -1 on failure, with the reason in KntErrorVal.
        return status == MX_OK ? mxclient::word_at(reply, 0) : -1;
    });
}

// One device: index 0 is device 1.
std::int32_t MxGetDeviceID(std::int32_t index) {
    return mxclient::run<std::int32_t>(-1, [index](State&, std::int32_t& status) {
        status = index == 0 ? MX_OK : MX_BAD_ID;
        return index == 0 ? 1 : -1;
    });
}

std::int32_t MxDeviceIndex(std::int32_t id) {
    return mxclient::run<std::int32_t>(-1, [id](State&, std::int32_t& status) {
        // IDs 1 and -1 both map to index 0; any other ID gives MX_BAD_ID and -1.
        const bool known = id == 1 || id == -1;
        status = known ? MX_OK : MX_BAD_ID;
        return known ? 0 : -1;
    });
}

std::int32_t MxDispatch(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {
    // Always MX_UNSUPPORTED, whatever the arguments.
    return mxclient::run_status([](State&) { return MX_UNSUPPORTED; });
}

void MxOpenWinInit(MxOpenData* data, MxWindow window) {
    mxclient::run<int>(0, [&](State&, std::int32_t& status) {
        status = data ? MX_OK : MX_BAD_VALUE;
        if (data) {
            // Every field but window starts at 0.
            std::memset(data, 0, sizeof *data);
            data->window = window;
        }
        return 0;
    });
}

MxHandle MxOpen(const char* appName, std::int32_t, std::int32_t, std::int32_t mode,
                const MxOpenData* data) {
    return mxclient::run<MxHandle>(0, [&](State& s, std::int32_t& status) -> MxHandle {
        if (!appName || !data) {
            status = MX_BAD_VALUE;
            return 0;
        }
        Connection c;
        c.name.assign(appName, strnlen(appName, mxclient::kMaxNameLength));
        c.mode = mode;
        c.window = data->window;
        // A window of 0 means the program has none, so the library makes an endpoint. A driver is
        // connected first so that no window is made when none runs.
        if (data->window == 0) {
            if (status = mxclient::initialize(s); status != MX_OK) return 0;
            c.endpoint = mxclient::Endpoint::create(c.name);
            if (!c.endpoint) {
                status = MX_INTERNAL_ERROR;
                return 0;
            }
            c.window = c.endpoint->window();
        }
        status = mxclient::open_connection(s, c);
        // Without a token the open failed; the local Connection, with any endpoint it made, is
        // destroyed when the lambda returns.
        if (c.token == 0) return 0;
        // Handles of this library, never 0, never two alike among open connections.
        do {
            c.handle = s.nextHandle++;
        } while (c.handle == 0 || mxclient::find(s, c.handle));
        // The watch starts with the first connection and is told each window and handle. If it
        // cannot start, connections still work, and MxNextEvent finds an ended driver by asking
        // driver_alive.
        if (!s.watch) s.watch = mxclient::DriverWatch::start();
        if (s.watch) s.watch->add({c.window, c.handle});
        s.connections.push_back(std::move(c));
        // c was moved from, so the handle is read from the list's element.
        return s.connections.back().handle;
    });
}

std::int32_t MxClose(MxHandle handle) {
    return mxclient::run_status([handle](State& s) {
        Connection* c = mxclient::find(s, handle);
        if (!c) return MX_BAD_HANDLE;
        std::int32_t status = MX_OK;
        // A gone connection is not closed at the driver. MX_NO_DRIVER from the close counts as
        // MX_OK because the connection is removed either way.
        if (!c->gone) status = mxclient::tell(s, mapx::kClose, mxclient::with_token(*c));
        if (s.watch) s.watch->remove(handle);
        s.connections.remove_if([handle](const Connection& o) { return o.handle == handle; });
        return status == MX_NO_DRIVER ? MX_OK : status;
    });
}

void MxGetEventWinInit(MxMessageData* data, std::uint32_t message, std::uint32_t wparam,
                       std::uint32_t lparam) {
    mxclient::run<int>(0, [&](State&, std::int32_t& status) {
        status = data ? MX_OK : MX_BAD_VALUE;
        // Only packs the three values for MxGetEvent and MxIsKinetraEvent.
        if (data) *data = MxMessageData{message, wparam, lparam};
        return 0;
    });
}

std::int32_t MxIsKinetraEvent(const MxMessageData* data, MxHandle handle) {
    return mxclient::run<std::int32_t>(0, [&](State& s, std::int32_t& status) {
        status = MX_OK;
        if (!data) return 0;
        // Handle 0 matches every connection. A message equal to a connection's event message or to
        // the watch's message counts, whatever its wparam and lparam.
        for (const Connection& c : s.connections)
            if ((handle == 0 || c.handle == handle) &&
                (c.message == data->message || (s.watch && s.watch->message() == data->message)))
                return 1;
        return 0;
    });
}

std::int32_t MxGetEvent(MxHandle handle, std::int32_t, const MxMessageData* data, MxEvent* event) {
    return mxclient::run_status([&](State& s) -> std::int32_t {
        if (!data || !event) return MX_BAD_VALUE;
        Connection* c = mxclient::find(s, handle);
        if (!c) return MX_BAD_HANDLE;
        // Notices are checked before events, so a shutdown posted on the event message is not read
        // as a ring record.
        if (const std::optional<bool> gone =
                mxclient::notice_of(s, *c, data->message, data->wparam, data->lparam))
            return mxclient::take_notice(s, *c, *gone);
        const bool watchMessage = s.watch && data->message == s.watch->message();
        if (data->message != c->message && !watchMessage) return MX_NOT_EVENT;
        const auto index = static_cast<std::uint32_t>(c->index);
        // One record is read per message, only when wparam is kEventWParam plus the connection's
        // index and the connection is not gone.
        if (data->message == c->message && data->wparam == mapx::kEventWParam + index && !c->gone) {
            switch (mapx::read_record(c->ring(), *event)) {
                case mapx::RingRead::event:
                    return MX_IS_EVENT;
                case mapx::RingRead::empty:
                    return MX_SKIP_EVENT;  // overflow, or flushed
                case mapx::RingRead::corrupt:
                    return MX_INTERNAL_ERROR;
            }
        }
        return MX_SKIP_EVENT;  // a flush, or another connection's message
    });
}

std::int32_t MxEventFd(MxHandle handle) {
    return mxclient::run<std::int32_t>(-1, [handle](State& s, std::int32_t& status) {
        Connection* c = mxclient::find(s, handle);
        // Only connections opened without a window of the program's own have a descriptor; the
        // others get MX_BAD_VALUE and -1.
        status = !c ? MX_BAD_HANDLE : c->endpoint ? MX_OK : MX_BAD_VALUE;
        return status == MX_OK ? c->endpoint->fd() : -1;
    });
}

std::int32_t MxNextEvent(MxHandle handle, MxEvent* event) {
    return mxclient::run_status([&](State& s) -> std::int32_t {
        if (!event) return MX_BAD_VALUE;
        Connection* c = mxclient::find(s, handle);
        if (!c) return MX_BAD_HANDLE;
        if (!c->endpoint) return MX_BAD_VALUE;  // the program's own loop takes its messages
        // The ring holds the events; the messages only wake the program, and the library's
        // notices among them tell that the driver ended or that one serves again.
        for (const plat::Message& m : c->endpoint->drain())
            if (mxclient::notice_of(s, *c, m.message, m.wparam, m.lparam)) c->notices.push_back(m);
        // Ring events come first; notices are answered only once the ring is empty, so no queued
        // event is lost to a reopening.
        if (!c->gone) {
            switch (mapx::read_record(c->ring(), *event)) {
                case mapx::RingRead::event:
                    return MX_IS_EVENT;
                case mapx::RingRead::corrupt:
                    return MX_INTERNAL_ERROR;
                case mapx::RingRead::empty:
                    break;
            }
        }
        while (!c->notices.empty()) {
            const plat::Message m = c->notices.front();
            c->notices.pop_front();
            // Looked at again: a notice taken before a reopening may name the old connection.
            if (const std::optional<bool> gone =
                    mxclient::notice_of(s, *c, m.message, m.wparam, m.lparam)) {
                const std::int32_t status = mxclient::take_notice(s, *c, *gone);
                // A notice that changes nothing is passed over, and the next one is tried.
                if (status != MX_SKIP_EVENT) return status;
            }
        }
        // A driver that ended unseen by the watch (it could not be kept) is told here.
        if (!c->gone && (!s.channel || !s.channel->driver_alive())) c->gone = true;
        // MX_NO_DRIVER comes once; later calls with nothing to read give MX_OK.
        if (c->gone && !std::exchange(c->goneTold, true)) return MX_NO_DRIVER;
        return MX_OK;
    });
}

std::int32_t MxRezero(MxHandle handle) {
    return mxclient::run_status(
        [handle](State& s) { return mxclient::tell_connection(s, handle, mapx::kRezero, {}); });
}

std::int32_t MxGrabDevice(MxHandle handle, std::int32_t value) {
    return mxclient::run_status([&](State& s) -> std::int32_t {
        std::int32_t status = MX_OK;
        Connection* c = mxclient::served(s, handle, status);
        if (!c) return status;
        Reply reply;
        const Request request = mxclient::with_token(*c, Request().word(value));
        if (status = mxclient::ask(s, mapx::kGrabDevice, request, reply); status != MX_OK)
            return status;
        // The reply's first word is the grab's own result. Only MX_OK makes the value remembered
        // for a reopening.
        status = mxclient::word_at(reply, 0);
        if (status == MX_OK) c->grab = value;
        return status;
    });
}

std::int32_t MxReleaseDevice(MxHandle handle) {
    return mxclient::run_status([handle](State& s) {
        const std::int32_t status = mxclient::tell_connection(s, handle, mapx::kReleaseDevice, {});
        // Forgotten only when the release went through, so a later reopening no longer grabs.
        if (Connection* c = mxclient::find(s, handle); c && status == MX_OK) c->grab.reset();
        return status;
    });
}

std::int32_t MxSetUiMode(MxHandle handle, std::int32_t mode) {
    return mxclient::run_status([&](State& s) {
        const std::int32_t status =
            mxclient::tell_connection(s, handle, mapx::kSetUiMode, Request().word(mode));
        // Remembered only on success, and sent again by reopen.
        if (Connection* c = mxclient::find(s, handle); c && status == MX_OK) c->uiMode = mode;
        return status;
    });
}

std::int32_t MxBeep(MxHandle handle, const char* pattern) {
    return mxclient::run_status([&](State& s) -> std::int32_t {
        if (!pattern) return MX_BAD_VALUE;
        // The pattern is cut to kDataSize - 8 bytes, and a terminating NUL is always appended
        // after it.
        const std::size_t length = strnlen(pattern, mapx::kDataSize - 8);
        return mxclient::tell_connection(s, handle, mapx::kBeep,
                                         Request().bytes(pattern, length).bytes("", 1));
    });
}

std::int32_t MxButtonPressed(const MxEvent* event) {
    return mxclient::run<std::int32_t>(-1, [event](State&, std::int32_t& status) {
        status = event ? MX_OK : MX_BAD_VALUE;
        // For example, buttonPressed 0x4 gives 2.
        return event ? mxclient::lowest_bit(event->buttonPressed) : -1;
    });
}

std::int32_t MxButtonReleased(const MxEvent* event) {
    return mxclient::run<std::int32_t>(-1, [event](State&, std::int32_t& status) {
        status = event ? MX_OK : MX_BAD_VALUE;
        return event ? mxclient::lowest_bit(event->buttonReleased) : -1;
    });
}

std::int32_t MxGetDevicePort(MxHandle handle, MxPortInfo* port) {
    return mxclient::run_status([&](State& s) -> std::int32_t {
        if (!port) return MX_BAD_VALUE;
        // Cleared before any check, so a failure leaves the struct zeroed; the status is the
        // reply's first word.
        std::memset(port, 0, sizeof *port);
        std::int32_t status = MX_OK;
        const Connection* c = mxclient::served(s, handle, status);
        if (!c) return status;
        Reply reply;
        const Request request = mxclient::with_token(*c);
        if (status = mxclient::ask(s, mapx::kGetDevicePort, request, reply); status != MX_OK)
            return status;
        return mxclient::word_at(reply, 0);
    });
}

std::int32_t MxGetDriverInfo(MxDriverInfo* info) {
    return mxclient::run_status([info](State& s) -> std::int32_t {
        if (!info) return MX_BAD_VALUE;
        Reply reply;
        if (std::int32_t status = mxclient::ask(s, mapx::kGetDriverInfo, Request(), reply);
            status != MX_OK)
            return status;
        const std::optional<UdDriverVersion> version =
            mapx::decode_driver_info_reply(std::span(reply.data.data(), reply.length));
        if (!version) return MX_INTERNAL_ERROR;
        static_assert(sizeof *info == sizeof *version);
        // Copied byte for byte; the assertion keeps both types the same size.
        std::memcpy(info, &*version, sizeof *info);
        return mxclient::word_at(reply, 0);
    });
}

std::int32_t MxGetLibraryInfo(MxLibraryInfo* info) {
    return mxclient::run_status([info](State&) -> std::int32_t {
        if (!info) return MX_BAD_VALUE;
        *info = MxLibraryInfo{9, 2, 21, "Kinetra client input library", "2026"};
        return MX_OK;
    });
}

std::int32_t MxGetDeviceInfo(MxHandle handle, MxDeviceInfo* info) {
    return mxclient::run_status([&](State& s) -> std::int32_t {
        if (!info) return MX_BAD_VALUE;
        std::int32_t status = MX_OK;
        const Connection* c = mxclient::served(s, handle, status);
        if (!c) return status;
        Reply reply;
        const Request request = mxclient::with_token(*c);
        if (status = mxclient::ask(s, mapx::kGetDeviceInfo, request, reply); status != MX_OK)
            return status;
        const std::optional<mapx::DeviceInfoReply> out =
            mapx::decode_device_info_reply(std::span(reply.data.data(), reply.length));
        if (!out) return MX_INTERNAL_ERROR;
        *info = MxDeviceInfo{out->deviceType, out->numButtons, out->numDof, out->canBeep, {}};
        static_assert(sizeof info->firmware == sizeof out->firmware);
        std::memcpy(info->firmware, out->firmware, sizeof info->firmware);
        return out->status;
    });
}

const char* KntErrorString(std::int32_t code) {
    // Three codes have the library's own texts; the rest go to ud_status_text, with a fallback
    // when it has none.
    if (code == MX_NO_LIBRARY) return "The Kinetra client input library could not be loaded.";
    if (code == MX_NO_CONNECTION) return "All 100 connections of the Kinetra driver are in use.";
    if (code == MX_DRIVER_BACK)
        return "The Kinetra driver runs again; the connection is open again.";
    const char* text = ud_status_text(code);
    return text ? text : "Unknown Kinetra status.";
}

}  // extern "C"
