/*
 * Runs the transport's protocol on a ClientTable through the Host interface. Registrations arrive
 * as copy-data, requests as VEZIDEREQUEST messages and device events through send_event; each path
 * may call reevaluate, which picks the client in charge with choose and posts the zero and status
 * messages that hand the driver over. Every post goes through post_to, which drops a client whose
 * window is gone, so after a post an entry may already be free: the code reads the table again
 * through at() after posting.
 */
#include "transport_core.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "status_text.h"
#include "velx/motion_encoding.h"

namespace velx {
namespace {

constexpr std::int32_t kNone = ClientTable::kNone;
constexpr std::int32_t kBackground = static_cast<std::int32_t>(ClientMode::background);
constexpr std::int32_t kExclusive = static_cast<std::int32_t>(ClientMode::exclusive);
constexpr std::int32_t kMonitor = static_cast<std::int32_t>(ClientMode::monitor);
constexpr std::int32_t kNonExclusiveGrab = 0;
constexpr std::int32_t kExclusiveGrab = 1;
constexpr std::size_t kMaxTitle = 259;

// Characters of a beep pattern up to the first NUL.
std::string pattern_of(std::span<const char> characters) {
    std::string pattern;
    for (char c : characters) {
        if (c == '\0') break;
        pattern += c;
    }
    return pattern;
}

}  // namespace

void TransportCore::log(Text number, std::string_view detail) {
    std::string line(text(number));
    if (!detail.empty()) line.append(": ").append(detail);
    host_.log(line + "\n");
}

// A beep pattern is cut to kMaxCopyBeep bytes and then at its first NUL; empty beep data and
// unknown codes are ignored.
void TransportCore::copy_data(std::uint32_t code, std::span<const std::byte> data) {
    if (code == kCopyRegister) {
        register_client(data);
    } else if (code == kCopyBeep && !data.empty()) {
        const std::size_t size = std::min(data.size(), kMaxCopyBeep);
        beep(pattern_of({reinterpret_cast<const char*>(data.data()), size}));
    }
}

void TransportCore::refuse(std::string_view reason) {
    log(Text::registration_refused, reason);
}

void TransportCore::register_client(std::span<const std::byte> data) {
    RegistrationRecord record{};
    // Shorter data is refused; longer data is accepted and only its first
    // sizeof(RegistrationRecord) bytes are read, copied out with memcpy.
    if (data.size() < sizeof record) {
        refuse("a record of " + std::to_string(data.size()) + " bytes");
        return;
    }
    std::memcpy(&record, data.data(), sizeof record);
    const std::string who = "process " + std::to_string(record.processId) + ", window " +
                            std::to_string(record.window) + ", mode " + std::to_string(record.mode);
    if (record.mode < 0 || record.mode >= kClientModeCount) {
        refuse("no such mode (" + who + ")");
        return;
    }
    // The process id is the client's key and decides which client owns the foreground: it
    // must be the process that owns the window.
    if (record.processId == 0 || host_.window_process(record.window) != record.processId) {
        refuse("the window is not the process's own (" + who + ")");
        return;
    }

    // A process already in the table is updated in place, so registering again never adds a second
    // entry for it; a new one takes a free entry on the list of its mode.
    std::int32_t entry = table_.find(record.processId);
    if (entry == kNone) {
        const bool first = !table_.allocated();
        entry = table_.acquire(record.mode);
        if (entry == kNone) {
            log(first ? Text::table_failed : Text::table_growth_failed);
            return;
        }
    } else {
        // A client that changes its mode or its window gets a fresh connection; one that only
        // registers again keeps its own.
        Client& known = table_.at(entry);
        if (known.app && (known.list != record.mode || known.window != record.window)) {
            UdAppHandle* app = std::exchange(known.app, nullptr);
            host_.close(app);
        }
        if (table_.at(entry).list != record.mode) table_.move_to_head(entry, record.mode);
    }
    Client& client = table_.at(entry);
    client.processId = record.processId;
    client.window = record.window;
    client.lastPulse = kPulsePeriod;
    client.zeroSent = true;
    client.lastButtons = reportedButtons_;
    // A window_gone result has dropped the client already, so registration stops there; a plain
    // failure is only logged and registration goes on.
    if (!post_to(entry, ids_.status, 0, status_lparam(kStatusPulsePeriod, kPulsePeriod)) ||
        !post_to(entry, ids_.status, kZoomToTranslateOne, status_lparam(kStatusZoomFactor)) ||
        !post_to(entry, ids_.zero, 0, 0) || !post_to(entry, ids_.button, reportedButtons_, 0))
        return;

    reevaluate();
    log(Text::client_registered, who);
    if (table_.at(entry).app) return;  // still connected

    std::string name = host_.window_title(record.window);
    if (name.empty()) name = "Unknown";
    if (name.size() > kMaxTitle) name.resize(kMaxTitle);
    UdAppHandle* app = host_.open(name, record.window);
    // The server may have called back meanwhile and dropped the client (its window died).
    const bool stillOurs =
        table_.at(entry).processId == record.processId && table_.at(entry).list == record.mode;
    // A refused connection leaves the client registered without one, so it still gets the messages
    // posted to its window.
    if (!app) {
        log(Text::connection_refused, who);
        return;
    }
    // An entry dropped during open has been cleared, so its process id or list no longer match;
    // the new connection then belongs to no client and is closed.
    if (!stillOurs) {
        host_.close(app);
        return;
    }
    table_.at(entry).app = app;
    if (record.mode == kBackground) host_.grab(app, kNonExclusiveGrab);
    if (record.mode == kExclusive) host_.grab(app, kExclusiveGrab);
}

void TransportCore::unregister(std::uint32_t processId) {
    std::int32_t entry = table_.find(processId);
    if (entry == kNone) return;
    // The handle and the mode are read first because drop clears the entry; dropping before
    // closing leaves no entry holding the handle, so close_handle for it would return 0.
    UdAppHandle* app = table_.at(entry).app;
    const std::int32_t mode = table_.at(entry).list;
    drop(entry);
    log(Text::client_unregistered, "process " + std::to_string(processId));
    if (app) host_.close(app);
    // The server lets one application hold a grab: the client next in line asks for it now.
    std::int32_t next = kNone;
    // The next exclusive client is the oldest, last in its list, the same one choose picks; the
    // next background client is the one at the head, most recently placed there.
    if (mode == kExclusive) next = table_.last(kExclusive);
    if (mode == kBackground) next = table_.first(kBackground);
    if (next != kNone && table_.at(next).app)
        host_.grab(table_.at(next).app, mode == kExclusive ? kExclusiveGrab : kNonExclusiveGrab);
}

void TransportCore::beep(std::string pattern) {
    log(Text::beep, pattern);
    if (host_.beep(pattern) != 0) log(Text::beep_failed);
}

void TransportCore::request(std::uint32_t wparam, std::uint32_t lparam) {
    switch (request_code(lparam)) {
        case kRequestStatusText:
            if (!host_.send_text(wparam, status_text(kPulsePeriod, reportedButtons_)))
                log(Text::status_text_failed, "window " + std::to_string(wparam));
            break;
        case kRequestUnregister:
            unregister(wparam);
            break;
        case kRequestBeep: {
            // Seven characters: the four bytes of wparam from the lowest up, then the three low
            // bytes of lparam. pattern_of stops at the first NUL, so wparam 0x00004241 gives the
            // two characters 0x41 and 0x42.
            char characters[7];
            for (int i = 0; i < 4; ++i)
                characters[i] = static_cast<char>(wparam >> (8 * i) & 0xFFu);
            for (int i = 0; i < 3; ++i)
                characters[4 + i] = static_cast<char>(lparam >> (8 * i) & 0xFFu);
            beep(pattern_of(characters));
            break;
        }
        case kRequestRezero:
            log(Text::rezero);
            host_.rezero();
            break;
        case kRequestReevaluate:
            reevaluate();
            break;
        default:
            break;
    }
}

TransportCore::Choice TransportCore::choose() {
    // New clients join a list at its head, so the exclusive client registered first is last.
    if (std::int32_t exclusive = table_.last(kExclusive); exclusive != kNone)
        return {exclusive, kLostToExclusive};
    // With no exclusive client the foreground process's client takes charge whatever its list,
    // even a monitor; without one, the head of the background list does.
    const std::uint32_t foreground = host_.foreground_process();
    const std::int32_t entry = foreground != 0 ? table_.find(foreground) : kNone;
    if (entry == kNone) return {table_.first(kBackground), kLostToForeground};
    if (table_.at(entry).list == kBackground) table_.move_to_head(entry, kBackground);
    return {entry, kLostToForeground};
}

void TransportCore::reevaluate() {
    const Choice choice = choose();
    // The reason is stored even when the client in charge stays, and is what the client losing the
    // driver later receives as its zero's lparam.
    reason_ = choice.reason;
    if (choice.entry == inCharge_) return;
    const std::int32_t previous = inCharge_;
    inCharge_ = choice.entry;
    if (previous != kNone && post_to(previous, ids_.zero, 0, reason_))
        table_.at(previous).zeroSent = true;
    const std::int32_t next = inCharge_;  // a failed post above may have dropped it
    // The new client is told it is in charge, then sent the buttons and pulse period only where
    // the values recorded for it are stale; a post that drops it ends the hand-over.
    if (next == kNone || !post_to(next, ids_.status, 0, status_lparam(kStatusInCharge))) return;
    if (table_.at(next).lastButtons != reportedButtons_) {
        if (!post_to(next, ids_.button, reportedButtons_, 0)) return;
        table_.at(next).lastButtons = reportedButtons_;
    }
    if (table_.at(next).lastPulse != kPulsePeriod &&
        post_to(next, ids_.status, 0, status_lparam(kStatusPulsePeriod, kPulsePeriod)))
        table_.at(next).lastPulse = kPulsePeriod;
}

bool TransportCore::post_to(std::int32_t entry, std::uint32_t message, std::uint32_t wparam,
                            std::uint32_t lparam) {
    switch (host_.post(table_.at(entry).window, message, wparam, lparam)) {
        case PostResult::posted:
            return true;
        case PostResult::window_gone:
            log(Text::client_gone, "process " + std::to_string(table_.at(entry).processId));
            drop(entry);
            return false;
        // Any other failure keeps the client and counts as sent, so callers go on and record the
        // value as delivered.
        case PostResult::failed:
            log(Text::post_failed, "process " + std::to_string(table_.at(entry).processId));
            return true;
    }
    return true;
}

void TransportCore::deliver(std::uint32_t message, std::uint32_t wparam, std::uint32_t lparam) {
    const std::int32_t target = inCharge_;
    if (target != kNone) post_to(target, message, wparam, lparam);
    // A copy is walked because a post can drop a monitor; the list check skips one dropped
    // meanwhile, and the target check keeps a monitor in charge from getting the message twice.
    for (std::int32_t monitor : table_.members(kMonitor))
        if (monitor != target && table_.at(monitor).list == kMonitor)
            post_to(monitor, message, wparam, lparam);
}

void TransportCore::drop(std::int32_t entry) {
    // Clearing inCharge_ keeps it from naming a free entry that another client could later
    // acquire.
    if (entry == inCharge_) inCharge_ = kNone;
    table_.release(entry);
}

void TransportCore::send_event(const KntEvent& event) {
    switch (event.type) {
        case MX_MOTION_EVENT: {
            const MotionWords words = encode_motion(event);
            if (!words.zero) {
                reevaluate();
                zeroSent_ = false;
                deliver(ids_.motion, words.translation, words.rotation);
                if (inCharge_ != kNone) table_.at(inCharge_).zeroSent = false;
                return;
            }
            [[fallthrough]];  // too small to show: a zero event
        }
        case MX_ZERO_EVENT:
            reevaluate();
            if (zeroSent_) return;
            zeroSent_ = true;
            deliver(ids_.zero, 0, 0);
            if (inCharge_ != kNone) table_.at(inCharge_).zeroSent = true;
            return;
        case MX_BUTTON_EVENT: {
            const std::uint32_t word = button_word(event.buttonCurrent, numButtons_);
            const std::uint32_t changed =
                button_word(event.buttonPressed | event.buttonReleased, numButtons_);
            reevaluate();
            // reportedButtons_ is what registration and a later hand-over send, so a client taking
            // over gets the current buttons.
            reportedButtons_ = word;
            deliver(ids_.button, word, changed);
            if (inCharge_ != kNone) table_.at(inCharge_).lastButtons = word;
            return;
        }
        default:
            return;
    }
}

std::int32_t TransportCore::close_handle(const UdAppHandle* app) {
    // Before any registration the result is -1; a handle no client holds, null included, gives 0.
    if (!table_.allocated()) return -1;
    const std::int32_t entry = table_.find_app(app);
    if (entry == kNone) return 0;
    // A client whose window lives stays registered without a server connection (as one the
    // server refused), so that it still hears that the driver ends.
    if (host_.window_process(table_.at(entry).window) == table_.at(entry).processId) {
        table_.at(entry).app = nullptr;
    } else {
        log(Text::client_gone, "process " + std::to_string(table_.at(entry).processId));
        drop(entry);
    }
    return 1;
}

void TransportCore::terminate() {
    // Every client of all mode lists is told the driver ends, walking copies because a post may
    // drop a client; the table is then emptied, so close_handle returns -1 from then on.
    for (std::int32_t mode = 0; mode < kClientModeCount; ++mode)
        for (std::int32_t entry : table_.members(mode))
            post_to(entry, ids_.status, 0, status_lparam(kStatusDriverEnding));
    table_.clear();
    inCharge_ = kNone;
}

}  // namespace velx
