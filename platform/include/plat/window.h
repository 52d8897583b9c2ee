// Windows as message endpoints. A window has a class name and a title, belongs to the thread
// that created it, and is known to every process of the user by a 32-bit id that is never
// reused while the window lives. Windows are invisible: visible windows belong to a toolkit.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plat/handle.h"

namespace plat {

using Window = std::uint32_t;  // the same id as KntWindow
inline constexpr Window kNoWindow = 0;

struct Message;
// A window procedure; what it answers is the answer to a sent message.
using WindowProc = std::function<std::int32_t(const Message&)>;

// Registers a class for this process; false (EEXIST) when the name is already registered here,
// EINVAL for an empty name or one holding a line break.
bool register_window_class(std::string_view class_name, WindowProc proc);
bool unregister_window_class(std::string_view class_name);

// Creates a window of the calling thread. `proc` overrides the class's procedure; without
// either the call fails (EINVAL). The procedure first receives msg::create; answering -1 to it
// cancels the creation. kNoWindow on failure (see last_error()).
Window create_window(std::string_view class_name, std::string_view title, WindowProc proc = {});

// Destroys a window of the calling thread: its procedure receives msg::destroy, then the window
// is gone for every process. False for a window of another thread (EPERM) or none (ESRCH).
bool destroy_window(Window window);

// Whether the id names a live window (its owner process still runs).
bool is_window(Window window);

// The first live window (the oldest) of the class and/or title; nullopt matches any.
Window find_window(std::optional<std::string_view> class_name,
                   std::optional<std::string_view> title = std::nullopt);

// Every live top-level window of the user, oldest first.
std::vector<Window> enum_windows();

// The process that owns the window; 0 when it is not a live window.
std::uint32_t window_process(Window window);

// Waits until the process that owns the window has ended, at most `timeout_ms` (negative: no
// limit); true when it has (or the window is not there). It waits on the connection to that
// process, without polling. Sends to the calling thread's windows are served meanwhile.
bool wait_window_owner_gone(Window window, int timeout_ms);

// Makes the calling thread notice windows that go away on their own, without polling: from now
// on a window file removed from the folder (a window destroyed, the folder emptied) counts in
// lost_window_count(), and the thread's message wait wakes for it. False (last_error set) when
// the folder cannot be watched.
bool watch_window_folder();

// Watches the process that owns the window from the calling thread: the end of that process
// counts in lost_window_count() and wakes the thread's message wait. True for a window of this
// process; false (last_error set) when the window is gone or its process cannot be watched.
bool watch_window_owner(Window window);

// A handle signalled once the process that owns the window has ended, to wait for that beside
// other handles (an event that cancels the wait), without polling. kNoHandle with last_error
// ESRCH when the window is not there (its owner has ended already).
Handle open_window_owner(Window window);

// An auto-reset handle signalled when a window file was added to, renamed into or removed
// from the window folder (or the folder itself went) since it was opened or last taken by a
// wait. Opened before a look at the windows, it tells of every change after that look.
// kNoHandle (last_error set) when the folder cannot be watched.
Handle open_window_folder_changes();

// The window's title and class; nullopt when it is not a live window.
std::optional<std::string> window_text(Window window);
std::optional<std::string> window_class(Window window);
bool set_window_text(Window window, std::string_view title);

// What a procedure answers for messages it does not handle itself: msg::close destroys the
// window, msg::query_end_session answers 1, everything else 0.
std::int32_t default_window_proc(const Message& message);

}  // namespace plat
