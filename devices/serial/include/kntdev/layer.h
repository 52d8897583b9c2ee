// What both device layers share around a port: the server's log entry, the port record, the
// port itself, reads, queued writes, identification and the parse step.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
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

// What an identification exchange looks for in the device's answer.
struct Answer {
    std::string_view text;   // where the identification starts
    std::size_t window;      // the bytes wanted from there on
    std::string_view end{};  // seen without the text: the device answered past the query
};

// The layer's calls come from the caller's one thread, except that UdDevClose and UdDevTerm
// may come from another thread while UdDevOpen identifies a device (a driver looking for a
// device in the background): they cancel the identification and wait for it to stop. While a
// device is not open every other call answers UD_NOT_OPEN without touching the port.
class DeviceLayer {
  public:
    DeviceLayer();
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

    // Held by UdDevOpen while it opens and identifies: a close from another thread waits for
    // it after cancelling the identification.
    [[nodiscard]] std::unique_lock<std::mutex> begin_open();

    // How log lines name the port of a device record: "COM1 (/dev/ttyUSB0)".
    static std::string port_label(const UdDeviceInfo& info);

    // Opens and sets up the port named in info.portName and puts its handles into `info`.
    // False when the port cannot be opened or set up (nothing stays open).
    bool open_port(UdDeviceInfo& info);
    // Marks the device open with `info` as its record, empties the receive buffer and sends the
    // set-up: now, or once the device has had `setup_pause_ms` to settle (see set_up_after).
    // The layer counts as open only when all of it is done.
    void device_opened(const UdDeviceInfo& info, int setup_pause_ms = 0);
    // Closes the port after a failed identification and clears the caller's handles.
    void abandon_port(UdDeviceInfo& info);
    // UdDevClose and UdDevTerm: logs, closes the port; UD_NOT_OPEN when nothing was open.
    std::int32_t close();

    // Sends `command` up to `attempts` times; after each send, reads what the port brings as
    // it comes, for at most `per_attempt`, and looks for the answer's text with its window of
    // bytes. Returns those bytes, or an empty string when the attempts ran out, the answer's
    // end was seen first, or a close cancelled the wait. Nothing sleeps a fixed time: an answer
    // that comes at once ends the wait at once.
    std::string query(std::string_view command, int attempts, std::chrono::milliseconds per_attempt,
                      const Answer& answer);
    // Whether a close from another thread cancelled the identification.
    bool cancelled() const;
    // Whether the last query's answer came to its first sending.
    bool answered_first_time() const { return last_attempts_ == 1; }

    // Queues a command and writes what the port takes now; the rest goes out as the port
    // takes it (see parse). Past kOutputLimit queued bytes commands are dropped, with one log
    // line until the queue drains; a beep while another waits unsent is merged into it.
    enum class Command { plain, beep };
    void send(std::string_view command, Command kind = Command::plain);
    static constexpr std::size_t kOutputLimit = 2048;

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
    static constexpr int kOpenPauseMs = 1000;
    // UdDevBeep; `command` makes the family's beep command once the device is known open.
    std::int32_t beep(const char* pattern, std::string (*command)(const char* pattern));
    std::int32_t rezero();
    // UdDevOutOfBand: sends the record's text, at most `limit` characters.
    std::int32_t out_of_band(const void* data, std::size_t limit);
    std::int32_t current_info(UdDeviceInfo* info);

    UdDeviceInfo& record() { return record_; }

  private:
    struct Queued {
        std::string bytes;
        Command kind;
    };

    void release_port();
    // Sends the set-up once the device has had `ms` to settle, without sleeping: the port's
    // wait handle wakes the caller's loop then, and the next parse sends it.
    void set_up_after(int ms);
    void finish_pause();  // sends the set-up once its deadline has passed
    void flush_output();  // writes what the port takes of the queue
    void clear_output();

    UdCtlTable services_{};
    LogSink sink_;
    UdDeviceInfo record_{};
    std::string port_label_;  // taken at open: a port that hangs up may lose its map entry
    std::vector<std::string> setup_;
    std::optional<std::chrono::steady_clock::time_point> setup_due_;
    ReceiveBuffer buffer_;
    Framer framer_;
    int last_attempts_ = 0;
    std::deque<Queued> output_;
    std::size_t output_bytes_ = 0;
    bool output_watched_ = false;  // the port wakes the loop when it takes output again
    bool output_dropping_ = false;
    plat::Handle port_ = plat::kNoHandle;
    plat::Handle input_ = plat::kNoHandle;
    std::atomic<bool> open_{false};
    bool loss_logged_ = false;
    std::mutex opening_;
    plat::Handle cancel_ = plat::kNoHandle;  // set by a close that ends an identification
};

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
