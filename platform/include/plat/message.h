// Window messages: numbers, registered names, delivery between processes, the message loop and
// timers. Every message carries a 32-bit number and two 32-bit parameters; pointers never
// travel, and copy-data carries its payload by value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "plat/window.h"

namespace plat {

using MessageId = std::uint32_t;
using WParam = std::uint32_t;
using LParam = std::uint32_t;
using LResult = std::int32_t;

// Message numbers the platform itself gives a meaning to.
namespace msg {
inline constexpr MessageId null = 0x0000;
inline constexpr MessageId create = 0x0001;             // first message of a new window
inline constexpr MessageId destroy = 0x0002;            // the window is going away
inline constexpr MessageId close = 0x0010;              // default processing destroys the window
inline constexpr MessageId query_end_session = 0x0011;  // default answer 1 (agree)
inline constexpr MessageId quit = 0x0012;  // ends a message loop; wparam is the exit code
inline constexpr MessageId end_session = 0x0016;
inline constexpr MessageId copy_data = 0x004A;  // wparam: sending window; payload in copy_data
inline constexpr MessageId key_down = 0x0100;   // wparam: virtual key; lparam: key data
inline constexpr MessageId key_up = 0x0101;
inline constexpr MessageId character = 0x0102;  // made by translate_message from key_down
inline constexpr MessageId sys_key_down = 0x0104;
inline constexpr MessageId sys_key_up = 0x0105;
inline constexpr MessageId timer = 0x0113;  // wparam: timer id
inline constexpr MessageId user = 0x0400;   // first number free for a program's own use
inline constexpr MessageId first_registered = 0xC000;
inline constexpr MessageId last_registered = 0xFFFF;
}  // namespace msg

// The payload of a copy-data message; valid only while the message is being handled.
struct CopyData {
    std::uint32_t code = 0;
    std::span<const std::byte> bytes;
};

// The largest copy-data payload.
inline constexpr std::size_t kMaxCopyData = 128 * 1024;

struct Message {
    Window window = kNoWindow;  // kNoWindow for a message to the thread itself
    MessageId message = msg::null;
    WParam wparam = 0;
    LParam lparam = 0;
    const CopyData* copy_data = nullptr;  // set for msg::copy_data only
};
// Handed to the user-interface layer, a library of its own: the layout is part of its contract.
static_assert(sizeof(Message) == 24);
static_assert(offsetof(Message, message) == 4);
static_assert(offsetof(Message, wparam) == 8);
static_assert(offsetof(Message, lparam) == 12);
static_assert(offsetof(Message, copy_data) == 16);

// The number of a registered message name: the same name (compared without regard to ASCII
// case) gives the same number in every process of the user, numbers start at 0xC000.
// 0 on failure (see last_error()): an empty name, one longer than 255 bytes or holding a line
// break or NUL (EINVAL), a full table (ENOSPC), or no runtime directory.
MessageId register_message(std::string_view name);

// Queues a message for the window's thread and returns at once. False when the window does not
// exist (ESRCH), when its queue is full (EAGAIN) or on a bad argument (EINVAL).
bool post_message(Window window, MessageId message, WParam wparam, LParam lparam);

// Queues a message for the calling thread itself (window kNoWindow).
bool post_thread_message(MessageId message, WParam wparam, LParam lparam);

// Makes the calling thread's loop end: get_message answers false with the code in wparam once
// every message posted before has been taken.
void post_quit_message(int exit_code);

// Delivers a message to the window's procedure and waits for its answer, at most `timeout_ms`
// (kInfinite: no limit). While it waits, the calling thread still handles messages sent to its
// own windows, so two threads sending to each other do not block each other. nullopt on
// failure: no such window or its owner died (ESRCH), the time ran out (ETIMEDOUT).
std::optional<LResult> send_message(Window window, MessageId message, WParam wparam, LParam lparam,
                                    int timeout_ms = -1);

// Sends msg::copy_data with `from` as wparam and the payload (at most kMaxCopyData bytes).
std::optional<LResult> send_copy_data(Window window, Window from, std::uint32_t code,
                                      std::span<const std::byte> data, int timeout_ms = -1);

// Delivers msg::copy_data as send_copy_data does, without waiting for the answer (dropped when
// it comes): for answering a process that may not serve its messages. False when the window
// is gone (ESRCH) or its connection has no room now (EAGAIN): the payload is not delivered.
bool post_copy_data(Window window, Window from, std::uint32_t code,
                    std::span<const std::byte> data);

// Posts the message to every top-level window of the user; the number of windows reached.
int broadcast_message(MessageId message, WParam wparam, LParam lparam);

// Takes the next message of the calling thread, waiting for one. Messages sent to the thread's
// windows are handled inside the call. False when the message taken is msg::quit.
bool get_message(Message& out);

// Like get_message without waiting: false when nothing is queued. With remove false the
// message stays queued. A quit message is returned like any other here.
bool peek_message(Message& out, bool remove = true);

// For a key-down message of a key that types a character, posts msg::character with it;
// true when it did.
bool translate_message(const Message& message);

// Calls the procedure of the message's window; 0 when it has none (or is kNoWindow).
LResult dispatch_message(const Message& message);

// Starts or restarts timer `id` of a window of the calling thread (kNoWindow: of the thread):
// msg::timer with wparam `id` becomes due every `interval_ms`. At most one is queued per timer.
bool set_timer(Window window, std::uint32_t id, std::uint32_t interval_ms);
bool kill_timer(Window window, std::uint32_t id);

// A count that grows each time the calling thread learns that a window it posted or sent to is
// gone (its process's connection hung up, or the process reported the window destroyed), and
// when a window watched (plat/window.h) may be gone. It costs no system call: a cache of window
// liveness reads it to know when to look again.
std::uint64_t lost_window_count();

// A descriptor that becomes readable when messages may be waiting for the calling thread, for
// a toolkit's loop to watch. On readiness, take messages with peek_message until it answers
// false. -1 on failure.
int message_queue_fd();

}  // namespace plat
