// The client input library's exports: connections to the driver through the shared-memory
// protocol, and events taken from their rings when the driver's message arrives.
#include "mxappdll.h"

#include <algorithm>
#include <cstring>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "channel.h"
#include "knt/status.h"
#include "plat/shared_memory.h"
#include "ring_reader.h"

extern "C" {
MXAPPDLL_API std::int32_t KntErrorVal = MX_OK;
}

namespace mxclient {
namespace {

static_assert(sizeof(MxEvent) == 5124 && offsetof(MxEvent, period) == 44 &&
              offsetof(MxEvent, rest) == 48);
static_assert(sizeof(MxOpenData) == 276 && sizeof(MxMessageData) == 12);
static_assert(sizeof(MxDeviceInfo) == 144 && offsetof(MxDeviceInfo, firmware) == 16);
static_assert(sizeof(MxDriverInfo) == 268 && offsetof(MxDriverInfo, version) == 12 &&
              offsetof(MxDriverInfo, date) == 140);
static_assert(sizeof(MxPortInfo) == 268);

constexpr std::size_t kMaxNameLength = 255;

struct Connection {
    MxHandle handle = 0;
    int index = 0;
    std::uint32_t message = 0;
    plat::SharedMemory map;
    bool driverGone = false;
    mapx::ConnectionMap& ring() { return *static_cast<mapx::ConnectionMap*>(map.data()); }
};

struct State {
    std::mutex mutex;
    std::optional<Channel> channel;
    std::list<Connection> connections;
};

State& state() {
    static State instance;
    return instance;
}

// Request data, little-endian words and bytes in order.
class Request {
  public:
    Request& word(std::int32_t value) { return bytes(&value, 4); }
    Request& bytes(const void* data, std::size_t count) {
        const auto* from = static_cast<const std::uint8_t*>(data);
        bytes_.insert(bytes_.end(), from, from + count);
        return *this;
    }
    std::span<const std::uint8_t> data() const { return bytes_; }

  private:
    std::vector<std::uint8_t> bytes_;
};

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

std::int32_t initialize(State& s) {
    if (s.channel && s.channel->driver_alive()) return MX_OK;
    s.channel.reset();
    s.connections.clear();
    std::int32_t status = MX_NO_DRIVER;
    std::optional<Channel> channel = Channel::connect(status);
    if (!channel) return status;
    Reply reply;
    const Request version = Request().word(mapx::kProtocolMajor).word(mapx::kProtocolMinor);
    status = channel->call(mapx::kVersionCheck, version.data(), &reply);
    if (status != MX_OK) return status;
    if (reply.status != mapx::kReplyPresent) return status_of_reply(reply.status);
    if (word_at(reply, 0) != 0) return MX_WRONG_DRIVER;
    s.channel = std::move(channel);
    return MX_OK;
}

// A request with a reply; MX_OK with the reply present, or the failure.
std::int32_t ask(State& s, std::int32_t code, const Request& request, Reply& reply) {
    if (std::int32_t status = initialize(s); status != MX_OK) return status;
    if (std::int32_t status = s.channel->call(code, request.data(), &reply); status != MX_OK)
        return status;
    return status_of_reply(reply.status);
}

std::int32_t tell(State& s, std::int32_t code, const Request& request) {
    if (std::int32_t status = initialize(s); status != MX_OK) return status;
    return s.channel->call(code, request.data(), nullptr);
}

Connection* find(State& s, MxHandle handle) {
    for (Connection& c : s.connections)
        if (c.handle == handle && handle != 0) return &c;
    return nullptr;
}

// A request naming a connection of this program, without reply.
std::int32_t tell_connection(State& s, MxHandle handle, std::int32_t code, Request request) {
    if (!find(s, handle)) return MX_BAD_HANDLE;
    return tell(s, code,
                Request()
                    .word(static_cast<std::int32_t>(handle))
                    .bytes(request.data().data(), request.data().size()));
}

std::int32_t lowest_bit(std::uint32_t mask) {
    for (std::int32_t bit = 0; bit < 32; ++bit)
        if (mask & (1u << bit)) return bit;
    return -1;
}

// Runs an export with the state locked; its status goes to KntErrorVal, and nothing escapes.
template <typename Result, typename Body>
Result run(Result failure, Body body) {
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
        status = body(s);
        return status;
    });
}

}  // namespace
}  // namespace mxclient

using mxclient::Connection;
using mxclient::Reply;
using mxclient::Request;
using mxclient::State;

extern "C" {

std::int32_t MxInitialize(void) {
    return mxclient::run_status(mxclient::initialize);
}

void MxTerminate(void) {
    mxclient::run<int>(0, [](State& s, std::int32_t& status) {
        if (s.channel && s.channel->driver_alive()) {
            for (const Connection& c : s.connections)
                s.channel->call(mapx::kClose,
                                Request().word(static_cast<std::int32_t>(c.handle)).data(),
                                nullptr);
        }
        s.connections.clear();
        s.channel.reset();
        status = MX_OK;
        return 0;
    });
}

std::int32_t MxGetNumDevices(void) {
    return mxclient::run<std::int32_t>(-1, [](State& s, std::int32_t& status) {
        Reply reply;
        status = mxclient::ask(s, mapx::kGetNumDevices, Request(), reply);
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
        const bool known = id == 1 || id == -1;
        status = known ? MX_OK : MX_BAD_ID;
        return known ? 0 : -1;
    });
}

std::int32_t MxDispatch(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {
    return mxclient::run_status([](State&) { return MX_UNSUPPORTED; });
}

void MxOpenWinInit(MxOpenData* data, MxWindow window) {
    mxclient::run<int>(0, [&](State&, std::int32_t& status) {
        status = data ? MX_OK : MX_BAD_VALUE;
        if (data) {
            std::memset(data, 0, sizeof *data);
            data->window = window;
        }
        return 0;
    });
}

MxHandle MxOpen(const char* appName, std::int32_t, std::int32_t, std::int32_t mode,
                const MxOpenData* data) {
    return mxclient::run<MxHandle>(0, [&](State& s, std::int32_t& status) -> MxHandle {
        if (!appName || !data || data->window == 0) {
            status = MX_BAD_VALUE;
            return 0;
        }
        const std::string name(appName, strnlen(appName, mxclient::kMaxNameLength));
        Request request;
        request.word(static_cast<std::int32_t>(name.size() + 1))
            .bytes(name.c_str(), name.size() + 1)
            .word(0)  // not read
            .word(0)  // no option block
            .word(mode)
            .word(static_cast<std::int32_t>(data->window))
            .word(0)
            .word(0);
        Reply reply;
        status = mxclient::ask(s, mapx::kOpen, request, reply);
        if (status != MX_OK) return 0;
        mapx::OpenReply opened{};
        std::memcpy(&opened, reply.data.data(), std::min<std::size_t>(sizeof opened, reply.length));
        if (reply.length < sizeof opened || opened.handle == 0) {
            status = opened.status != MX_OK ? opened.status : MX_ERROR;
            return 0;
        }
        auto map = opened.index >= 0 && opened.index < mapx::kMaxConnections
                       ? plat::SharedMemory::open(mapx::connection_map_name(opened.index),
                                                  sizeof(mapx::ConnectionMap))
                       : std::nullopt;
        if (!map || map->size() < sizeof(mapx::ConnectionMap) || opened.message < 0xC000 ||
            opened.message > 0xFFFF) {
            s.channel->call(mapx::kClose,
                            Request().word(static_cast<std::int32_t>(opened.handle)).data(),
                            nullptr);
            status = MX_INTERNAL_ERROR;
            return 0;
        }
        s.connections.push_back(
            Connection{opened.handle, opened.index, opened.message, std::move(*map), false});
        status = opened.status;
        return opened.handle;
    });
}

std::int32_t MxClose(MxHandle handle) {
    return mxclient::run_status([handle](State& s) {
        std::int32_t status = mxclient::tell_connection(s, handle, mapx::kClose, Request());
        if (status == MX_BAD_HANDLE) return status;
        s.connections.remove_if([handle](const Connection& c) { return c.handle == handle; });
        return status == MX_NO_DRIVER ? MX_OK : status;
    });
}

void MxGetEventWinInit(MxMessageData* data, std::uint32_t message, std::uint32_t wparam,
                       std::uint32_t lparam) {
    mxclient::run<int>(0, [&](State&, std::int32_t& status) {
        status = data ? MX_OK : MX_BAD_VALUE;
        if (data) *data = MxMessageData{message, wparam, lparam};
        return 0;
    });
}

std::int32_t MxIsKinetraEvent(const MxMessageData* data, MxHandle handle) {
    return mxclient::run<std::int32_t>(0, [&](State& s, std::int32_t& status) {
        status = MX_OK;
        if (!data) return 0;
        for (const Connection& c : s.connections)
            if ((handle == 0 || c.handle == handle) && c.message == data->message) return 1;
        return 0;
    });
}

std::int32_t MxGetEvent(MxHandle handle, std::int32_t, const MxMessageData* data, MxEvent* event) {
    return mxclient::run_status([&](State& s) -> std::int32_t {
        if (!data || !event) return MX_BAD_VALUE;
        Connection* c = mxclient::find(s, handle);
        if (!c) return MX_BAD_HANDLE;
        if (data->message != c->message) return MX_NOT_EVENT;
        const auto index = static_cast<std::uint32_t>(c->index);
        if (data->wparam == mapx::kEventWParam + index) {
            switch (mxclient::read_record(c->ring(), *event)) {
                case mxclient::RingRead::event:
                    return MX_IS_EVENT;
                case mxclient::RingRead::empty:
                    return MX_SKIP_EVENT;  // overflow, or flushed
                case mxclient::RingRead::corrupt:
                    return MX_INTERNAL_ERROR;
            }
        }
        if (data->wparam == index && data->lparam == mapx::kShutdownLParam) {
            c->driverGone = true;
            return MX_NO_DRIVER;
        }
        return MX_SKIP_EVENT;  // a flush, or another connection's message
    });
}

std::int32_t MxRezero(MxHandle handle) {
    return mxclient::run_status(
        [handle](State& s) { return mxclient::tell_connection(s, handle, mapx::kRezero, {}); });
}

std::int32_t MxGrabDevice(MxHandle handle, std::int32_t value) {
    return mxclient::run_status([&](State& s) -> std::int32_t {
        if (!mxclient::find(s, handle)) return MX_BAD_HANDLE;
        Reply reply;
        const Request request = Request().word(static_cast<std::int32_t>(handle)).word(value);
        if (std::int32_t status = mxclient::ask(s, mapx::kGrabDevice, request, reply);
            status != MX_OK)
            return status;
        return mxclient::word_at(reply, 0);
    });
}

std::int32_t MxReleaseDevice(MxHandle handle) {
    return mxclient::run_status([handle](State& s) {
        return mxclient::tell_connection(s, handle, mapx::kReleaseDevice, {});
    });
}

std::int32_t MxSetUiMode(MxHandle handle, std::int32_t mode) {
    return mxclient::run_status([&](State& s) {
        return mxclient::tell_connection(s, handle, mapx::kSetUiMode, Request().word(mode));
    });
}

std::int32_t MxBeep(MxHandle handle, const char* pattern) {
    return mxclient::run_status([&](State& s) -> std::int32_t {
        if (!pattern) return MX_BAD_VALUE;
        const std::size_t length = strnlen(pattern, mapx::kDataSize - 8);
        return mxclient::tell_connection(s, handle, mapx::kBeep,
                                         Request().bytes(pattern, length).bytes("", 1));
    });
}

std::int32_t MxButtonPressed(const MxEvent* event) {
    return mxclient::run<std::int32_t>(-1, [event](State&, std::int32_t& status) {
        status = event ? MX_OK : MX_BAD_VALUE;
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
        if (!mxclient::find(s, handle)) return MX_BAD_HANDLE;
        std::memset(port, 0, sizeof *port);
        Reply reply;
        const Request request = Request().word(static_cast<std::int32_t>(handle));
        if (std::int32_t status = mxclient::ask(s, mapx::kGetDevicePort, request, reply);
            status != MX_OK)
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
        if (reply.length < 4 + sizeof *info) return MX_INTERNAL_ERROR;
        std::memcpy(info, reply.data.data() + 4, sizeof *info);
        info->version[sizeof info->version - 1] = '\0';
        info->date[sizeof info->date - 1] = '\0';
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
        if (!mxclient::find(s, handle)) return MX_BAD_HANDLE;
        Reply reply;
        const Request request = Request().word(static_cast<std::int32_t>(handle));
        if (std::int32_t status = mxclient::ask(s, mapx::kGetDeviceInfo, request, reply);
            status != MX_OK)
            return status;
        mapx::DeviceInfoReply out{};
        if (reply.length < sizeof out) return MX_INTERNAL_ERROR;
        std::memcpy(&out, reply.data.data(), sizeof out);
        *info = MxDeviceInfo{out.deviceType, out.numButtons, out.numDof, out.canBeep, {}};
        std::memcpy(info->firmware, out.firmware, sizeof info->firmware);
        info->firmware[sizeof info->firmware - 1] = '\0';
        return out.status;
    });
}

const char* KntErrorString(std::int32_t code) {
    if (code == MX_NO_LIBRARY) return "The Kinetra client input library could not be loaded.";
    const char* text = ud_status_text(code);
    return text ? text : "Unknown Kinetra status.";
}

}  // extern "C"
