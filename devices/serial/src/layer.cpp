/*
 * Keeps one serial device for a layer: its port and handles, its record, a receive buffer and a
 * queue of unsent commands. UdDevOpen holds begin_open's lock while it calls open_port, identifies
 * the device with query, and ends with device_opened or abandon_port. close signals cancel_ before
 * taking that lock, so a query waiting on the port returns at once. Once open, parse reads and
 * frames one packet per call, flushes queued output and sends the set-up once its deadline has
 * passed.
 */
#include "kntdev/layer.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "kntdev/text.h"
#include "plat/event.h"
#include "plat/serial.h"
#include "plat/serial_ports.h"
#include "plat/wait.h"

namespace kntdev {

// cancel_ stays set after a close until the next begin_open resets it; cancelled() relies on that.
DeviceLayer::DeviceLayer() : cancel_(plat::create_event(true, false)) {}

DeviceLayer::~DeviceLayer() {
    if (has_port()) close();
    plat::close_handle(cancel_);
}

// Resetting under the lock means a close that came before this open does not cancel it.
std::unique_lock<std::mutex> DeviceLayer::begin_open() {
    std::unique_lock lock(opening_);
    plat::reset_event(cancel_);
    return lock;
}

// A port left from before is released without the closing log line.
void DeviceLayer::init(const UdCtlTable* services) {
    services_ = services ? *services : UdCtlTable{};
    sink_ = nullptr;
    // sink_ stays empty without a log service, so the framer skips its log lines.
    if (services_.UdCtlLog) sink_ = [this](std::string_view line) { log(line); };
    if (has_port()) release_port();
    open_ = false;
}

void DeviceLayer::log(std::string_view line) const {
    if (!services_.UdCtlLog) return;
    std::string text(line);
    services_.UdCtlLog(text.c_str());
}

void DeviceLayer::logf(const char* format, ...) const {
    if (!services_.UdCtlLog) return;
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    services_.UdCtlLog(line);
}

// loss_logged_ is reset only in open_port, so each opened port logs its loss once however often it
// is checked.
std::int32_t DeviceLayer::check_open() {
    if (!open_) return UD_NOT_OPEN;
    if (!plat::serial_lost(port_)) return UD_OK;
    if (!loss_logged_) {
        logf("UdDev: Lost %s on serial port %s\n", record_.deviceName, port_label_.c_str());
        loss_logged_ = true;
    }
    return UD_NOT_OPEN;
}

std::string DeviceLayer::port_label(const UdDeviceInfo& info) {
    return plat::serial_port_label(
        std::string_view(info.portName, strnlen(info.portName, sizeof info.portName)));
}

bool DeviceLayer::open_port(UdDeviceInfo& info) {
    if (has_port()) release_port();  // what is left of a port that hung up
    std::string_view name(info.portName, strnlen(info.portName, sizeof info.portName));
    port_label_ = port_label(info);
    plat::Handle port = plat::serial_open(name);
    if (port == plat::kNoHandle) {
        logf("UdDev: Cannot open serial port %s: %s\n", port_label_.c_str(),
             std::strerror(plat::last_error()));
        return false;
    }
    plat::Handle input = plat::kNoHandle;
    // Short-circuit order: the input handle is fetched only once configuration and the modem lines
    // succeeded, and any failure closes the port.
    if (!plat::serial_configure(port, plat::SerialSettings{}) ||
        !plat::serial_set_modem_lines(port, true, true) ||
        (input = plat::serial_input_handle(port)) == plat::kNoHandle) {
        logf("UdDev: Cannot set up serial port %s: %s\n", port_label_.c_str(),
             std::strerror(plat::last_error()));
        plat::serial_close(port);
        return false;
    }
    port_ = port;
    input_ = input;
    loss_logged_ = false;
    info.waitHandle = input;
    info.commHandle = port;
    info.overlapped = UdOverlapped{0, 0, 0, 0, input};
    return true;
}

void DeviceLayer::device_opened(const UdDeviceInfo& info, int setup_pause_ms) {
    // The buffer and any pending set-up from a former device are dropped before the record is
    // taken.
    buffer_.clear();
    setup_due_.reset();
    record_ = info;
    if (setup_pause_ms > 0)
        set_up_after(setup_pause_ms);
    else
        set_up();
    open_.store(true);  // last: a caller on another thread sees the layer complete
}

void DeviceLayer::abandon_port(UdDeviceInfo& info) {
    release_port();
    info.waitHandle = info.commHandle = plat::kNoHandle;
    info.overlapped = UdOverlapped{};
}

std::int32_t DeviceLayer::close() {
    // The event is set before the lock is taken, so a query blocked on it returns and the close
    // then waits for the open to finish. Only a device that finished opening gets the closing log
    // line.
    plat::set_event(cancel_);
    std::lock_guard opening(opening_);
    if (!has_port()) return UD_NOT_OPEN;
    if (open_)
        logf("UdDev: Closing %s on serial port %s\n", record_.deviceName, port_label_.c_str());
    release_port();
    return UD_OK;
}

void DeviceLayer::release_port() {
    // open_ drops first, and the queue is cleared while the port still exists so its output watch
    // can be undone.
    open_.store(false);
    clear_output();
    plat::serial_close(port_);
    plat::close_handle(input_);
    port_ = input_ = plat::kNoHandle;
}

std::string DeviceLayer::query(std::string_view command, int attempts,
                               std::chrono::milliseconds per_attempt, const Answer& answer) {
    using Clock = std::chrono::steady_clock;
    constexpr std::size_t kAttemptLimit = 10240;  // what one attempt gathers at most
    constexpr std::size_t kChunk = 1024;
    std::vector<unsigned char> seen(kAttemptLimit);
    const std::array<plat::Handle, 2> both{input_, cancel_};
    // Without its cancel event (it could not be made) a layer waits on the port alone.
    const auto handles = std::span(both).first(cancel_ == plat::kNoHandle ? 1 : 2);
    last_attempts_ = 0;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        ++last_attempts_;
        send(command);
        std::size_t count = 0;
        const auto deadline = Clock::now() + per_attempt;
        for (;;) {
            // Rounded up so that less than a millisecond left still waits instead of ending the
            // attempt early.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) break;
            const plat::WaitResult woke =
                plat::wait_for_handles(handles, static_cast<int>(left.count()));
            if (woke.status == plat::WaitStatus::timeout) break;
            // Index 1 is cancel_, set by a close; a wait that fails also ends the query with no
            // answer.
            if (woke.status != plat::WaitStatus::signaled || woke.index == 1) return {};
            // The command sent may still sit in the queue; it goes out as the port takes it.
            flush_output();
            const std::size_t room = std::min(kChunk, kAttemptLimit - count);
            long n = plat::serial_read(port_, std::span(seen).subspan(count, room));
            if (n < 0 && plat::serial_lost(port_)) return {};
            if (n <= 0) continue;
            count += static_cast<std::size_t>(n);
            auto bytes = std::span(seen).first(count);
            // The whole gathered text is searched each time, so an answer split across reads is
            // found once its window of bytes has come.
            std::size_t at = find_with_window(bytes, answer.text, answer.window);
            if (at != std::string_view::npos)
                return std::string(as_text(bytes.subspan(at, answer.window)));
            if (!answer.end.empty() &&
                find_with_window(bytes, answer.end, answer.end.size()) != std::string_view::npos)
                return {};
        }
    }
    return {};
}

bool DeviceLayer::cancelled() const {
    return cancel_ != plat::kNoHandle && plat::wait_for_handle(cancel_, 0);  // stays set
}

// Example: with 2040 bytes queued, a 10-byte command is dropped; only the first drop is logged,
// and output_dropping_ clears when the queue empties.
void DeviceLayer::send(std::string_view command, Command kind) {
    if (!has_port() || command.empty()) return;
    if (kind == Command::beep) {
        // The device beeps for the one still waiting: a burst of requests is one beep.
        for (const Queued& queued : output_)
            if (queued.kind == Command::beep) return;
    }
    if (output_bytes_ + command.size() > kOutputLimit) {
        if (!std::exchange(output_dropping_, true))
            log("UdDev: The device does not take commands; dropping them until it does\n");
        return;
    }
    output_.push_back({std::string(command), kind});
    output_bytes_ += command.size();
    flush_output();
}

// A short write trims the front command and stops. The port's output watch changes only when the
// wanted state changes, and output_watched_ follows only a call that succeeded, so a failed one is
// tried again on the next flush.
void DeviceLayer::flush_output() {
    while (!output_.empty()) {
        std::string& front = output_.front().bytes;
        long n = plat::serial_write(
            port_, std::span(reinterpret_cast<const unsigned char*>(front.data()), front.size()));
        if (n < 0) {  // the device is gone: nothing will take the rest
            clear_output();
            return;
        }
        const auto written = static_cast<std::size_t>(n);
        output_bytes_ -= written;
        if (written < front.size()) {
            front.erase(0, written);
            // Marked as started, so a beep is not merged into one the device already hears.
            output_.front().kind = Command::plain;
            break;
        }
        output_.pop_front();
    }
    if (output_.empty()) output_dropping_ = false;
    const bool watch = !output_.empty();
    if (watch != output_watched_ && plat::serial_want_output(port_, watch)) output_watched_ = watch;
}

void DeviceLayer::clear_output() {
    output_.clear();
    output_bytes_ = 0;
    output_dropping_ = false;
    if (output_watched_ && has_port()) plat::serial_want_output(port_, false);
    output_watched_ = false;
}

// Each command goes through send, so the queue limit applies to the set-up too.
void DeviceLayer::set_up() {
    for (const auto& command : setup_) send(command);
}

// Order: flush queued output, read at most one chunk, frame one packet, then schedule and send a
// due set-up. A read error on a lost port returns through check_open, which logs the loss. Packets
// left in the buffer wait for the next call.
std::int32_t DeviceLayer::parse(KntEvent* event, Protocol& protocol) {
    if (std::int32_t status = check_open(); status != UD_OK) return status;
    if (!event) return UD_BAD_VALUE;
    flush_output();
    auto room = buffer_.room();
    if (!room.empty()) {
        long n = plat::serial_read(port_, room);
        if (n > 0) buffer_.commit(static_cast<std::size_t>(n));
        if (n < 0 && plat::serial_lost(port_)) return check_open();
    }
    bool power_up = false;
    std::int32_t status = framer_.next(buffer_, protocol, *event, sink_, &power_up);
    if (power_up) set_up_after(kPowerUpPauseMs);
    finish_pause();
    return status;
}

// The later deadline wins: a reset at time t is due at t + 3000 ms, and a power-up report at t +
// 500, due at t + 1500, leaves it.
void DeviceLayer::set_up_after(int ms) {
    const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    if (setup_due_ && *setup_due_ >= due) return;  // a longer pause (a reset's) is running
    setup_due_ = due;
    plat::serial_wake_after(port_, ms);
}

void DeviceLayer::finish_pause() {
    if (!setup_due_ || std::chrono::steady_clock::now() < *setup_due_) return;
    setup_due_.reset();
    set_up();
}

std::int32_t DeviceLayer::reset(std::string_view command) {
    // Logged before the open check, so a reset of a closed layer is logged too; beep and rezero do
    // the same.
    log("UdDev: Reseting the device\n");
    if (std::int32_t status = check_open(); status != UD_OK) return status;
    send(command);
    set_up_after(kResetPauseMs);
    return UD_OK;
}

std::int32_t DeviceLayer::beep(const char* pattern, std::string (*command)(const char*)) {
    log("UdDev: Beeping the device\n");
    if (std::int32_t status = check_open(); status != UD_OK) return status;
    // The family's command is built only once the device is known open, and is queued as a beep so
    // a burst merges.
    send(command(pattern), Command::beep);
    return UD_OK;
}

std::int32_t DeviceLayer::rezero() {
    log("UdDev: Rezeroing the device\n");
    if (std::int32_t status = check_open(); status != UD_OK) return status;
    send("Z\r");
    return UD_OK;
}

std::int32_t DeviceLayer::out_of_band(const void* data, std::size_t limit) {
    if (std::int32_t status = check_open(); status != UD_OK) return status;
    // Unlike reset, beep and rezero, this logs only once the device is open.
    log("UdDev: Sending out of band message\n");
    send(std::string(out_of_band_text(data, limit)) + "\r");
    return UD_OK;
}

std::int32_t DeviceLayer::current_info(UdDeviceInfo* info) {
    if (std::int32_t status = check_open(); status != UD_OK) return status;
    if (!info) return UD_BAD_VALUE;
    *info = record_;
    return UD_OK;
}

}  // namespace kntdev
