/*
 * Serves a client's requests from a shared request area and keeps one ring map per open
 * connection. serve copies the request, dispatch runs the routine for its code, and the resulting
 * Outcome is written back as a reply, an error or a missing-reply code. open draws a map from the
 * host and a token, then registers the application through UdCtlOpen. send_event writes records
 * into that connection's ring and posts a notice to its window. The shared state is the
 * connections_ list, nextIndex_ and shutdownRequested_. close_connection, close_app and shut_down
 * remove connections.
 */
#include "core.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "mapx/ring_writer.h"

namespace mapxport {

// One open client: its map index and view, the window that gets its notices, the application
// record from UdCtlOpen, and the token that requests use to name it.
struct Core::Connection {
    int index = 0;
    std::unique_ptr<MapView> view;
    // Sequence to stamp on the next record or flush; take_sequence wraps 65535 to 1, so it is
    // never 0.
    std::uint16_t sequence = 1;
    KntWindow window = 0;
    std::uint32_t write = 0;  // the driver's own copy: the one in the map is only published
    UdAppHandle* app = nullptr;
    // Nonzero once new_token assigns it; find treats 0 as no connection.
    std::uint32_t token = 0;
    // Set after the first out-of-ring read offset is logged, so a client that keeps a bad offset
    // is logged only once.
    bool badReadLogged = false;
};

// What a request's routine gives: nothing, a reply of `value` bytes, or the error `value`.
struct Core::Outcome {
    enum class Kind { none, reply, error } kind = Kind::none;
    std::int32_t value = 0;
    static Outcome nothing() { return {}; }
    // For example, bytes(8) is a two-word reply; serve copies exactly value bytes back into the
    // area.
    static Outcome bytes(std::size_t count) {
        return {Kind::reply, static_cast<std::int32_t>(count)};
    }
    static Outcome error(std::int32_t code) { return {Kind::error, code}; }
};

namespace {

using Reply = std::span<std::uint8_t, mapx::kDataSize>;

// Writes words at the start of the reply; the number of bytes written.
std::size_t put_words(Reply reply, std::initializer_list<std::int32_t> words) {
    // Each word goes in as its 4 host-order bytes, so {a, b} fills bytes 0 to 7 and returns 8.
    std::size_t at = 0;
    for (std::int32_t word : words) {
        std::memcpy(reply.data() + at, &word, 4);
        at += 4;
    }
    return at;
}

template <typename Record>
std::size_t put_record(Reply reply, const Record& record) {
    // Checked at compile time, so a record can never be larger than the reply buffer.
    static_assert(sizeof(Record) <= mapx::kDataSize);
    std::memcpy(reply.data(), &record, sizeof record);
    return sizeof record;
}

// Text up to its first NUL, or all of it.
std::string text_of(std::span<const std::uint8_t> bytes) {
    // With no NUL the whole span becomes text; for example, the bytes 'a','b' give "ab".
    auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    return std::string(bytes.begin(), end);
}

constexpr char kUnderflow[] = "mapxport: Memory map underflow error\n";
constexpr char kInvalidHandle[] = "mapxport: invalid application handle\n";

}  // namespace

// message is the notification id sent with every post to a client window and returned in each
// successful open reply.
Core::Core(Host& host, const UdCtlTable& services, const UdDriverVersion& version,
           std::uint32_t message)
    : host_(host), services_(services), version_(version), message_(message) {}

Core::~Core() = default;

void Core::log(const char* text) const {
    services_.UdCtlLog(text);
}

Core::Connection* Core::find(std::uint32_t token) {
    // new_token never hands out 0, so a zero handle in a request matches nothing.
    if (token == 0) return nullptr;
    for (auto& connection : connections_)
        if (connection->token == token) return connection.get();
    return nullptr;
}

Core::Connection* Core::connection_of(const UdAppHandle* app) {
    if (!app) return nullptr;
    // The token in the record must lead back to a connection that holds this very record; a record
    // whose token names another connection gives null.
    Connection* c = find(app->request.transportData);
    return c && c->app == app ? c : nullptr;
}

// Tokens are the only key a request names: a client must not guess another's, so each one is
// drawn afresh, and one already in use is never given twice.
std::uint32_t Core::new_token() {
    std::uint32_t token = host_.random_word();
    // Suppose the host keeps returning 5 and 5 is taken: draws 1 to 15 repeat 5, then 6, 7 and so
    // on are tried until one is free. A wrap to 0 is skipped too.
    for (int drawn = 1; token == 0 || find(token); ++drawn)
        token = drawn < 16 ? host_.random_word() : token + 1;  // a poor source still ends
    return token;
}

std::uint16_t Core::take_sequence(Connection& connection) {
    // Returns the current number and moves on; after 65535 comes 1, because 0 is skipped.
    std::uint16_t used = connection.sequence++;
    if (connection.sequence == 0) connection.sequence = 1;
    return used;
}

void Core::serve(mapx::RequestArea& area) {
    // The header fields are read once, up front, so later client writes to the area cannot change
    // what is served.
    const std::int32_t code = mapx::load(area.code);
    const bool wanted = mapx::load(area.replyWanted) != 0;
    const std::uint32_t length = mapx::load(area.length);
    // The routines work on a copy: the client may write the area while they run.
    std::array<std::uint8_t, mapx::kDataSize> request{};
    std::array<std::uint8_t, mapx::kDataSize> reply{};
    // A length over kDataSize copies only kDataSize bytes, and the request is then refused below.
    const std::size_t count = std::min<std::size_t>(length, mapx::kDataSize);
    std::memcpy(request.data(), area.data, count);
    // A client that wants no reply is let go before the routine runs. One that wants a reply is
    // let go only after the area holds it.
    if (!wanted) host_.release_client();

    Outcome outcome;
    // Cleared for each request, so only a shutdown that this request asks for is carried out.
    shutdownRequested_ = false;
    if (length > mapx::kDataSize) {
        log("mapxport: Request data length out of range\n");
        outcome = Outcome::error(mapx::kReplyUnderflow);
    } else {
        outcome = dispatch(code, std::span(request.data(), count), reply);
    }

    if (wanted) {
        // A reply's length is its byte count. Error and missing outcomes both send length 0, and
        // the code tells them apart.
        switch (outcome.kind) {
            case Outcome::Kind::reply: {
                const auto bytes = static_cast<std::uint32_t>(outcome.value);
                std::memcpy(area.data, reply.data(), bytes);
                mapx::store(area.length, bytes);
                mapx::store(area.code, mapx::kReplyPresent);
                break;
            }
            case Outcome::Kind::error:
                mapx::store(area.length, 0u);
                mapx::store(area.code, outcome.value);
                break;
            case Outcome::Kind::none:
                mapx::store(area.length, 0u);
                mapx::store(area.code, mapx::kReplyMissing);
                break;
        }
        host_.release_client();
    }
    // Shutdown runs last, after any waiting client has been released with its reply.
    if (shutdownRequested_) services_.UdCtlShutdown();
}

Core::Outcome Core::dispatch(std::int32_t code, std::span<const std::uint8_t> data, Reply reply) {
    // Each case reads its operands from the copy in order; any case that runs short logs and
    // answers kReplyUnderflow.
    mapx::FieldReader in(data);
    std::int32_t word = 0;
    std::uint32_t token = 0;
    const auto underflow = [this] {
        log(kUnderflow);
        return Outcome::error(mapx::kReplyUnderflow);
    };
    switch (code) {
        case mapx::kTransportParameters:
            // An 8-byte reply: the data size, then the ring size.
            return Outcome::bytes(put_words(reply, {mapx::kDataSize, mapx::kRingSize}));
        case mapx::kVersionCheck: {
            std::int32_t major = 0, minor = 0;
            if (!in.word(major) || !in.word(minor)) return underflow();
            // Answers 0 only when both major and minor match exactly; otherwise it answers -1.
            const bool ours = major == mapx::kProtocolMajor && minor == mapx::kProtocolMinor;
            return Outcome::bytes(put_words(reply, {ours ? 0 : -1}));
        }
        case mapx::kShutdownDriver:
            if (!in.word(word)) return underflow();
            // Only flagged here; serve calls UdCtlShutdown after the reply is out.
            shutdownRequested_ = true;
            return Outcome::bytes(put_words(reply, {0}));
        case mapx::kGetNumDevices:
            return Outcome::bytes(put_words(reply, {1}));
        case mapx::kGetDevicePort:
            if (!in.word(word)) return underflow();
            // One status word is sent at the driver-info size; the bytes after it are zero,
            // because serve zero-fills the reply buffer.
            put_words(reply, {UD_UNSUPPORTED});
            return Outcome::bytes(mapx::kDriverInfoReplySize);
        case mapx::kGetDriverInfo:
            put_words(reply, {0});
            // Status 0, then the version record from byte 4.
            std::memcpy(reply.data() + 4, &version_, sizeof version_);
            return Outcome::bytes(mapx::kDriverInfoReplySize);
        case mapx::kGetDataRate:
        case mapx::kGetSensitivity:
        case mapx::kGetTuning:
            return Outcome::bytes(put_words(reply, {UD_UNSUPPORTED}));
        case mapx::kGetDataMode:
            if (!in.word(word)) return underflow();
            // The second word is the length of the request data in bytes.
            return Outcome::bytes(
                put_words(reply, {UD_UNSUPPORTED, static_cast<std::int32_t>(data.size())}));
        case mapx::kSetDataMode:
        case mapx::kIgnored110:
        case mapx::kIgnored111:
        case mapx::kIgnored112:
        case mapx::kWrite:
            // No reply is produced, so a client that waits gets kReplyMissing.
            return Outcome::nothing();
        case mapx::kOpen:
            return open(data, reply);
        case mapx::kClose:
            if (!in.handle(token)) return underflow();
            // Unknown tokens are ignored. A known token's connection is erased and its application
            // closed.
            close_connection(token);
            return Outcome::nothing();
        case mapx::kConverse: {
            std::int32_t count = 0;
            std::span<const std::uint8_t> bytes;
            // The request holds the token, a count, then count bytes; a negative count or fewer
            // bytes than it names is an underflow.
            if (!in.handle(token) || !in.word(count) || count < 0 ||
                !in.take(static_cast<std::size_t>(count), bytes))
                return underflow();
            std::int32_t third = 0;
            // The first four of those bytes come back as the third word, or 0 when fewer than four
            // were sent.
            if (bytes.size() >= 4) std::memcpy(&third, bytes.data(), 4);
            return Outcome::bytes(put_words(reply, {UD_UNSUPPORTED, 0, third}));
        }
        case mapx::kBeep: {
            if (!in.handle(token)) return underflow();
            Connection* c = find(token);
            if (!c) return Outcome::nothing();
            const std::string pattern = text_of(in.rest());
            // This pattern turns raw motion on when it is 0 and leaves any other value alone,
            // instead of sounding a beep.
            if (pattern == mapx::kRawMotionPattern) {
                if (c->app->request.rawMotion == 0) c->app->request.rawMotion = 1;
            } else {
                services_.UdCtlBeep(pattern.c_str());
            }
            return Outcome::nothing();
        }
        case mapx::kRezero:
            if (!in.handle(token)) return underflow();
            // An unknown token is ignored without a log line.
            if (find(token)) services_.UdCtlRezero();
            return Outcome::nothing();
        case mapx::kGrabDevice: {
            if (!in.handle(token) || !in.word(word)) return underflow();
            Connection* c = find(token);
            const std::int32_t status =
                c ? services_.UdCtlGrabDevice(c->app, word, KNT_PROTOCOL_SHARED_MEMORY)
                  : UD_BAD_HANDLE;
            return Outcome::bytes(put_words(reply, {status}));
        }
        case mapx::kReleaseDevice:
            if (!in.handle(token)) return underflow();
            if (Connection* c = find(token))
                services_.UdCtlReleaseDevice(c->app, KNT_PROTOCOL_SHARED_MEMORY);
            return Outcome::nothing();
        case mapx::kGetDeviceInfo: {
            if (!in.handle(token)) return underflow();
            mapx::DeviceInfoReply out{};
            // When the token is unknown, the reply stays UD_BAD_HANDLE with every other field
            // zero.
            out.status = UD_BAD_HANDLE;
            if (find(token)) {
                UdDeviceInfo info{};
                out.status = services_.UdCtlGetDeviceInfo(&info);
                out.deviceType = info.deviceType;
                out.numButtons = info.numButtons;
                out.numDof = info.numDof;
                out.canBeep = info.canBeep;
                std::memcpy(out.firmware, info.firmware, sizeof out.firmware);
                // The last firmware byte is forced to NUL, so the client always gets terminated
                // text.
                out.firmware[sizeof out.firmware - 1] = '\0';
            } else {
                log(kInvalidHandle);
            }
            return Outcome::bytes(put_record(reply, out));
        }
        case mapx::kGetUiMode:
            if (!in.word(word)) return underflow();
            return Outcome::bytes(put_words(reply, {UD_UNSUPPORTED, 0}));
        case mapx::kSetUiMode:
            if (!in.handle(token) || !in.word(word)) return underflow();
            if (Connection* c = find(token)) services_.UdCtlSetUIMode(c->app, word);
            return Outcome::nothing();
        case mapx::kFlushQueue: {
            if (!in.handle(token)) return underflow();
            std::uint16_t used = 0;
            if (Connection* c = find(token)) {
                mapx::ConnectionMap& map = c->view->map();
                // Both the local and the published offsets go back to 0, which empties the ring.
                // The sequence used is posted on top of kFlushLParam and also returned as the
                // reply; an unknown token returns 0, which no connection's sequence can be.
                c->write = 0;
                mapx::store(map.write, 0u);
                mapx::store(map.read, 0u);
                used = take_sequence(*c);
                host_.post(c->window, message_, static_cast<std::uint32_t>(c->index),
                           mapx::kFlushLParam + used);
            } else {
                log(kInvalidHandle);
            }
            std::memcpy(reply.data(), &used, sizeof used);
            return Outcome::bytes(sizeof used);
        }
        default:
            // An unknown code is an error outcome, not a missing reply.
            return Outcome::error(mapx::kReplyUnknownCode);
    }
}

Core::Outcome Core::open(std::span<const std::uint8_t> data, Reply reply) {
    const std::optional<mapx::OpenRequest> in = mapx::decode_open(data);
    if (!in) {
        log(kUnderflow);
        return Outcome::error(mapx::kReplyUnderflow);
    }
    const auto refuse = [&](const char* why, std::int32_t status) {
        char line[160];
        std::snprintf(line, sizeof line, "mapxport: Open refused: %s (window %u, process %u)\n",
                      why, in->window, in->processId);
        log(line);
        // A refused open still returns a full reply record, with token 0 and index -1.
        return Outcome::bytes(put_record(reply, mapx::OpenReply{status, 0, 0, -1, 0}));
    };
    // Events go to the window's process: only that process may ask for them.
    if (in->processId == 0 || host_.window_process(in->window) != in->processId)
        return refuse("the window is not the requesting process's own", UD_BAD_VALUE);

    // Connections whose window's process the host reports as 0 are closed first, which frees their
    // maps for this open.
    release_gone();
    auto connection = std::make_unique<Connection>();
    // Starting at nextIndex_, each index is tried once until the host makes a map; a search that
    // starts at the last index wraps to 0.
    for (int tried = 0; tried < mapx::kMaxConnections && !connection->view; ++tried) {
        connection->index = (nextIndex_ + tried) % mapx::kMaxConnections;
        connection->view = host_.create_map(connection->index);
    }
    if (!connection->view) {
        log("Driver Mx: Could not make driver MMap connection\n");
        return refuse("all 100 connection maps are in use", UD_NO_CONNECTION);
    }
    mapx::ConnectionMap& map = connection->view->map();
    // The new ring starts empty on both sides.
    mapx::store(map.write, 0u);
    mapx::store(map.read, 0u);
    connection->window = in->window;
    connection->token = new_token();
    // The next open starts its search just after this index.
    nextIndex_ = (connection->index + 1) % mapx::kMaxConnections;

    UdConnectRequest request{};
    request.window = connection->window;
    request.transportData = connection->token;
    std::int32_t status = UD_ERROR;
    UdAppHandle* app = services_.UdCtlOpen(in->name.c_str(), in->mode, &request,
                                           KNT_PROTOCOL_SHARED_MEMORY, &status);
    // With no application record, the reply carries UdCtlOpen's status and the chosen index but
    // token 0. The connection and its map are destroyed when the function returns.
    if (!app) {
        log("Driver Mx: Attempt to call UdCtlOpen failed\n");
        return Outcome::bytes(
            put_record(reply, mapx::OpenReply{status, 0, 0, connection->index, 0}));
    }
    // The server keeps one record per process; it serves the connection that opened it, and a
    // second one would take its events away.
    if (connection_of(app)) return refuse("the process already has a connection", UD_ERROR);
    // Raw motion comes from the request when it is present, and is 0 otherwise.
    app->request.rawMotion = in->rawMotion.value_or(0);
    // The token is stored in the record so that connection_of can map the record back to this
    // connection.
    app->request.transportData = connection->token;
    connection->app = app;
    const mapx::OpenReply out{status, connection->token, 0, connection->index, message_};
    // The connection is listed only now, so find can never reach a half-built one.
    connections_.push_front(std::move(connection));
    return Outcome::bytes(put_record(reply, out));
}

void Core::release_gone() {
    for (auto it = connections_.begin(); it != connections_.end();) {
        // The next iterator is taken first, because close_connection erases the current one.
        auto next = std::next(it);
        if (host_.window_process((*it)->window) == 0) close_connection(it);
        it = next;
    }
}

void Core::close_connection(std::uint32_t token) {
    auto it = std::find_if(connections_.begin(), connections_.end(),
                           [token](const auto& c) { return c->token == token; });
    if (it != connections_.end()) close_connection(it);
}

void Core::close_connection(std::list<std::unique_ptr<Connection>>::iterator it) {
    UdAppHandle* app = (*it)->app;
    // The entry, and with it the map view, is released before UdCtlClose runs.
    connections_.erase(it);
    services_.UdCtlClose(app, KNT_PROTOCOL_SHARED_MEMORY);
}

void Core::close_app(UdAppHandle* app) {
    // Drops every connection that holds this record without calling UdCtlClose, and posts
    // kShutdownLParam to each one's window.
    std::erase_if(connections_, [this, app](const auto& c) {
        if (c->app != app) return false;
        // Its client would otherwise wait for events for ever (the server closes every
        // application this way before it stops).
        host_.post(c->window, message_, static_cast<std::uint32_t>(c->index),
                   mapx::kShutdownLParam);
        return true;
    });
}

std::int32_t Core::send_event(UdAppHandle* app, const KntEvent& event) {
    Connection* c = connection_of(app);
    if (!c) return UD_BAD_HANDLE;
    mapx::ConnectionMap& map = c->view->map();
    // Event notices carry kEventWParam plus the index; shutdown notices carry the bare index.
    const std::uint32_t wparam = mapx::kEventWParam + static_cast<std::uint32_t>(c->index);
    const auto overflow = [&](std::int32_t type) {
        // The number before c->sequence, with 1 wrapping to 65535 because take_sequence skips 0.
        const std::uint16_t previous = c->sequence == 1 ? 65535 : c->sequence - 1;
        host_.post(c->window, message_, wparam, mapx::event_lparam(type, previous));
        return mapx::kReplyMissing;
    };

    // ring_free gives no value when the client's read offset is unusable, and the event is then
    // refused with an overflow notice.
    const std::optional<std::uint32_t> free = mapx::ring_free(mapx::load(map.read), c->write);
    if (!free) {
        if (!c->badReadLogged) {
            char line[128];
            std::snprintf(line, sizeof line,
                          "mapxport: Connection %02d: read offset outside the ring, events "
                          "dropped\n",
                          c->index);
            log(line);
            c->badReadLogged = true;
        }
        return overflow(event.type);
    }
    const KntEvent* record = &event;
    mapx::RecordRule rule = mapx::record_rule(event.type);
    static KntEvent zero;  // built in place: nothing is allocated per event
    // When the event needs more room than is free, a zero event with period 50 is tried in its
    // place.
    if (*free < rule.room) {
        std::memset(&zero, 0, sizeof zero);
        zero.type = MX_ZERO_EVENT;
        zero.period = 50;
        record = &zero;
        rule = mapx::record_rule(MX_ZERO_EVENT);
    }
    // The record plus its header must fit in the free bytes; otherwise only the overflow notice is
    // posted.
    if (rule.length + sizeof(mapx::RecordHeader) > *free) return overflow(record->type);

    // The local offset advances and is published to the map, then the window is told the record's
    // type and sequence. The sequence moves on only after the post, so the notice names the record
    // just written.
    c->write = mapx::ring_write(map, c->write, c->sequence, *record, rule.length);
    mapx::store(map.write, c->write);
    host_.post(c->window, message_, wparam, mapx::event_lparam(record->type, c->sequence));
    take_sequence(*c);
    return UD_OK;
}

void Core::shut_down() {
    // Every window gets the shutdown notice before all connections are dropped; no UdCtlClose is
    // called here.
    for (auto& c : connections_)
        host_.post(c->window, message_, static_cast<std::uint32_t>(c->index),
                   mapx::kShutdownLParam);
    connections_.clear();
}

}  // namespace mapxport
