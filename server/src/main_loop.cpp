// The server's one loop: it waits at once on the serial port, the transports' handles and
// window messages, turns device input into events and passes them on.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "plat/handle.h"
#include "plat/serial.h"
#include "plat/serial_ports.h"
#include "plat/termination_signals.h"
#include "plat/wait.h"
#include "plat/window.h"
#include "server.h"
#include "startup_report.h"

namespace motiond {
namespace {

constexpr int kZeroPeriodRepair = 50;
constexpr int kMaxWaitFailures = 10;

bool is_motion_type(std::int32_t type) {
    return type == MX_MOTION_EVENT || type == MX_COMBO_EVENT || type == MX_ZERO_EVENT;
}

constexpr std::string_view kDeviceLostLine =
    "UdCtl: Device connection lost, no longer waiting on the device.\n";

}  // namespace

// Filters an event and hands it to dispatch; `repairedPeriod` replaces a period below 1.
void Server::filter_and_dispatch(KntEvent& event, std::int32_t repairedPeriod) {
    if (uiLoaded_ && ui_.filter(&event) == UD_SKIP_EVENT) return;
    if (is_motion_type(event.type) && event.period < 1) {
        log_.write("UdCtl: Event from UI filtering has zero period:\n");
        log_event(log_, &event);
        event.period = repairedPeriod;
    }
    dispatch_event(&event);
}

// The device stopped answering: stop waiting on it, saying why once. A lost device (its
// port hung up or went away) is looked for again; a layer that failed is not.
void Server::forget_device_handle(std::string_view why, bool lookAgain) {
    if (deviceHandleCount_ == 0) return;
    log_.write(why);
    for (std::size_t i = 1; i < waitHandleCount_; ++i) waitHandles_[i - 1] = waitHandles_[i];
    --waitHandleCount_;
    deviceHandleCount_ = 0;
    if (uiLoaded_ && ui_.deviceState) ui_.deviceState(0);
    if (!lookAgain || !device_.open) return;
    if (device_.close) device_.close();  // gives the hung-up port back
    reconnect_.lost(std::chrono::steady_clock::now());
}

// A lost device plugged back in (its port there again, or answering again) is opened and
// identified by the layer, and waited on again without a restart. The identification runs on
// a thread of its own (reopen_), since it waits for the device's answer.
void Server::look_for_lost_device() {
    if (reopen_.running()) {
        if (auto reopened = reopen_.take()) device_reopened(reopened->status, reopened->info);
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!reconnect_.due(now)) return;
    UdDeviceInfo info{};
    std::memcpy(info.portName, deviceInfo_.portName, sizeof info.portName);
    const std::string_view port(info.portName, strnlen(info.portName, sizeof info.portName));
    if (!plat::serial_port_present(port)) {
        reconnect_.port_missing(now);
        return;
    }
    reopen_.start(device_.open, info);
}

void Server::device_reopened(std::int32_t status, UdDeviceInfo info) {
    if (status != UD_OK || info.waitHandle == plat::kNoHandle) {
        if (device_.close) device_.close();
        reconnect_.open_failed(std::chrono::steady_clock::now());
        return;
    }
    info.deviceName[sizeof info.deviceName - 1] = '\0';
    info.portName[sizeof info.portName - 1] = '\0';
    info.firmware[sizeof info.firmware - 1] = '\0';
    deviceInfo_ = info;
    for (std::size_t i = waitHandleCount_; i > 0; --i) waitHandles_[i] = waitHandles_[i - 1];
    waitHandles_[0] = info.waitHandle;
    ++waitHandleCount_;
    deviceHandleCount_ = 1;
    reconnect_.found();
    if (uiLoaded_ && ui_.deviceState) ui_.deviceState(1);
    log_.writef("UdCtl: Device %s (%d) on %s is back, waiting on it again.\n",
                device_type_name(info.deviceType).c_str(), info.deviceType,
                plat::serial_port_label(info.portName).c_str());
    arm_device_wait();
}

void Server::device_pass() {
    if (!device_.parse) return;
    for (;;) {
        std::int32_t result = device_.parse(&event_);
        if (result == UD_OK) return;
        if (result == UD_NOT_OPEN) {
            forget_device_handle(kDeviceLostLine);
            return;
        }
        if (result == UD_SKIP_EVENT || result == UD_NOT_EVENT) continue;
        if (result != UD_IS_EVENT) {
            // A layer that fails its parse (UD_ERROR, UD_INTERNAL_ERROR or a code the contract
            // does not give a parse) would fail it again on every call.
            forget_device_handle("UdCtl: Device layer failed to parse (status " +
                                     std::to_string(result) +
                                     "), no longer waiting on the device.\n",
                                 false);
            return;
        }
        if (is_motion_type(event_.type) && event_.period < 1) {
            log_.write("UdCtl: Motion event from Dev layer has a zero period:\n");
            log_event(log_, &event_);
            event_.period = kZeroPeriodRepair;
        }
        if (RateLimiter::enabled(eventsPerSecond_) && limiter_.hold(event_)) continue;
        filter_and_dispatch(event_, kZeroPeriodRepair);
    }
}

void Server::issue_tick(int tickMs) {
    const KntEvent* tick = limiter_.tick(tickMs);
    if (!tick) return;
    KntEvent event = *tick;
    filter_and_dispatch(event, tickMs);
}

void Server::pump_messages() {
    plat::Message message;
    while (plat::peek_message(message)) {
        if (message.message == plat::msg::quit && message.window == plat::kNoWindow) {
            window_proc(message);
            continue;
        }
        if (uiLoaded_ && ui_.serviceRequest(&message) == UD_SKIP_EVENT) continue;
        plat::translate_message(message);
        plat::dispatch_message(message);
    }
}

void Server::shut_down_from_window(const std::string& line) {
    log_.write(line);
    if (shutdown_waits_for_answers()) return;
    quit_ = true;
    terminate_ui_layer();
}

// Nothing is polled: a window that went away (an application's process ended, a window file
// left the folder) is reported by the platform, and only then are the windows looked at.
void Server::notice_lost_windows() {
    const std::uint64_t lost = plat::lost_window_count();
    if (lost == windowsLostSeen_) return;
    windowsLostSeen_ = lost;
    arbiter_.close_gone_applications();
    check_own_window();
}

// The UI layer may first have questions for the user (unsaved changes): the server serves on
// while they are open and ends once they are answered, or after kExitAnswerBound without an
// answer (end_when_answered). A further request meanwhile changes nothing: the bound already
// ends the wait.
bool Server::shutdown_waits_for_answers() {
    const bool wasOpen = exitQuestions_.open();
    if (exitQuestions_.begin(uiLoaded_ ? ui_.readyToExit : nullptr,
                             std::chrono::steady_clock::now()) != ExitQuestions::State::open)
        return false;
    if (!wasOpen) log_.write("UdCtl: Waiting for the answers of the UI layer to shut down.\n");
    return true;
}

void Server::end_when_answered() {
    switch (exitQuestions_.poll(std::chrono::steady_clock::now())) {
        case ExitQuestions::State::none:
        case ExitQuestions::State::open:
            return;
        case ExitQuestions::State::answered:
            log_.write("UdCtl: The UI layer's questions are answered.\n");
            break;
        case ExitQuestions::State::unanswered:
            log_.write("UdCtl: No answer from the UI layer in time, shutting down without it.\n");
            break;
    }
    quit_ = true;  // the shutdown sequence tells the layers in order
}

// The runtime folder emptied under the server (a temporary-file cleaner, a logout) takes its
// window with it: applications can no longer find the server and a second one could start.
// The server then shuts down in order instead of running on unreachable. Only a proven absence
// counts: a folder that cannot be read (out of descriptors) still holds the server's window.
void Server::check_own_window() {
    if (plat::find_window(kServerWindowClass) == window_) return;
    std::fprintf(stderr,
                 "motiond: the runtime folder was emptied or taken over while the driver ran; "
                 "it shuts down (start it again)\n");
    shut_down_from_window(
        "UdCtl: The server window is gone from the runtime folder, shutting down.\n");
}

// A termination signal takes the same way out as the shutdown message: the loop ends and the
// layers are terminated in order, which gives the port back with its settings.
void Server::shut_down_on_signal() {
    const std::string_view name = plat::take_termination_signal();
    if (name.empty()) return;
    shut_down_from_window("UdCtl: Received " + std::string(name) + ", shutting down.\n");
}

void Server::arm_device_wait() {
    if (deviceInfo_.commHandle == 0 || deviceHandleCount_ == 0) return;
    for (;;) {
        switch (plat::serial_arm(deviceInfo_.commHandle)) {
            case plat::SerialArm::completed:
                device_pass();
                if (deviceHandleCount_ == 0) return;
                continue;
            case plat::SerialArm::pending:
                return;
            case plat::SerialArm::lost:
                device_pass();  // lets the layer notice and report the loss itself
                forget_device_handle(kDeviceLostLine);
                return;
        }
    }
}

plat::LResult Server::window_proc(const plat::Message& message) {
    if (shutdownMessage_ != 0 && message.message == shutdownMessage_) {
        shut_down_from_window("UdCtl: Shutdown message received, shutting down.\n");
        // Tells a stopping "-shutdown" to allow for the user's answers.
        return exitQuestions_.open() ? kShutdownAwaitsAnswers : 0;
    }
    if (applicationCountMessage_ != 0 && message.message == applicationCountMessage_)
        return static_cast<plat::LResult>(std::distance(apps_.begin(), apps_.end()));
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

// What woke the loop, the UI layer's toolkit aside.
void Server::serve_wake(plat::WaitResult woke, bool limited, int tickMs) {
    // One arbitration per wake-up: the events it brings go where it chose.
    arbiter_.begin_wake();
    switch (woke.status) {
        case plat::WaitStatus::timeout:
            if (limited) {
                issue_tick(tickMs);
                limiter_.ticked(eventsPerSecond_, std::chrono::steady_clock::now());
            }
            break;
        case plat::WaitStatus::signaled:
            if (woke.index >= waitHandleCount_) {
                // A finished reopen is taken after the pass.
                if (woke.index == waitHandleCount_ && signals_ != plat::kNoHandle)
                    shut_down_on_signal();
            } else if (woke.index < deviceHandleCount_) {
                device_pass();
                arm_device_wait();
            } else {
                std::size_t k = woke.index - deviceHandleCount_;
                if (k < transportHandleCount_) transports_[transportOfHandle_[k]].serviceRequest();
            }
            break;
        case plat::WaitStatus::failed:
            if (++waitFailures_ <= kMaxWaitFailures) {
                log_.writef("UdCtl: Wait error %d\n", plat::last_error());
            } else {
                log_.write("UdClt: Too many wait errors, shutting down.\n");
                quit_ = true;
            }
            break;
        case plat::WaitStatus::message:
            // Requests that send events may arrive while the messages are pumped, after
            // this wake-up's arbitration and after the window in front changed: each of
            // their events arbitrates for itself.
            arbiter_.end_wake();
            pump_messages();
            break;
        case plat::WaitStatus::descriptor:  // the toolkit's, served by its round
            break;
    }
    arbiter_.end_wake();
}

// The loop waits on everything at once: the layers' handles, the termination signals, window
// messages and the UI layer's toolkit (uiWait_). Device input and requests go first; the
// toolkit runs when it alone woke the wait or its deadline came.
void Server::run_main_loop() {
    signals_ = plat::termination_signal_handle();
    if (!plat::watch_window_folder())
        log_.writef(
            "UdCtl: Cannot watch the runtime folder (error %d); a cleaner emptying it "
            "goes unnoticed.\n",
            plat::last_error());
    while (!quit_) {
        if (std::exchange(quitRequested_, false) && !shutdown_waits_for_answers()) {
            quit_ = true;
            break;
        }
        const bool limited = RateLimiter::enabled(eventsPerSecond_);
        const int tickMs = limited ? 1000 / eventsPerSecond_ : 0;
        int timeout = plat::kInfinite;  // nothing is polled while nothing happens
        bool tickNow = false;
        if (limited) {
            timeout = limiter_.wait_ms(eventsPerSecond_, std::chrono::steady_clock::now());
            tickNow = timeout == 0;
        } else {
            limiter_.stopped();
            // With the rate limiter on, the ticks wake the loop often enough.
            // A running reopen wakes the loop through its handle when it is done.
            if (!reopen_.running())
                timeout = reconnect_.wait_ms(timeout, std::chrono::steady_clock::now());
        }
        timeout = exitQuestions_.wait_ms(timeout, std::chrono::steady_clock::now());

        // The layers' handles, then the termination signals' (SIGTERM, SIGINT, SIGHUP).
        std::array<plat::Handle, kMaxWaitHandles + 2> handles{};
        std::copy_n(waitHandles_.begin(), waitHandleCount_, handles.begin());
        std::size_t handleCount = waitHandleCount_;
        if (signals_ != plat::kNoHandle) handles[handleCount++] = signals_;
        if (reopen_.running()) handles[handleCount++] = reopen_.done();
        plat::WaitResult woke{plat::WaitStatus::timeout, 0};
        bool toolkitAlone = false;
        if (!tickNow) {
            const int wait = uiWait_.begin(timeout);
            woke = plat::wait_for_handles(std::span(handles.data(), handleCount), wait, true,
                                          uiWait_.descriptors());
            toolkitAlone = uiWait_.end(woke.status);
        }
        if (!toolkitAlone) serve_wake(woke, limited, tickMs);
        end_when_answered();
        look_for_lost_device();
        notice_lost_windows();
    }
}

}  // namespace motiond
