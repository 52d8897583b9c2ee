#include "plat/wait.h"

#include <poll.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <vector>

#include "handle_table.h"
#include "message_source.h"
#include "plat/wait_hook.h"
#include "x11_display.h"

namespace plat {
namespace detail {
namespace {
std::atomic<int (*)()> g_message_fd{nullptr};
std::atomic<bool (*)()> g_messages_pending{nullptr};
}  // namespace

void set_message_source(MessageSource source) {
    g_message_fd = source.fd;
    g_messages_pending = source.pending;
}

MessageSource message_source() {
    return {g_message_fd.load(), g_messages_pending.load()};
}

}  // namespace detail

namespace {

using Clock = std::chrono::steady_clock;

int remaining_ms(Clock::time_point deadline, int timeout_ms) {
    if (timeout_ms < 0) return -1;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

thread_local const WaitHook* t_hook = nullptr;
thread_local bool t_in_hook = false;

thread_local std::vector<pollfd> t_hook_fds;  // the caller's descriptors, then the hook's

// One poll of the caller's descriptors together with the hook's. Returns poll's result for
// the caller's descriptors only (their revents filled); complete_hook must follow.
int poll_with_hook(std::span<pollfd> fds, int timeout_ms) {
    std::vector<pollfd>& all = t_hook_fds;
    all.assign(fds.begin(), fds.end());
    int timeout = timeout_ms;
    t_hook->prepare(all, timeout);
    if (timeout_ms >= 0 && (timeout < 0 || timeout > timeout_ms)) timeout = timeout_ms;
    const int n = ::poll(all.data(), all.size(), timeout);
    const int error = errno;
    int ready = 0;
    for (std::size_t i = 0; i < fds.size(); ++i) {
        fds[i].revents = n > 0 ? all[i].revents : 0;
        if (fds[i].revents) ++ready;
    }
    errno = error;
    return n < 0 ? n : ready;
}

// Lets the hook finish its round; it runs its work only when nothing of the caller's is ready.
void complete_hook(std::size_t caller_fds, bool run) {
    const std::vector<pollfd>& all = t_hook_fds;
    const std::span<const pollfd> own(all.data() + caller_fds, all.size() - caller_fds);
    const int error = errno;
    t_in_hook = true;
    t_hook->complete(own, run);
    t_in_hook = false;
    errno = error;
}

}  // namespace

void set_wait_hook(const WaitHook* hook) {
    t_hook = hook;
}

WaitResult wait_for_handles(std::span<const Handle> handles, int timeout_ms, bool messages) {
    // The server's loop waits on at most eleven handles for every event: such waits keep
    // their bookkeeping on the stack instead of allocating.
    constexpr std::size_t kInlineHandles = 16;
    std::array<std::shared_ptr<detail::WaitObject>, kInlineHandles> inline_objects;
    std::array<pollfd, kInlineHandles + 2> inline_fds;
    std::vector<std::shared_ptr<detail::WaitObject>> heap_objects;
    std::vector<pollfd> heap_fds;
    std::span<std::shared_ptr<detail::WaitObject>> objects(inline_objects);
    std::span<pollfd> room(inline_fds);
    if (handles.size() > kInlineHandles) {
        heap_objects.resize(handles.size());
        heap_fds.resize(handles.size() + 2);
        objects = heap_objects;
        room = heap_fds;
    }
    for (std::size_t i = 0; i < handles.size(); ++i) {
        objects[i] = detail::find_handle(handles[i]);
        if (!objects[i]) {
            set_last_error(EBADF);
            return {WaitStatus::failed, 0};
        }
        room[i] = {objects[i]->fd(), POLLIN, 0};
    }
    detail::MessageSource source = messages ? detail::message_source() : detail::MessageSource{};
    int message_fd = source.fd ? source.fd() : -1;
    std::size_t fd_count = handles.size();
    // The thread's message loop also reads the display connection whose events tell which
    // window is in front, so that what it reports is current when a handle wakes the caller.
    const int display_fd = messages ? detail::watched_display_fd() : -1;
    const std::size_t display_at = fd_count;
    if (display_fd >= 0) room[fd_count++] = {display_fd, POLLIN, 0};
    const std::size_t polled_when_pending = fd_count;
    if (message_fd >= 0) room[fd_count++] = {message_fd, POLLIN, 0};
    const std::span<pollfd> fds = room.first(fd_count);

    // A handle signalled in shared memory at the first position needs no system call.
    if (!handles.empty() && objects[0]->signalled() && objects[0]->claim())
        return {WaitStatus::signaled, 0};
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
    for (;;) {
        bool ready = false;
        for (std::size_t i = 0; i < handles.size(); ++i) {
            objects[i]->begin_sleep();
            ready = ready || objects[i]->signalled();
        }
        const bool pending = source.pending && source.pending();
        const bool hooked = messages && t_hook && !t_in_hook;
        int n = 0;
        if (pending) {
            // Handles still take precedence when they are already signalled.
            for (auto& fd : fds) fd.revents = 0;
            n = ::poll(fds.data(), polled_when_pending, 0);
        } else {
            const int left = ready ? 0 : remaining_ms(deadline, timeout_ms);
            n = hooked ? poll_with_hook(fds, left) : ::poll(fds.data(), fds.size(), left);
        }
        const int error = errno;
        // A connection that ended is watched no more (poll skips a negative descriptor).
        if (display_fd >= 0 && fds[display_at].fd >= 0 &&
            !detail::display_polled(n > 0 ? fds[display_at].revents : 0))
            fds[display_at].fd = -1;
        for (std::size_t i = 0; i < handles.size(); ++i)
            objects[i]->end_sleep(n > 0 && (fds[i].revents & POLLIN));
        if (hooked && !pending) complete_hook(fds.size(), !ready && n == 0);
        if (n < 0) {
            if (error == EINTR) continue;
            set_last_error(error);
            return {WaitStatus::failed, 0};
        }
        for (std::size_t i = 0; i < handles.size(); ++i) {
            if (fds[i].revents & POLLNVAL) {
                set_last_error(EBADF);
                return {WaitStatus::failed, i};
            }
            if (((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) || objects[i]->signalled()) &&
                objects[i]->claim())
                return {WaitStatus::signaled, i};
        }
        if (pending) return {WaitStatus::message, 0};
        if (message_fd >= 0 && (fds.back().revents & POLLIN)) return {WaitStatus::message, 0};
        if (n == 0 && !ready) {
            // The hook's work alone woke the poll: wait on for the caller.
            if (hooked && !pending && remaining_ms(deadline, timeout_ms) != 0) continue;
            return {WaitStatus::timeout, 0};
        }
        if (timeout_ms >= 0 && remaining_ms(deadline, timeout_ms) == 0)
            return {WaitStatus::timeout, 0};
    }
}

bool wait_for_handle(Handle handle, int timeout_ms) {
    return wait_for_handles(std::span(&handle, 1), timeout_ms).status == WaitStatus::signaled;
}

}  // namespace plat
