#include "kntdev/layer.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "kntdev/text.h"
#include "plat/serial.h"

namespace kntdev {

DeviceLayer::~DeviceLayer() {
    if (has_port()) close();
}

void DeviceLayer::init(const UdCtlTable* services) {
    services_ = services ? *services : UdCtlTable{};
    sink_ = nullptr;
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

std::int32_t DeviceLayer::check_open() {
    if (!open_) return UD_NOT_OPEN;
    if (!plat::serial_lost(port_)) return UD_OK;
    if (!loss_logged_) {
        logf("UdDev: Lost %s on serial port %s\n", record_.deviceName, record_.portName);
        loss_logged_ = true;
    }
    return UD_NOT_OPEN;
}

bool DeviceLayer::open_port(UdDeviceInfo& info) {
    if (has_port()) release_port();  // what is left of a port that hung up
    std::string_view name(info.portName, strnlen(info.portName, sizeof info.portName));
    plat::Handle port = plat::serial_open(name);
    if (port == plat::kNoHandle) {
        logf("UdDev: Cannot open serial port %.*s: %s\n", static_cast<int>(name.size()),
             name.data(), std::strerror(plat::last_error()));
        return false;
    }
    plat::Handle input = plat::kNoHandle;
    if (!plat::serial_configure(port, plat::SerialSettings{}) ||
        !plat::serial_set_modem_lines(port, true, true) ||
        (input = plat::serial_input_handle(port)) == plat::kNoHandle) {
        logf("UdDev: Cannot set up serial port %.*s: %s\n", static_cast<int>(name.size()),
             name.data(), std::strerror(plat::last_error()));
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

void DeviceLayer::device_opened(const UdDeviceInfo& info) {
    buffer_.clear();
    setup_due_.reset();
    record_ = info;
    open_ = true;
}

void DeviceLayer::abandon_port(UdDeviceInfo& info) {
    release_port();
    info.waitHandle = info.commHandle = plat::kNoHandle;
    info.overlapped = UdOverlapped{};
}

std::int32_t DeviceLayer::close() {
    if (!has_port()) return UD_NOT_OPEN;
    if (open_) logf("UdDev: Closing %s on serial port %s\n", record_.deviceName, record_.portName);
    release_port();
    return UD_OK;
}

void DeviceLayer::release_port() {
    plat::serial_close(port_);
    plat::close_handle(input_);
    port_ = input_ = plat::kNoHandle;
    open_ = false;
}

std::string DeviceLayer::query(std::string_view command, int attempts, int polls, int poll_ms,
                               std::string_view needle, std::size_t window) {
    constexpr std::size_t kChunk = 1024;
    std::vector<unsigned char> seen;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        send(command);
        seen.assign(static_cast<std::size_t>(polls) * kChunk, 0);
        std::size_t count = 0;
        for (int poll = 0; poll < polls; ++poll) {
            sleep_ms(poll_ms);
            long n = plat::serial_read(port_, std::span(seen).subspan(count, kChunk));
            if (n < 0 && plat::serial_lost(port_)) return {};
            if (n <= 0) continue;
            count += static_cast<std::size_t>(n);
            auto bytes = std::span(seen).first(count);
            std::size_t at = find_with_window(bytes, needle, window);
            if (at != std::string_view::npos)
                return std::string(as_text(bytes.subspan(at, window)));
        }
    }
    return {};
}

void DeviceLayer::send(std::string_view command) {
    plat::serial_write(
        port_, std::span(reinterpret_cast<const unsigned char*>(command.data()), command.size()));
}

void DeviceLayer::set_up() {
    for (const auto& command : setup_) send(command);
}

std::int32_t DeviceLayer::parse(KntEvent* event, Protocol& protocol) {
    if (std::int32_t status = check_open(); status != UD_OK) return status;
    if (!event) return UD_BAD_VALUE;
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
    log("UdDev: Reseting the device\n");
    if (std::int32_t status = check_open(); status != UD_OK) return status;
    send(command);
    set_up_after(kResetPauseMs);
    return UD_OK;
}

std::int32_t DeviceLayer::beep(const char* pattern, std::string (*command)(const char*)) {
    log("UdDev: Beeping the device\n");
    if (std::int32_t status = check_open(); status != UD_OK) return status;
    send(command(pattern));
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

void sleep_ms(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace kntdev
