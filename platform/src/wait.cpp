#include "plat/wait.h"

#include <poll.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <vector>

#include "display_watch.h"
#include "handle_table.h"
#include "message_source.h"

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

}  // namespace

WaitResult wait_for_handles(std::span<const Handle> handles, int timeout_ms, bool messages,
                            std::span<WaitDescriptor> descriptors) {
    // The server's loop waits on at most eleven handles and a toolkit's few descriptors for
    // every event: such waits keep their bookkeeping on the stack instead of allocating.
    constexpr std::size_t kInlineHandles = 16;
    constexpr std::size_t kInlineDescriptors = 16;
    std::array<std::shared_ptr<detail::WaitObject>, kInlineHandles> inline_objects;
    std::array<pollfd, kInlineHandles + 2 + kInlineDescriptors> inline_fds;
    std::vector<std::shared_ptr<detail::WaitObject>> heap_objects;
    std::vector<pollfd> heap_fds;
    std::span<std::shared_ptr<detail::WaitObject>> objects(inline_objects);
    std::span<pollfd> room(inline_fds);
    if (handles.size() > kInlineHandles) {
        heap_objects.resize(handles.size());
        objects = heap_objects;
    }
    if (handles.size() > kInlineHandles || descriptors.size() > kInlineDescriptors) {
        heap_fds.resize(handles.size() + 2 + descriptors.size());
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
    const std::size_t message_at = fd_count;  // what comes before is polled with messages pending
    if (message_fd >= 0) room[fd_count++] = {message_fd, POLLIN, 0};
    const std::size_t descriptors_at = fd_count;
    for (WaitDescriptor& d : descriptors) {
        d.ready = 0;
        room[fd_count++] = {d.fd, d.events, 0};
    }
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
        int n = 0;
        for (auto& fd : fds) fd.revents = 0;
        if (pending) {
            // Handles still take precedence when they are already signalled.
            n = ::poll(fds.data(), message_at, 0);
        } else {
            n = ::poll(fds.data(), fds.size(), ready ? 0 : remaining_ms(deadline, timeout_ms));
        }
        const int error = errno;
        // A connection that ended is watched no more (poll skips a negative descriptor).
        if (display_fd >= 0 && fds[display_at].fd >= 0 &&
            !detail::display_polled(n > 0 ? fds[display_at].revents : 0))
            fds[display_at].fd = -1;
        for (std::size_t i = 0; i < handles.size(); ++i)
            objects[i]->end_sleep(n > 0 && (fds[i].revents & POLLIN));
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
        if (message_fd >= 0 && (fds[message_at].revents & POLLIN)) return {WaitStatus::message, 0};
        bool descriptor_ready = false;
        for (std::size_t i = 0; i < descriptors.size(); ++i) {
            descriptors[i].ready = fds[descriptors_at + i].revents;
            descriptor_ready = descriptor_ready || descriptors[i].ready != 0;
        }
        if (descriptor_ready) return {WaitStatus::descriptor, 0};
        if (n == 0 && !ready) return {WaitStatus::timeout, 0};
        if (timeout_ms >= 0 && remaining_ms(deadline, timeout_ms) == 0)
            return {WaitStatus::timeout, 0};
    }
}

bool wait_for_handle(Handle handle, int timeout_ms) {
    return wait_for_handles(std::span(&handle, 1), timeout_ms).status == WaitStatus::signaled;
}

}  // namespace plat
