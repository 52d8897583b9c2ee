// What both device layers share around a port: the server's log entry, the port record, the
// port itself, reads, writes, identification polling and the parse step.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "knt/layers.h"
#include "knt/records.h"
#include "kntdev/framing.h"
#include "plat/handle.h"

namespace kntdev {

class DeviceLayer {
  public:
    DeviceLayer() = default;
    DeviceLayer(const DeviceLayer&) = delete;
    DeviceLayer& operator=(const DeviceLayer&) = delete;
    ~DeviceLayer();  // an unloaded layer closes its port

    // Copies the service table (null: no services) and marks the layer closed.
    void init(const UdCtlTable* services);

    void log(std::string_view line) const;
    void logf(const char* format, ...) const __attribute__((format(printf, 2, 3)));

    // UD_OK while a device is open and its port works; UD_NOT_OPEN otherwise. The first call
    // that finds the port hung up logs the loss.
    std::int32_t check_open();
    bool has_port() const { return port_ != plat::kNoHandle; }

    // Opens and sets up the port named in info.portName and puts its handles into `info`.
    // False when the port cannot be opened or set up (nothing stays open).
    bool open_port(UdDeviceInfo& info);
    // Marks the device open with `info` as its record; empties the receive buffer.
    void device_opened(const UdDeviceInfo& info);
    // Closes the port after a failed identification and clears the caller's handles.
    void abandon_port(UdDeviceInfo& info);
    // UdDevClose and UdDevTerm: logs, closes the port; UD_NOT_OPEN when nothing was open.
    std::int32_t close();

    // Sends `query` up to `attempts` times; after each send, polls `polls` times (sleeping
    // `poll_ms` first) and looks for `needle` with `window` bytes from its start on. Returns
    // those bytes, or an empty string.
    std::string query(std::string_view query, int attempts, int polls, int poll_ms,
                      std::string_view needle, std::size_t window);

    // Writes a command; failures are ignored as the device protocol has no answer to them.
    void send(std::string_view command);

    // The commands that set the device up: sent once it is open, after a power-up report and
    // after a reset.
    void set_setup_commands(std::vector<std::string> commands) { setup_ = std::move(commands); }
    void set_up();

    // UdDevParse: reads what the port holds and frames at most one packet; a power-up report
    // is followed by a pause and the set-up.
    std::int32_t parse(KntEvent* event, Protocol& protocol);
    // UdDevReset: sends `command`, gives the device time to restart and sets it up again.
    std::int32_t reset(std::string_view command);
    // The pauses a device needs after a power-up report and after a reset before it takes
    // commands again. They never sleep in the server's loop: the set-up is due at a deadline,
    // the port's wait handle wakes the loop then, and the next parse sends it.
    static constexpr int kPowerUpPauseMs = 1000;
    static constexpr int kResetPauseMs = 3000;
    // UdDevBeep; `command` makes the family's beep command once the device is known open.
    std::int32_t beep(const char* pattern, std::string (*command)(const char* pattern));
    std::int32_t rezero();
    // UdDevOutOfBand: sends the record's text, at most `limit` characters.
    std::int32_t out_of_band(const void* data, std::size_t limit);
    std::int32_t current_info(UdDeviceInfo* info);

    UdDeviceInfo& record() { return record_; }

  private:
    void release_port();
    void set_up_after(int ms);
    void finish_pause();  // sends the set-up once its deadline has passed

    UdCtlTable services_{};
    LogSink sink_;
    UdDeviceInfo record_{};
    std::vector<std::string> setup_;
    std::optional<std::chrono::steady_clock::time_point> setup_due_;
    ReceiveBuffer buffer_;
    Framer framer_;
    plat::Handle port_ = plat::kNoHandle;
    plat::Handle input_ = plat::kNoHandle;
    bool open_ = false;
    bool loss_logged_ = false;
};

void sleep_ms(int ms);

// Runs an export's body so that no exception leaves the library.
template <typename Body>
std::int32_t guarded(Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return UD_INTERNAL_ERROR;
    }
}

}  // namespace kntdev
