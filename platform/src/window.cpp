// The public window and message calls, on top of the registry and the thread queues.
#include <unistd.h>

#include <cerrno>

#include "message_queue.h"
#include "plat/ascii.h"
#include "plat/handle.h"
#include "plat/message.h"
#include "plat/process.h"
#include "plat/window.h"
#include "window_folder_watch.h"

namespace plat {
namespace {

using detail::RegistryDir;
using detail::ThreadQueue;

// True only when the window's owner queue is the calling thread's queue; a null owner never
// matches.
bool owned_by_this_thread(const detail::LocalWindow& local) {
    return local.owner != nullptr && local.owner == ThreadQueue::existing();
}

// Accepts at most `limit` bytes with no NUL byte; for example, a 4097-byte title fails against
// kMaxTitle.
bool valid_text(std::string_view text, std::size_t limit) {
    return text.size() <= limit && text.find('\0') == std::string_view::npos;
}

}  // namespace

// Validates the names and uses the given procedure, or else the class's. It writes the registry
// record with this pid and the thread's endpoint name, registers the local entry, then calls the
// procedure with msg::create. A newline in the class is refused because the record's class line
// ends at the first newline.
Window create_window(std::string_view class_name, std::string_view title, WindowProc proc) {
    if (class_name.empty() || !valid_text(class_name, detail::kMaxClassName) ||
        class_name.find('\n') != std::string_view::npos || !valid_text(title, detail::kMaxTitle)) {
        set_last_error(EINVAL);
        return kNoWindow;
    }
    auto shared_proc =
        proc ? std::make_shared<WindowProc>(std::move(proc)) : detail::class_proc(class_name);
    if (!shared_proc) {
        set_last_error(EINVAL);
        return kNoWindow;
    }
    auto dir = RegistryDir::current();
    if (!dir) return kNoWindow;
    ThreadQueue& queue = ThreadQueue::current();
    detail::Endpoint* endpoint = queue.endpoint_for(dir);
    if (!endpoint) return kNoWindow;
    detail::WindowRecord record{static_cast<std::uint32_t>(::getpid()), endpoint->name,
                                std::string(class_name), std::string(title)};
    // Cleared so that any error left after a failed add_window comes from add_window itself.
    set_last_error(0);
    Window window = detail::add_window(*dir, record);
    if (window == kNoWindow) return kNoWindow;
    // The local entry exists before msg::create is delivered, so the procedure can already use the
    // window, and destroy_window in the refusal path finds it.
    detail::insert_local(window, {record.class_name, record.title, shared_proc, &queue, dir});
    // A -1 from msg::create refuses the window: it is torn down again and the caller gets
    // ECANCELED.
    if ((*shared_proc)(Message{window, msg::create, 0, 0, nullptr}) == -1) {
        destroy_window(window);
        set_last_error(ECANCELED);
        return kNoWindow;
    }
    return window;
}

// Only the owning thread may destroy a window. A window known only through the registry gives
// EPERM; a window unknown everywhere gives ESRCH.
bool destroy_window(Window window) {
    auto local = detail::find_local(window);
    if (!local) {
        set_last_error(is_window(window) ? EPERM : ESRCH);
        return false;
    }
    if (!owned_by_this_thread(*local)) {
        set_last_error(EPERM);
        return false;
    }
    (*local->proc)(Message{window, msg::destroy, 0, 0, nullptr});
    // The procedure may have destroyed the window itself already.
    if (!detail::find_local(window)) return true;
    // Undoes creation: local entry first, then the registry file, then the owner queue's
    // bookkeeping.
    detail::erase_local(window);
    detail::remove_window(*local->dir, window);
    local->owner->forget_window(window);
    return true;
}

// Windows of this process are answered from the local table without touching the registry folder.
bool is_window(Window window) {
    if (window == kNoWindow) return false;
    if (detail::find_local(window)) return true;
    auto dir = RegistryDir::current();
    if (!dir) return false;
    // Only a proven absence ends a window: running out of descriptors must not make a live
    // application look gone.
    detail::Lookup lookup;
    return detail::live_window(*dir, window, &lookup) || lookup == detail::Lookup::unknown;
}

namespace {

// A nullopt criterion matches anything; a given one compares ASCII letters without regard to case.
bool matches(std::string_view class_name, std::string_view title,
             std::optional<std::string_view> wanted_class,
             std::optional<std::string_view> wanted_title) {
    return (!wanted_class || ascii_iequal(class_name, *wanted_class)) &&
           (!wanted_title || ascii_iequal(title, *wanted_title));
}

// A window of this process that matches; its own windows are known without the registry.
Window find_local_window(const std::vector<Window>& candidates,
                         std::optional<std::string_view> class_name,
                         std::optional<std::string_view> title) {
    // Returns the first candidate in list order that is a local window and matches.
    for (Window window : candidates) {
        auto local = detail::find_local(window);
        if (local && matches(local->class_name, local->title, class_name, title)) return window;
    }
    return kNoWindow;
}

}  // namespace

// Scans the registry in listing order and returns the first live window that matches, or ESRCH. An
// entry whose record cannot be read (Lookup::unknown) still matches when it is one of this
// process's own windows.
Window find_window(std::optional<std::string_view> class_name,
                   std::optional<std::string_view> title) {
    auto dir = RegistryDir::current();
    if (!dir) return kNoWindow;
    auto ids = detail::list_windows(*dir);
    if (!ids) {
        // The folder cannot be read now (out of descriptors): this process's own windows are
        // still there, and nothing else is known.
        const int error = last_error();
        Window local = find_local_window(detail::local_windows(), class_name, title);
        if (local == kNoWindow) set_last_error(error);
        return local;
    }
    for (Window window : *ids) {
        detail::Lookup lookup;
        auto record = detail::live_window(*dir, window, &lookup);
        if (!record && lookup == detail::Lookup::unknown &&
            find_local_window({window}, class_name, title) != kNoWindow)
            return window;
        // Records that are proven gone, or that fail to match, are skipped.
        if (!record || !matches(record->class_name, record->title, class_name, title)) continue;
        return window;
    }
    set_last_error(ESRCH);
    return kNoWindow;
}

// Only windows with a live record are listed; an unreadable folder gives an empty list.
std::vector<Window> enum_windows() {
    std::vector<Window> windows;
    auto dir = RegistryDir::current();
    if (!dir) return windows;
    for (Window window : detail::list_windows(*dir).value_or(std::vector<std::uint32_t>{}))
        if (detail::live_window(*dir, window)) windows.push_back(window);
    return windows;
}

// Returns 0 when the window is unknown or its record is gone.
std::uint32_t window_process(Window window) {
    if (detail::find_local(window)) return static_cast<std::uint32_t>(::getpid());
    auto dir = RegistryDir::current();
    if (!dir) return 0;
    auto record = detail::live_window(*dir, window);
    return record ? record->pid : 0;
}

// kNoWindow counts as already gone. Otherwise the calling thread's queue does the waiting, up to
// timeout_ms.
bool wait_window_owner_gone(Window window, int timeout_ms) {
    if (window == kNoWindow) return true;
    if (detail::find_local(window)) {  // this very process: it cannot end while it waits
        set_last_error(EDEADLK);
        return false;
    }
    auto dir = RegistryDir::current();
    if (!dir) return false;
    // The result and the timeout handling come from the thread queue's wait.
    return ThreadQueue::current().wait_owner_gone(*dir, window, timeout_ms);
}

// Fails when there is no registry folder or the thread queue cannot watch it.
bool watch_window_folder() {
    auto dir = RegistryDir::current();
    return dir && ThreadQueue::current().watch_folder(*dir);
}

// Asks the calling thread's queue to watch the owner of a window in another process.
bool watch_window_owner(Window window) {
    if (window == kNoWindow) {
        set_last_error(ESRCH);
        return false;
    }
    // A window of this process ends with a thread of it, which removes the window's file.
    if (detail::find_local(window)) return true;
    auto dir = RegistryDir::current();
    return dir && ThreadQueue::current().watch_owner(*dir, window);
}

// Resolves the owner's pid from the window, opens a handle for that process's end, then checks the
// window again before returning the handle. Any failure gives kNoHandle.
Handle open_window_owner(Window window) {
    const ProcessId owner = window_process(window);
    if (owner == 0) {
        set_last_error(ESRCH);
        return kNoHandle;
    }
    const Handle ended = open_process_end(owner);
    if (ended == kNoHandle) return kNoHandle;
    // Still there, the window proves that its id names that process and not a later one.
    if (!is_window(window)) {
        close_handle(ended);
        set_last_error(ESRCH);
        return kNoHandle;
    }
    return ended;
}

// The handle comes from open_folder_changes on the current registry folder, or is kNoHandle
// without one.
Handle open_window_folder_changes() {
    auto dir = RegistryDir::current();
    return dir ? detail::open_folder_changes(dir->path()) : kNoHandle;
}

// Local windows answer from memory; others read the live record, so nullopt means unknown or gone.
std::optional<std::string> window_text(Window window) {
    if (auto local = detail::find_local(window)) return local->title;
    auto dir = RegistryDir::current();
    if (!dir) return std::nullopt;
    auto record = detail::live_window(*dir, window);
    if (!record) return std::nullopt;
    return record->title;
}

// Same lookup order as window_text: local entry first, then the registry record.
std::optional<std::string> window_class(Window window) {
    if (auto local = detail::find_local(window)) return local->class_name;
    auto dir = RegistryDir::current();
    if (!dir) return std::nullopt;
    auto record = detail::live_window(*dir, window);
    if (!record) return std::nullopt;
    return record->class_name;
}

// Only windows of this process can be renamed; others give EPERM. The stored record is read, its
// title replaced and the whole record written back. The local title changes only after the write
// succeeds, so both copies stay the same on failure.
bool set_window_text(Window window, std::string_view title) {
    if (!valid_text(title, detail::kMaxTitle)) {
        set_last_error(EINVAL);
        return false;
    }
    auto local = detail::find_local(window);
    if (!local) {
        set_last_error(is_window(window) ? EPERM : ESRCH);
        return false;
    }
    auto record = detail::read_window(*local->dir, window);
    if (!record) {
        set_last_error(ESRCH);
        return false;
    }
    record->title = title;
    if (!detail::replace_window(*local->dir, window, *record)) return false;
    detail::set_local_title(window, std::string(title));
    return true;
}

// Closing destroys the window, and a session-end query is agreed to with 1; every other message
// returns 0.
std::int32_t default_window_proc(const Message& message) {
    switch (message.message) {
        case msg::close:
            destroy_window(message.window);
            return 0;
        case msg::query_end_session:
            return 1;
        default:
            return 0;
    }
}

// Names must be 1 to 255 bytes with no newline or NUL. The id comes from the registry folder, and
// 0 means failure.
MessageId register_message(std::string_view name) {
    if (name.empty() || name.size() > 255 ||
        name.find_first_of(std::string_view("\n\0", 2)) != std::string_view::npos) {
        set_last_error(EINVAL);
        return 0;
    }
    auto dir = RegistryDir::current();
    if (!dir) return 0;
    return detail::register_name(*dir, name);
}

// Queues to the calling thread itself, with kNoWindow as the target.
bool post_thread_message(MessageId message, WParam wparam, LParam lparam) {
    return ThreadQueue::current().post_local(Message{kNoWindow, message, wparam, lparam, nullptr});
}

// kNoWindow posts to the calling thread. Windows owned by the calling thread are queued directly;
// all others go out as a post frame. msg::copy_data is refused because a post carries no payload.
bool post_message(Window window, MessageId message, WParam wparam, LParam lparam) {
    if (window == kNoWindow) return post_thread_message(message, wparam, lparam);
    if (message == msg::copy_data) {  // its payload travels only with send_copy_data
        set_last_error(EINVAL);
        return false;
    }
    ThreadQueue* owner = detail::local_owner(window);
    if (owner && owner == ThreadQueue::existing())
        return owner->post_local(Message{window, message, wparam, lparam, nullptr});
    detail::Frame frame;
    frame.kind = detail::FrameKind::post;
    frame.window = window;
    frame.message = message;
    frame.wparam = wparam;
    frame.lparam = lparam;
    // The connection of an earlier post serves without looking anything up: a window that
    // goes away is reported by its endpoint (a notice or a hang-up) and then looked up again.
    ThreadQueue& queue = ThreadQueue::current();
    // An empty result means no cached connection was usable, so the window is looked up in the
    // registry.
    if (auto posted = queue.post_cached(window, frame)) return *posted;
    auto dir = RegistryDir::current();
    if (!dir) return false;
    return queue.post_remote(*dir, window, frame);
}

void post_quit_message(int exit_code) {
    ThreadQueue::current().quit(exit_code);
}

namespace {

// A window of the calling thread gets its procedure called synchronously, with no queueing. Other
// windows are sent through the thread queue, waiting up to timeout_ms; a local window of another
// thread uses its own registry folder.
std::optional<LResult> send_frame(Window window, detail::Frame frame, const CopyData* data,
                                  int timeout_ms) {
    auto local = detail::find_local(window);
    if (local && owned_by_this_thread(*local)) {
        return (*local->proc)(Message{window, frame.message, frame.wparam, frame.lparam, data});
    }
    auto dir = local ? local->dir : RegistryDir::current();
    if (!dir) return std::nullopt;
    return ThreadQueue::current().send_remote(*dir, window, frame, timeout_ms);
}

}  // namespace

// nullopt on failure; kNoWindow gives ESRCH, and msg::copy_data is refused because it needs
// send_copy_data.
std::optional<LResult> send_message(Window window, MessageId message, WParam wparam, LParam lparam,
                                    int timeout_ms) {
    if (window == kNoWindow || message == msg::copy_data) {
        set_last_error(window == kNoWindow ? ESRCH : EINVAL);
        return std::nullopt;
    }
    detail::Frame frame;
    frame.window = window;
    frame.message = message;
    frame.wparam = wparam;
    frame.lparam = lparam;
    return send_frame(window, frame, nullptr, timeout_ms);
}

// The sender travels in wparam and the code in the frame's extra field. `copy` lives on this stack
// frame, so only the synchronous, same-thread call sees it.
std::optional<LResult> send_copy_data(Window window, Window from, std::uint32_t code,
                                      std::span<const std::byte> data, int timeout_ms) {
    if (window == kNoWindow || data.size() > kMaxCopyData) {
        set_last_error(window == kNoWindow ? ESRCH : EMSGSIZE);
        return std::nullopt;
    }
    detail::Frame frame;
    frame.window = window;
    frame.message = msg::copy_data;
    frame.wparam = from;
    frame.extra = code;
    frame.payload = data;
    frame.has_payload = true;
    CopyData copy{code, data};
    return send_frame(window, frame, &copy, timeout_ms);
}

// For a window of the calling thread the procedure runs right away and its result is dropped.
// Other windows get the frame without waiting for an answer.
bool post_copy_data(Window window, Window from, std::uint32_t code,
                    std::span<const std::byte> data) {
    if (window == kNoWindow || data.size() > kMaxCopyData) {
        set_last_error(window == kNoWindow ? ESRCH : EMSGSIZE);
        return false;
    }
    detail::Frame frame;
    frame.window = window;
    frame.message = msg::copy_data;
    frame.wparam = from;
    frame.extra = code;
    frame.payload = data;
    frame.has_payload = true;
    auto local = detail::find_local(window);
    if (local && owned_by_this_thread(*local)) {
        CopyData copy{code, data};
        (*local->proc)(Message{window, frame.message, frame.wparam, frame.lparam, &copy});
        return true;
    }
    auto dir = local ? local->dir : RegistryDir::current();
    if (!dir) return false;
    return ThreadQueue::current().send_unwaited(*dir, window, frame);
}

// Counts successful posts. This process's own windows are included because enum_windows lists them
// too.
int broadcast_message(MessageId message, WParam wparam, LParam lparam) {
    int reached = 0;
    for (Window window : enum_windows())
        if (post_message(window, message, wparam, lparam)) ++reached;
    return reached;
}

// Blocks until a message arrives. Returns false both for msg::quit and for a failed take; on
// failure `out` is reset.
bool get_message(Message& out) {
    if (!ThreadQueue::current().take(out, true, true)) {
        out = Message{};
        return false;
    }
    return out.message != msg::quit;
}

// Never blocks; `remove` decides whether the message is taken off the queue.
bool peek_message(Message& out, bool remove) {
    return ThreadQueue::current().take(out, false, remove);
}

// Only msg::key_down yields a character. 'A'..'Z' become lowercase, so 'Q' (0x51) posts 'q'
// (0x71). Digits, space and the control codes 0x08, 0x09, 0x0D and 0x1B pass unchanged. The
// character message is posted, not sent.
bool translate_message(const Message& message) {
    if (message.message != msg::key_down) return false;
    WParam vk = message.wparam;
    WParam character = 0;
    if (vk >= 'A' && vk <= 'Z')
        character = vk - 'A' + 'a';
    else if ((vk >= '0' && vk <= '9') || vk == ' ' || vk == 0x08 || vk == 0x09 || vk == 0x0D ||
             vk == 0x1B)
        character = vk;
    if (character == 0) return false;
    return post_message(message.window, msg::character, character, message.lparam);
}

// Only windows owned by the calling thread are dispatched; all others, and windows with no
// procedure, return 0.
LResult dispatch_message(const Message& message) {
    if (message.window == kNoWindow) return 0;
    ThreadQueue* owner = detail::local_owner(message.window);
    if (!owner || owner != ThreadQueue::existing()) return 0;
    auto proc = detail::local_proc(message.window);
    return proc && *proc ? (*proc)(message) : 0;
}

// kNoWindow sets a timer for the thread; a window must be owned by the calling thread.
bool set_timer(Window window, std::uint32_t id, std::uint32_t interval_ms) {
    if (window != kNoWindow) {
        auto local = detail::find_local(window);
        if (!local || !owned_by_this_thread(*local)) {
            set_last_error(EPERM);
            return false;
        }
    }
    return ThreadQueue::current().set_timer(window, id, interval_ms);
}

bool kill_timer(Window window, std::uint32_t id) {
    return ThreadQueue::current().kill_timer(window, id);
}

// The thread queue's descriptor, so an outside loop can poll it.
int message_queue_fd() {
    return ThreadQueue::current().fd();
}

std::uint64_t lost_window_count() {
    return ThreadQueue::current().peers_lost();
}

}  // namespace plat
