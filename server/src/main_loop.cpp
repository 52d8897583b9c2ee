// The server's one loop: it waits at once on the serial port, the transports' handles and
// window messages, turns device input into events and passes them on.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "device_reopen.h"
#include "plat/serial.h"
#include "plat/termination_signals.h"
#include "plat/wait.h"
#include "plat/window.h"
#include "server.h"
#include "startup_report.h"

namespace motiond {
namespace {

constexpr int kIdleTimeoutMs = 2000;
constexpr int kZeroPeriodRepair = 50;
constexpr int kMaxWaitFailures = 10;
constexpr std::chrono::milliseconds kFirstReopenDelay{1000};
constexpr std::chrono::milliseconds kLastReopenDelay{30000};
constexpr std::chrono::seconds kWindowCheckPeriod{2};

struct LoopState {
    KntEvent event{};  // the device pass's record, reused for every parse
    KntEvent held{};   // the latest motion while the rate limiter is on
    KntEvent tick{};
    bool zeroSent = false;
    int waitFailures = 0;
    bool firstPass = true;
    std::chrono::steady_clock::time_point lastWake{};
    int timeLeftMs = 0;
    plat::Handle signals = plat::kNoHandle;
    bool deviceLost = false;  // looked for again at nextReopen
    DeviceReopen reopen;
    std::chrono::steady_clock::time_point nextReopen{};
    std::chrono::milliseconds reopenDelay{};
    std::chrono::steady_clock::time_point nextWindowCheck{};
    bool windowMissing = false;
};

LoopState& loop() {
    static LoopState state;
    return state;
}

bool rate_limited(std::int32_t eventsPerSecond) {
    return eventsPerSecond >= 1 && eventsPerSecond <= 999;
}

bool is_motion_type(std::int32_t type) {
    return type == MX_MOTION_EVENT || type == MX_COMBO_EVENT || type == MX_ZERO_EVENT;
}

bool all_axes_zero(const KntEvent& e) {
    return e.tx == 0 && e.ty == 0 && e.tz == 0 && e.rx == 0 && e.ry == 0 && e.rz == 0;
}

// Filters an event and hands it to dispatch; `repairedPeriod` replaces a period below 1.
void filter_and_dispatch(KntEvent& event, std::int32_t repairedPeriod) {
    Server& s = server();
    if (s.uiLoaded && s.ui.filter(&event) == UD_SKIP_EVENT) return;
    if (is_motion_type(event.type) && event.period < 1) {
        s.log.write("UdCtl: Event from UI filtering has zero period:\n");
        log_event(s.log, &event);
        event.period = repairedPeriod;
    }
    dispatch_event(&event);
}

constexpr std::string_view kDeviceLostLine =
    "UdCtl: Device connection lost, no longer waiting on the device.\n";

// The device stopped answering: stop waiting on it, saying why once. A lost device (its
// port hung up or went away) is looked for again; a layer that failed is not.
void forget_device_handle(std::string_view why = kDeviceLostLine, bool look_again = true) {
    Server& s = server();
    LoopState& l = loop();
    if (s.deviceHandleCount == 0) return;
    s.log.write(why);
    for (std::size_t i = 1; i < s.waitHandleCount; ++i) s.waitHandles[i - 1] = s.waitHandles[i];
    --s.waitHandleCount;
    s.deviceHandleCount = 0;
    if (!look_again || !s.device.open) return;
    if (s.device.close) s.device.close();  // gives the hung-up port back
    l.deviceLost = true;
    l.reopenDelay = kFirstReopenDelay;
    l.nextReopen = std::chrono::steady_clock::now() + l.reopenDelay;
}

void device_reopened(std::int32_t status, UdDeviceInfo info) {
    Server& s = server();
    LoopState& l = loop();
    if (status != UD_OK || info.waitHandle == plat::kNoHandle) {
        if (s.device.close) s.device.close();
        l.reopenDelay = std::min(l.reopenDelay * 2, kLastReopenDelay);
        l.nextReopen = std::chrono::steady_clock::now() + l.reopenDelay;
        return;
    }
    info.deviceName[sizeof info.deviceName - 1] = '\0';
    info.portName[sizeof info.portName - 1] = '\0';
    info.firmware[sizeof info.firmware - 1] = '\0';
    s.deviceInfo = info;
    for (std::size_t i = s.waitHandleCount; i > 0; --i) s.waitHandles[i] = s.waitHandles[i - 1];
    s.waitHandles[0] = info.waitHandle;
    ++s.waitHandleCount;
    s.deviceHandleCount = 1;
    l.deviceLost = false;
    s.log.writef("UdCtl: Device %s (%d) on %s is back, waiting on it again.\n",
                 s.device_type_name(info.deviceType).c_str(), info.deviceType, info.portName);
    arm_device_wait();
}

// A lost device plugged back in (its port there again, or answering again) is opened and
// identified by the layer, and waited on again without a restart. While the port is missing
// it is looked for every kFirstReopenDelay; a port that is there but does not answer is asked
// again less and less often. The identification runs on a thread of its own, since it waits
// for the device's answer.
void look_for_lost_device() {
    Server& s = server();
    LoopState& l = loop();
    if (!l.deviceLost) return;
    if (l.reopen.running()) {
        auto reopened = l.reopen.take();
        if (reopened) device_reopened(reopened->status, reopened->info);
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now < l.nextReopen) return;
    UdDeviceInfo info{};
    std::memcpy(info.portName, s.deviceInfo.portName, sizeof info.portName);
    const std::string_view port(info.portName, strnlen(info.portName, sizeof info.portName));
    if (!plat::serial_port_present(port)) {
        l.reopenDelay = kFirstReopenDelay;
        l.nextReopen = now + l.reopenDelay;
        return;
    }
    l.reopen.start(s.device.open, info);
}

// The wait's timeout, shortened so that a lost device is looked for on time (with the rate
// limiter on, the ticks wake the loop often enough).
int wait_timeout(int timeout) {
    LoopState& l = loop();
    if (!l.deviceLost || l.reopen.running()) return timeout;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(l.nextReopen -
                                                                   std::chrono::steady_clock::now())
                          .count();
    return static_cast<int>(std::clamp<long long>(left, 0, timeout));
}

// A layer that fails its parse (UD_ERROR, UD_INTERNAL_ERROR or a code the contract does not
// give a parse) would fail it again on every call: it counts as a lost device.
void forget_failed_device(std::int32_t result) {
    const std::string line = "UdCtl: Device layer failed to parse (status " +
                             std::to_string(result) + "), no longer waiting on the device.\n";
    forget_device_handle(line, false);
}

void device_pass() {
    Server& s = server();
    LoopState& l = loop();
    if (!s.device.parse) return;
    for (;;) {
        std::int32_t result = s.device.parse(&l.event);
        if (result == UD_OK) return;
        if (result == UD_NOT_OPEN) {
            forget_device_handle();
            return;
        }
        if (result == UD_SKIP_EVENT || result == UD_NOT_EVENT) continue;
        if (result != UD_IS_EVENT) {
            forget_failed_device(result);
            return;
        }
        KntEvent& event = l.event;
        if (is_motion_type(event.type) && event.period < 1) {
            s.log.write("UdCtl: Motion event from Dev layer has a zero period:\n");
            log_event(s.log, &event);
            event.period = kZeroPeriodRepair;
        }
        if (rate_limited(s.eventsPerSecond)) {
            if (event.type == MX_MOTION_EVENT || event.type == MX_COMBO_EVENT) {
                if (!all_axes_zero(event)) l.zeroSent = false;
                l.held = event;
                if (all_axes_zero(event)) l.held.type = MX_ZERO_EVENT;
                continue;
            }
            if (event.type == MX_ZERO_EVENT) {
                l.held = event;
                continue;
            }
        }
        filter_and_dispatch(event, kZeroPeriodRepair);
    }
}

// A held axis rescaled to the tick; a short period and a long tick saturate instead of
// overflowing the 32-bit field.
std::int32_t scale_axis(std::int32_t value, double factor) {
    constexpr double kMax = std::numeric_limits<std::int32_t>::max();
    constexpr double kMin = std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(std::clamp(value * factor, kMin, kMax));
}

void issue_tick(int tickMs) {
    LoopState& l = loop();
    KntEvent& tick = l.tick;
    if (l.held.type == MX_ZERO_EVENT) {
        if (l.zeroSent) return;
        tick = l.held;
        tick.period = tickMs;
        l.zeroSent = true;
    } else {
        // Nothing has been held yet: there is no motion to repeat.
        if (l.held.type == 0 || l.held.period < 1) return;
        tick = l.held;
        tick.type = MX_MOTION_EVENT;
        tick.period = tickMs;
        const double factor = static_cast<double>(tickMs) / l.held.period;
        tick.tx = scale_axis(l.held.tx, factor);
        tick.ty = scale_axis(l.held.ty, factor);
        tick.tz = scale_axis(l.held.tz, factor);
        tick.rx = scale_axis(l.held.rx, factor);
        tick.ry = scale_axis(l.held.ry, factor);
        tick.rz = scale_axis(l.held.rz, factor);
    }
    filter_and_dispatch(tick, tickMs);
}

void pump_messages() {
    Server& s = server();
    plat::Message message;
    while (plat::peek_message(message)) {
        if (message.message == plat::msg::quit && message.window == plat::kNoWindow) {
            server_window_proc(message);
            continue;
        }
        if (s.uiLoaded && s.ui.serviceRequest(&message) == UD_SKIP_EVENT) continue;
        plat::translate_message(message);
        plat::dispatch_message(message);
    }
}

void shut_down_from_window(const char* line) {
    Server& s = server();
    s.log.write(line);
    s.quit = true;
    terminate_ui_layer();
}

// The runtime folder emptied under the server (a temporary-file cleaner, a logout) takes its
// window with it: applications can no longer find the server and a second one could start.
// Seen twice in a row (a passing failure to read the folder is no reason to stop), the server
// shuts down in order instead of running on unreachable.
void check_own_window() {
    Server& s = server();
    LoopState& l = loop();
    const auto now = std::chrono::steady_clock::now();
    if (now < l.nextWindowCheck) return;
    l.nextWindowCheck = now + kWindowCheckPeriod;
    if (plat::find_window(kServerWindowClass) == s.window) {
        l.windowMissing = false;
        return;
    }
    if (!std::exchange(l.windowMissing, true)) return;
    std::fprintf(stderr,
                 "motiond: the runtime folder was emptied or taken over while the driver ran; "
                 "it shuts down (start it again)\n");
    shut_down_from_window(
        "UdCtl: The server window is gone from the runtime folder, shutting down.\n");
}

// A termination signal takes the same way out as the shutdown message: the loop ends and the
// layers are terminated in order, which gives the port back with its settings.
void shut_down_on_signal() {
    const std::string_view name = plat::take_termination_signal();
    if (name.empty()) return;
    shut_down_from_window(("UdCtl: Received " + std::string(name) + ", shutting down.\n").c_str());
}

}  // namespace

void finish_device_reopen() {
    loop().reopen.finish();
}

void arm_device_wait() {
    Server& s = server();
    if (s.deviceInfo.commHandle == 0 || s.deviceHandleCount == 0) return;
    for (;;) {
        switch (plat::serial_arm(s.deviceInfo.commHandle)) {
            case plat::SerialArm::completed:
                device_pass();
                if (s.deviceHandleCount == 0) return;
                continue;
            case plat::SerialArm::pending:
                return;
            case plat::SerialArm::lost:
                device_pass();  // lets the layer notice and report the loss itself
                forget_device_handle();
                return;
        }
    }
}

plat::LResult server_window_proc(const plat::Message& message) {
    Server& s = server();
    if (s.shutdownMessage != 0 && message.message == s.shutdownMessage) {
        shut_down_from_window("UdCtl: Shutdown message received, shutting down.\n");
        return 0;
    }
    switch (message.message) {
        case plat::msg::destroy:
            shut_down_from_window("UdCtl: Received WM_DESTROY, shutting down.\n");
            break;
        case plat::msg::close:
            shut_down_from_window("UdCtl: Received WM_CLOSE, shutting down.\n");
            break;
        case plat::msg::query_end_session:
            shut_down_from_window("UdCtl: Received WM_QUERYENDSESSION, shutting down.\n");
            break;
        case plat::msg::quit:
            shut_down_from_window("UdCtl: Received WM_QUIT, shutting down.\n");
            break;
        case plat::msg::end_session:
            shut_down_from_window("UdCtl: Received WM_ENDSESSION, shutting down.\n");
            break;
        default:
            break;
    }
    return plat::default_window_proc(message);
}

void run_main_loop() {
    Server& s = server();
    LoopState& l = loop();
    l.signals = plat::termination_signal_handle();
    while (!s.quit) {
        const bool limited = rate_limited(s.eventsPerSecond);
        const int tickMs = limited ? 1000 / s.eventsPerSecond : 0;
        int timeout = kIdleTimeoutMs;
        bool tickNow = false;
        if (limited) {
            auto now = std::chrono::steady_clock::now();
            if (l.firstPass) {
                l.timeLeftMs = tickMs;
                l.firstPass = false;
            } else {
                l.timeLeftMs -= static_cast<int>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(now - l.lastWake)
                        .count());
            }
            l.lastWake = now;
            if (l.timeLeftMs <= 0) {
                l.timeLeftMs = tickMs;
                tickNow = true;
            }

            timeout = l.timeLeftMs;
        } else {
            l.firstPass = true;
        }

        // The layers' handles, then the termination signals' (SIGTERM, SIGINT, SIGHUP).
        std::array<plat::Handle, kMaxWaitHandles + 1> handles{};
        std::copy_n(s.waitHandles.begin(), s.waitHandleCount, handles.begin());
        std::size_t handleCount = s.waitHandleCount;
        if (l.signals != plat::kNoHandle) handles[handleCount++] = l.signals;
        if (l.reopen.running()) handles[handleCount++] = l.reopen.done();
        plat::WaitResult woke{plat::WaitStatus::timeout, 0};
        if (!tickNow)
            woke = plat::wait_for_handles(std::span(handles.data(), handleCount),
                                          limited ? timeout : wait_timeout(timeout), true);
        // One arbitration per wake-up: the events it brings go where it chose.
        arbitrate_wake();
        switch (woke.status) {
            case plat::WaitStatus::timeout:
                if (limited) {
                    issue_tick(tickMs);
                    l.timeLeftMs = tickMs;
                    l.lastWake = std::chrono::steady_clock::now();
                }
                break;
            case plat::WaitStatus::signaled:
                if (woke.index >= s.waitHandleCount) {
                    // A finished reopen is taken after the pass.
                    if (handles[woke.index] == l.signals) shut_down_on_signal();
                } else if (woke.index < s.deviceHandleCount) {
                    device_pass();
                    arm_device_wait();
                } else {
                    std::size_t k = woke.index - s.deviceHandleCount;
                    if (k < s.transportHandleCount)
                        s.transports[s.transportOfHandle[k]].serviceRequest();
                }
                break;
            case plat::WaitStatus::failed:
                if (++l.waitFailures <= kMaxWaitFailures) {
                    s.log.writef("UdCtl: Wait error %d\n", plat::last_error());
                } else {
                    s.log.write("UdClt: Too many wait errors, shutting down.\n");
                    s.quit = true;
                }
                break;
            case plat::WaitStatus::message:
                // Requests that send events may arrive while the messages are pumped, after
                // this wake-up's arbitration and after the window in front changed: each of
                // their events arbitrates for itself.
                end_wake();
                pump_messages();
                break;
        }
        end_wake();
        look_for_lost_device();
        check_own_window();
    }
}

}  // namespace motiond
