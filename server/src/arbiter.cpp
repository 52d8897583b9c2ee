/*
 * Applies the arbitration rules over the shared application table. choose runs the liveness sweep,
 * reads the foreground process and picks the receiver. begin_wake stores one choice per wake-up,
 * which receiver_of reuses while tracking whether motion is under way, so that a switch away sends
 * a zero event. grab, release and forget manage the single grab holder; closes go through the
 * host, which calls forget in turn.
 */
#include "arbiter.h"

#include <vector>

#include "knt/status.h"

namespace motiond {

void Arbiter::close_gone_applications() {
    const std::uint64_t lost = host_.lost_window_count();
    // The windows are swept only after a failed delivery, on the first arbitration, or when the
    // host's lost-window count has changed since the last sweep.
    if (!livenessStale_ && lost == lostWindowsSeen_) return;
    livenessStale_ = false;
    lostWindowsSeen_ = lost;
    // Handles are collected first because close_gone removes records from the very table being
    // iterated.
    std::vector<UdAppHandle*> gone;
    for (const auto& app : apps_)
        if (!host_.window_exists(app->handle.request.window)) gone.push_back(&app->handle);
    for (UdAppHandle* handle : gone) {
        // Each handle is looked up again because an earlier close in this loop may already have
        // removed it, and current_ is cleared before the close.
        if (Application* app = apps_.find(handle); app && current_ == app) current_ = nullptr;
        host_.close_gone(handle);
    }
}

Application* Arbiter::choose() {
    if (apps_.empty()) {
        if (current_) host_.current_changed(nullptr);
        current_ = nullptr;
        return nullptr;
    }
    close_gone_applications();

    std::uint32_t foregroundPid = 0;
    if (auto foreground = host_.foreground_process()) {
        withoutForeground_ = 0;
        foregroundPid = *foreground;
    } else if (++withoutForeground_ <= kForegroundlessArbitrations) {
        return current_;
    }

    Application* choice = nullptr;
    if (grabHolder_ && grabMode_ == kExclusiveGrab) {
        choice = grabHolder_;
    } else if (host_.ui_in_front()) {
        choice = current_;
    } else {
        if (foregroundPid != 0) choice = apps_.of_process(foregroundPid);
        if (!choice && grabHolder_) choice = grabHolder_;
    }

    // The outgoing application gets a zero event only while motion was under way, even when
    // nothing replaces it.
    if (current_ && choice != current_ && moving_) host_.stop_motion(*current_);
    // A null choice leaves current_ unchanged, so that application stays current while receiving
    // nothing.
    if (!choice || choice == current_) return choice;
    host_.current_changed(&choice->handle);
    current_ = choice;
    return choice;
}

void Arbiter::begin_wake() {
    Application* choice = choose();
    wakeChoice_ = choice ? &choice->handle : nullptr;
}

Application* Arbiter::receiver_of(std::int32_t eventType) {
    // Only the application arbitration answers receives the event: with a window of another
    // program in front, the current application keeps its place but gets nothing.
    Application* receiver = nullptr;
    // With no wake choice, every event arbitrates again. A wake choice holding nullptr means none
    // was chosen, so the event goes nowhere.
    if (!wakeChoice_)
        receiver = choose();
    else if (*wakeChoice_ && !(receiver = apps_.find(*wakeChoice_)))
        receiver = choose();  // closed since the wake-up's arbitration
    if (!receiver) return nullptr;
    if (eventType == MX_MOTION_EVENT)
        moving_ = true;
    else if (eventType == MX_ZERO_EVENT)
        moving_ = false;
    return receiver;
}

std::int32_t Arbiter::grab(const UdAppHandle* handle, std::int32_t mode) {
    // The handle is checked both before and after choose, because choose can close the
    // application.
    if (!apps_.find(handle)) return UD_BAD_HANDLE;
    choose();
    Application* app = apps_.find(handle);
    if (!app) return UD_BAD_HANDLE;
    // Only one holder is allowed at a time; even a second grab by the same holder gets UD_ERROR.
    if (grabHolder_) return UD_ERROR;
    grabHolder_ = app;
    grabMode_ = mode;
    return UD_OK;
}

std::int32_t Arbiter::release(const UdAppHandle* handle) {
    Application* app = apps_.find(handle);
    if (!app) return UD_BAD_HANDLE;
    if (grabHolder_ != app) return UD_ERROR;
    grabHolder_ = nullptr;
    grabMode_ = 0;
    return UD_OK;
}

void Arbiter::forget(const Application* app) {
    if (grabHolder_ == app) {
        grabHolder_ = nullptr;
        grabMode_ = 0;
    }
    if (current_ == app) current_ = nullptr;
}

}  // namespace motiond
