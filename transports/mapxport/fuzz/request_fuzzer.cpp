// Arbitrary request areas, events and ring offsets through the driver's protocol core, with the
// client's ring reader on the same maps: nothing may crash, hang or touch memory outside the
// request area, the maps and the event record.
//
// The input is a list of operations, each one byte followed by its operands:
//   0: a request area (up to 528 bytes, zero-filled after the input) served by the driver
//   1: an event (type byte, application byte) sent to an application
//   2: a map (byte) gets a read and a write offset (4 + 4 bytes) from the input
//   3: the client reads the next record of a map (byte)
//   4: the server forgets an application (byte)
//   5: a reply (length byte, then that many bytes) read by the client library's decoders, and
//      request data (the same bytes) read by the driver's open decoder
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <memory>

#include "core.h"
#include "mapx/codec.h"
#include "mapx/ring_reader.h"

namespace {

class Input {
  public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    std::uint8_t byte() { return empty() ? 0 : data_[at_++]; }
    std::uint32_t word() {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(byte()) << (8 * i);
        return value;
    }
    std::size_t take(void* out, std::size_t count) {
        count = std::min(count, size_ - std::min(at_, size_));
        std::memcpy(out, data_ + at_, count);
        at_ += count;
        return count;
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

std::map<int, mapx::ConnectionMap*> g_maps;
std::deque<UdAppHandle> g_apps;

class MemoryMap final : public mapxport::MapView {
  public:
    explicit MemoryMap(int index) : index_(index) { g_maps[index] = map_.get(); }
    ~MemoryMap() override { g_maps.erase(index_); }
    mapx::ConnectionMap& map() override { return *map_; }

  private:
    int index_;
    std::unique_ptr<mapx::ConnectionMap> map_ = std::make_unique<mapx::ConnectionMap>();
};

class MemoryHost final : public mapxport::Host {
  public:
    std::unique_ptr<mapxport::MapView> create_map(int index) override {
        if (g_maps.count(index)) return nullptr;
        return std::make_unique<MemoryMap>(index);
    }
    void post(KntWindow, std::uint32_t, std::uint32_t, std::uint32_t) override {}
    void release_client() override {}
    std::uint32_t random_word() override { return 1; }
    // Window n belongs to process n: an open whose two words agree is served.
    std::uint32_t window_process(KntWindow window) override { return window; }
};

UdCtlTable services() {
    UdCtlTable t{};
    t.UdCtlLog = [](const char*) {};
    t.UdCtlOpen = [](const char*, std::int32_t, UdConnectRequest* request, std::int32_t,
                     std::int32_t* status) -> UdAppHandle* {
        *status = UD_OK;
        if (g_apps.size() >= 200) return nullptr;
        UdAppHandle& app = g_apps.emplace_back();
        app.request = *request;
        return &app;
    };
    t.UdCtlClose = [](UdAppHandle*, std::int32_t) { return std::int32_t{0}; };
    t.UdCtlBeep = [](const char*) { return std::int32_t{0}; };
    t.UdCtlGetDeviceInfo = [](UdDeviceInfo* info) {
        *info = UdDeviceInfo{};
        return std::int32_t{0};
    };
    t.UdCtlGrabDevice = [](UdAppHandle*, std::int32_t, std::uint32_t) { return std::int32_t{0}; };
    t.UdCtlOutOfBand = [](void*) { return std::int32_t{0}; };
    t.UdCtlReleaseDevice = [](UdAppHandle*, std::uint32_t) { return std::int32_t{0}; };
    t.UdCtlRezero = [] { return std::int32_t{0}; };
    t.UdCtlSetUIMode = [](UdAppHandle*, std::int32_t) { return std::int32_t{0}; };
    t.UdCtlSendEvent = [](KntEvent*) { return std::int32_t{0}; };
    t.UdCtlShutdown = [] {};
    t.UdCtlSetFlags = [](std::int32_t*) {};
    return t;
}

mapx::ConnectionMap* map_at(std::uint8_t choice) {
    if (g_maps.empty()) return nullptr;
    auto it = g_maps.begin();
    std::advance(it, choice % g_maps.size());
    return it->second;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MemoryHost host;
    const UdCtlTable table = services();
    const UdDriverVersion version = knt_driver_version();
    {
        mapxport::Core core(host, table, version, 0xC000);
        Input in(data, size);
        auto area = std::make_unique<mapx::RequestArea>();
        auto event = std::make_unique<KntEvent>();
        auto record = std::make_unique<KntEvent>();
        while (!in.empty()) {
            switch (in.byte() % 6) {
                case 0:
                    std::memset(area.get(), 0, sizeof *area);
                    in.take(area.get(), sizeof *area);
                    core.serve(*area);
                    break;
                case 1: {
                    std::memset(event.get(), 0, sizeof *event);
                    event->type = in.byte() % 10;
                    event->tx = static_cast<std::int32_t>(in.word());
                    const std::uint8_t app = in.byte();
                    if (!g_apps.empty()) core.send_event(&g_apps[app % g_apps.size()], *event);
                    break;
                }
                case 2:
                    if (mapx::ConnectionMap* map = map_at(in.byte())) {
                        map->read = in.word();
                        map->write = in.word();
                    }
                    break;
                case 3:
                    if (mapx::ConnectionMap* map = map_at(in.byte()))
                        mapx::read_record(*map, *record);
                    break;
                case 4:
                    if (!g_apps.empty()) core.close_app(&g_apps[in.byte() % g_apps.size()]);
                    break;
                case 5: {
                    std::uint8_t reply[mapx::kDataSize];
                    const std::size_t length = in.take(reply, in.byte());
                    const std::span<const std::uint8_t> bytes(reply, length);
                    mapx::decode_open_reply(bytes);
                    mapx::decode_device_info_reply(bytes);
                    mapx::decode_driver_info_reply(bytes);
                    if (auto open = mapx::decode_open(bytes))
                        mapx::decode_open(mapx::encode_open(*open));
                    break;
                }
            }
        }
        core.shut_down();
    }
    g_apps.clear();
    return 0;
}
