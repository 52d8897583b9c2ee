// The calling thread's queue: posted messages, timers, and the connections other threads and
// processes make to its endpoint.
#include "message_queue.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <mutex>

#include "display_watch.h"
#include "limited_log.h"
#include "message_io.h"
#include "message_source.h"
#include "pidfd.h"
#include "plat/handle.h"

namespace plat::detail {
namespace {

constexpr std::uint64_t kListenerId = 1;
constexpr std::uint64_t kWakeId = 2;
constexpr std::uint64_t kTimerId = 3;
constexpr std::uint64_t kFolderId = 4;
// Posted messages held in memory before the sockets are left to fill up (which then fails
// further posts with EAGAIN).
constexpr std::size_t kMaxHeld = 4096;
constexpr std::size_t kMaxLocalQueue = 65536;
// Replies held for a peer whose socket is full. A peer that lets this many pile up does not
// read its replies; its connection is dropped so that it cannot hold the thread up.
constexpr std::size_t kMaxUnsentReplies = 256;
// How long the listener rests when no descriptor is left even to refuse a connection.
constexpr std::chrono::milliseconds kListenPause{100};

LogLimit g_connection_log;

// The thread's queue. The owner ends it when the thread ends; `t_queue` is a plain pointer
// beside it so that a call made after that (from a static destructor at process exit) sees
// that the queue is gone instead of reading freed memory.
thread_local ThreadQueue* t_queue = nullptr;
thread_local bool t_queue_ended = false;

struct QueueOwner {
    std::unique_ptr<ThreadQueue> queue;
    ~QueueOwner() {
        queue.reset();
        t_queue = nullptr;
        t_queue_ended = true;
    }
};
thread_local QueueOwner t_queue_owner;

int source_fd() {
    return ThreadQueue::current().fd();
}
bool source_pending() {
    ThreadQueue* queue = ThreadQueue::existing();
    return queue && queue->pending();
}

[[maybe_unused]] const bool g_source_installed = [] {
    set_message_source({&source_fd, &source_pending});
    return true;
}();

}  // namespace

ThreadQueue& ThreadQueue::current() {
    if (t_queue) return *t_queue;
    if (t_queue_ended) {
        // Past the thread's end only exit-time code runs here: give it a queue that lives
        // until the process is gone.
        static thread_local ThreadQueue* late = std::make_unique<ThreadQueue>().release();
        t_queue = late;
        return *t_queue;
    }
    t_queue_owner.queue = std::make_unique<ThreadQueue>();
    t_queue = t_queue_owner.queue.get();
    return *t_queue;
}

ThreadQueue* ThreadQueue::existing() {
    return t_queue;
}

ThreadQueue::ThreadQueue()
    : epoll_(::epoll_create1(EPOLL_CLOEXEC)),
      wake_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      timerfd_(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)),
      next_outgoing_id_(kFirstOutgoingId),
      buffer_(std::make_unique_for_overwrite<std::byte[]>(kBufferSize * kReadBatch)) {
    add_watch(epoll_.get(), wake_.get(), kWakeId, EPOLLIN);
    add_watch(epoll_.get(), timerfd_.get(), kTimerId, EPOLLIN);
}

// Windows of a thread that ends go with it; their procedures are not called any more.
ThreadQueue::~ThreadQueue() {
    erase_windows_of(this);
}

Endpoint* ThreadQueue::endpoint_for(const std::shared_ptr<RegistryDir>& dir) {
    if (endpoint_ && endpoint_->dir == dir) return endpoint_.get();
    if (endpoint_) {
        ::epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, endpoint_->listener.get(), nullptr);
        endpoint_.reset();
    }
    endpoint_ = create_endpoint(dir);
    if (!endpoint_) return nullptr;
    add_watch(epoll_.get(), endpoint_->listener.get(), kListenerId, EPOLLIN);
    resume_listening_.reset();
    // Kept from now on so that running out of descriptors cannot stop the listener for good.
    if (!spare_) spare_.reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    return endpoint_.get();
}

bool ThreadQueue::watch_folder(const RegistryDir& dir) {
    if (folder_) return true;
    folder_ = WindowFolderWatch::open(dir.path());
    if (!folder_) return false;
    add_watch(epoll_.get(), folder_->fd(), kFolderId, EPOLLIN);
    return true;
}

// A process's end is told by its pidfd, which becomes readable once the process has closed
// its files: its endpoint's lock is then free, so the look that follows proves its windows
// gone. (A hang-up of its connection can come first, while the lock is still held.)
bool ThreadQueue::watch_owner(const RegistryDir& dir, Window window) {
    auto record = live_window(dir, window);
    if (!record) {
        set_last_error(ESRCH);
        return false;
    }
    if (owners_.contains(record->pid)) return true;
    UniqueFd fd = open_pidfd(static_cast<pid_t>(record->pid));
    if (!fd) {
        set_last_error(errno);
        return false;
    }
    // Still held by its owner, the window's lock proves that the pidfd names that process and
    // not a later one that took over its id.
    if (!live_window(dir, window)) {
        set_last_error(ESRCH);
        return false;
    }
    add_watch(epoll_.get(), fd.get(), kFirstOwnerId + record->pid, EPOLLIN);
    owners_.emplace(record->pid, std::move(fd));
    return true;
}

bool ThreadQueue::pending() {
    return !posted_.empty() || !sends_.empty() || quit_code_ || due_timer();
}

void ThreadQueue::signal_wake() {
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wake_.get(), &one, sizeof one);
}

bool ThreadQueue::post_local(const Message& message) {
    if (posted_.size() >= kMaxLocalQueue) {
        set_last_error(EAGAIN);
        return false;
    }
    posted_.push_back(message);
    signal_wake();
    return true;
}

void ThreadQueue::quit(int code) {
    quit_code_ = code;
    signal_wake();
}

void ThreadQueue::accept_all(std::vector<std::uint64_t>& accepted) {
    if (!endpoint_ || resume_listening_) return;
    for (;;) {
        UniqueFd fd(
            ::accept4(endpoint_->listener.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!fd) {
            if (errno == EMFILE || errno == ENFILE) {
                if (shed_connection()) continue;  // the next waiting connection, if any
            }
            return;
        }
        if (std::exchange(descriptors_short_, false))
            g_connection_log.write("descriptors are available again; window connections accepted");
        auto cred = peer_credentials(fd.get());
        if (!cred || cred->uid != ::getuid()) {
            g_connection_log.write("refused a window connection from uid " +
                                   std::to_string(cred ? static_cast<int>(cred->uid) : -1) +
                                   " (pid " + std::to_string(cred ? cred->pid : -1) + ")");
            continue;
        }
        std::uint64_t id = next_connection_++;
        add_watch(epoll_.get(), fd.get(), id, EPOLLIN);
        incoming_.emplace(id, Connection{std::move(fd), static_cast<std::uint32_t>(cred->pid), {}});
        accepted.push_back(id);
    }
}

// Out of descriptors, a waiting connection would keep the listener readable and the thread
// spinning. The spare descriptor is given up to accept it and hang it up at once (its peer
// sees the window unreachable); when not even that works, the listener rests for a while.
bool ThreadQueue::shed_connection() {
    if (!std::exchange(descriptors_short_, true))
        g_connection_log.write(
            "out of file descriptors; window connections are refused until "
            "some are free");
    if (spare_) {
        spare_.reset();
        UniqueFd refused(::accept4(endpoint_->listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
        const bool shed = static_cast<bool>(refused);
        refused.reset();
        spare_.reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        if (shed && spare_) return true;
    }
    ::epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, endpoint_->listener.get(), nullptr);
    resume_listening_ = Clock::now() + kListenPause;
    rearm_timer();
    return false;
}

void ThreadQueue::close_incoming(std::uint64_t id) {
    auto it = incoming_.find(id);
    if (it == incoming_.end()) return;
    ::epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, it->second.fd.get(), nullptr);
    incoming_.erase(it);
}

// What one readiness finds queued, up to kReadBatch packets in one system call: a sender that
// floods posts costs the reader a fraction of a call per post. The descriptor stays ready while
// more are queued, so no empty receive is spent on finding the queue drained.
void ThreadQueue::read_connection(std::uint64_t id, bool everything) {
    auto it = incoming_.find(id);
    if (it == incoming_.end()) return;
    if (!everything && posted_.size() >= kMaxHeld) return;
    const int fd = it->second.fd.get();
    const std::size_t room =
        everything ? kReadBatch : std::min(kReadBatch, kMaxHeld - posted_.size());
    std::array<iovec, kReadBatch> slots{};
    std::array<mmsghdr, kReadBatch> headers{};
    for (std::size_t i = 0; i < room; ++i) {
        slots[i] = {buffer_.get() + i * kBufferSize, kBufferSize};
        headers[i].msg_hdr.msg_iov = &slots[i];
        headers[i].msg_hdr.msg_iovlen = 1;
    }
    const int n = ::recvmmsg(fd, headers.data(), static_cast<unsigned>(room),
                             MSG_DONTWAIT | MSG_TRUNC, nullptr);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (n <= 0) {  // the peer went away
        close_incoming(id);
        return;
    }
    for (int i = 0; i < n; ++i) {
        const std::size_t length = headers[static_cast<std::size_t>(i)].msg_len;
        if (length == 0 && hung_up(fd)) {
            close_incoming(id);
            return;
        }
        const std::byte* slot = buffer_.get() + static_cast<std::size_t>(i) * kBufferSize;
        take_frame(it->second, id, std::span(slot, std::min(length, kBufferSize)), length);
    }
}

void ThreadQueue::take_frame(const Connection& connection, std::uint64_t id,
                             std::span<const std::byte> bytes, std::size_t length) {
    std::string error;
    std::optional<Frame> frame;
    if (length > bytes.size())
        error = "frame of " + std::to_string(length) + " bytes over the limit";
    else
        frame = decode_frame(bytes, kMaxCopyData, error);
    if (frame && frame->kind == FrameKind::reply) {
        error = "reply on an incoming connection";
        frame.reset();
    }
    if (!frame) {
        malformed_log().write("dropped a malformed frame from pid " +
                              std::to_string(connection.peer_pid) + ": " + error);
        return;
    }
    if (frame->kind == FrameKind::post) {
        if (local_owner(frame->window) == this)
            posted_.push_back({frame->window, frame->message, frame->wparam, frame->lparam});
        else
            notify_no_window(id, frame->window);
        return;
    }
    PendingSend send{id, *frame, {frame->payload.begin(), frame->payload.end()}};
    send.frame.payload = {};
    sends_.push_back(std::move(send));
}

bool ThreadQueue::serve_incoming(bool everything, int timeout_ms, int* failure) {
    std::size_t before = posted_.size() + sends_.size();
    epoll_event events[32];
    int n = ::epoll_wait(epoll_.get(), events, 32, timeout_ms);
    if (n < 0 && failure && errno != EINTR) *failure = errno;
    for (int i = 0; i < n; ++i) {
        std::uint64_t id = events[i].data.u64;
        if (id == kListenerId) {
            // A new connection's first frames are read in this pass already.
            std::vector<std::uint64_t> accepted;
            accept_all(accepted);
            for (std::uint64_t fresh : accepted) read_connection(fresh, everything);
        } else if (id == kWakeId) {
            std::uint64_t value;
            [[maybe_unused]] auto r = ::read(wake_.get(), &value, sizeof value);
        } else if (id == kTimerId) {
            std::uint64_t value;
            [[maybe_unused]] auto r = ::read(timerfd_.get(), &value, sizeof value);
            if (resume_listening_ && *resume_listening_ <= Clock::now() && endpoint_) {
                resume_listening_.reset();
                add_watch(epoll_.get(), endpoint_->listener.get(), kListenerId, EPOLLIN);
                rearm_timer();
            }
        } else if (id == kFolderId) {
            if (folder_ && folder_->take_removals()) ++peers_lost_;
        } else if (id >= kFirstOwnerId && id < kFirstOutgoingId) {
            auto owner = owners_.find(static_cast<std::uint32_t>(id - kFirstOwnerId));
            if (owner == owners_.end()) continue;
            ::epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, owner->second.get(), nullptr);
            owners_.erase(owner);
            ++peers_lost_;
        } else if (id >= kFirstOutgoingId) {
            auto known = outgoing_ids_.find(id);
            if (known == outgoing_ids_.end()) continue;
            std::string path = known->second;  // the reading may retire the connection
            auto connection = outgoing_.find(path);
            if (connection == outgoing_.end() || !read_outgoing(connection->second.fd.get()))
                drop_outgoing(path);
        } else {
            if (events[i].events & EPOLLOUT) flush_unsent(id);
            if (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) read_connection(id, everything);
        }
    }
    return posted_.size() + sends_.size() != before;
}

void ThreadQueue::flush_unsent(std::uint64_t id) {
    auto it = incoming_.find(id);
    if (it == incoming_.end()) return;
    Connection& connection = it->second;
    while (!connection.unsent.empty()) {
        const auto& bytes = connection.unsent.front();
        if (::send(connection.fd.get(), bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL) <
            0) {
            if (errno == EAGAIN) return;
            close_incoming(id);
            return;
        }
        connection.unsent.pop_front();
    }
    change_watch(epoll_.get(), connection.fd.get(), id, EPOLLIN);
}

// Never waits for the peer's room: a reply that does not fit is held and sent when the socket
// drains, and a peer that never reads is dropped.
void ThreadQueue::reply(std::uint64_t id, const Frame& frame) {
    auto it = incoming_.find(id);
    if (it == incoming_.end()) return;  // the sender is gone; nobody waits for the answer
    Connection& connection = it->second;
    encode_frame(frame, out_);
    if (connection.unsent.empty()) {
        if (::send(connection.fd.get(), out_.data(), out_.size(), MSG_DONTWAIT | MSG_NOSIGNAL) >= 0)
            return;
        if (errno != EAGAIN) {
            close_incoming(id);
            return;
        }
        change_watch(epoll_.get(), connection.fd.get(), id, EPOLLIN | EPOLLOUT);
    }
    if (connection.unsent.size() >= kMaxUnsentReplies) {
        g_connection_log.write("dropped the connection of pid " +
                               std::to_string(connection.peer_pid) +
                               ": it does not read the replies to its sends");
        close_incoming(id);
        return;
    }
    connection.unsent.emplace_back(out_.begin(), out_.end());
}

// Tells a sender that posts to `window` go nowhere here any more, so that it looks the window
// up again. Best effort: a full socket just misses the notice.
void ThreadQueue::notify_no_window(std::uint64_t id, Window window) {
    auto it = incoming_.find(id);
    if (it == incoming_.end() || !it->second.unsent.empty()) return;
    Frame notice;
    notice.kind = FrameKind::reply;
    notice.flags = kReplyNoWindow;
    notice.window = window;
    encode_frame(notice, out_);
    ::send(it->second.fd.get(), out_.data(), out_.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
}

void ThreadQueue::dispatch_sends() {
    while (!sends_.empty()) {
        PendingSend send = std::move(sends_.front());
        sends_.pop_front();
        Frame answer;
        answer.kind = FrameKind::reply;
        answer.sequence = send.frame.sequence;
        answer.window = send.frame.window;
        answer.message = send.frame.message;
        auto proc =
            local_owner(send.frame.window) == this ? local_proc(send.frame.window) : nullptr;
        if (!proc || !*proc) {
            answer.flags = kReplyNoWindow;
        } else {
            CopyData data{send.frame.extra, send.payload};
            Message message{send.frame.window, send.frame.message, send.frame.wparam,
                            send.frame.lparam, send.frame.has_payload ? &data : nullptr};
            answer.extra = static_cast<std::uint32_t>((*proc)(message));
        }
        reply(send.connection, answer);
    }
}

std::optional<std::size_t> ThreadQueue::due_timer() {
    auto now = Clock::now();
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < timers_.size(); ++i)
        if (timers_[i].next <= now && (!best || timers_[i].next < timers_[*best].next)) best = i;
    return best;
}

void ThreadQueue::rearm_timer() {
    itimerspec spec{};
    std::optional<Clock::time_point> next = resume_listening_;
    for (const Timer& timer : timers_)
        if (!next || timer.next < *next) next = timer.next;
    if (next) {
        auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(*next - Clock::now());
        if (left.count() < 1) left = std::chrono::nanoseconds(1);
        spec.it_value.tv_sec = static_cast<time_t>(left.count() / 1'000'000'000);
        spec.it_value.tv_nsec = static_cast<long>(left.count() % 1'000'000'000);
    }
    ::timerfd_settime(timerfd_.get(), 0, &spec, nullptr);
}

bool ThreadQueue::set_timer(Window window, std::uint32_t id, std::uint32_t interval_ms) {
    interval_ms = std::max<std::uint32_t>(interval_ms, 1);
    auto next = Clock::now() + std::chrono::milliseconds(interval_ms);
    auto it = std::find_if(timers_.begin(), timers_.end(),
                           [&](auto& t) { return t.window == window && t.id == id; });
    if (it != timers_.end())
        *it = {window, id, interval_ms, next};
    else
        timers_.push_back({window, id, interval_ms, next});
    rearm_timer();
    return true;
}

bool ThreadQueue::kill_timer(Window window, std::uint32_t id) {
    auto it = std::find_if(timers_.begin(), timers_.end(),
                           [&](auto& t) { return t.window == window && t.id == id; });
    if (it == timers_.end()) {
        set_last_error(EINVAL);
        return false;
    }
    timers_.erase(it);
    rearm_timer();
    return true;
}

void ThreadQueue::forget_window(Window window) {
    std::erase_if(timers_, [&](auto& t) { return t.window == window; });
    std::erase_if(posted_, [&](auto& m) { return m.window == window; });
    drop_route(window);
    rearm_timer();
}

bool ThreadQueue::take(Message& out, bool wait, bool remove) {
    detail::display_read_outdated();
    for (;;) {
        dispatch_sends();
        if (!posted_.empty()) {
            out = posted_.front();
            if (remove) posted_.pop_front();
            return true;
        }
        if (quit_code_) {
            out = {kNoWindow, msg::quit, static_cast<WParam>(*quit_code_), 0, nullptr};
            if (remove) quit_code_.reset();
            return true;
        }
        if (auto index = due_timer()) {
            Timer& timer = timers_[*index];
            out = {timer.window, msg::timer, timer.id, 0, nullptr};
            if (remove) {
                timer.next = Clock::now() + std::chrono::milliseconds(timer.interval_ms);
                rearm_timer();
            }
            return true;
        }
        // Waiting, the one epoll_wait both sleeps and collects what woke it.
        int failure = 0;
        if (serve_incoming(false, wait ? -1 : 0, &failure)) continue;
        if (!wait) return false;
        if (failure != 0) {
            set_last_error(failure);
            return false;
        }
    }
}

}  // namespace plat::detail
