#include "message_queue.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>

#include "message_source.h"
#include "plat/handle.h"

namespace plat::detail {
namespace {

constexpr std::uint64_t kListenerId = 1;
constexpr std::uint64_t kWakeId = 2;
constexpr std::uint64_t kTimerId = 3;
// Frames read from one connection per pass, and posted messages held in memory before the
// sockets are left to fill up (which then fails further posts with EAGAIN).
constexpr int kFramesPerPass = 64;
constexpr std::size_t kMaxHeld = 4096;
constexpr std::size_t kMaxLocalQueue = 65536;
constexpr int kSendBufferBytes = 1 << 20;

struct WindowTable {
    std::mutex mutex;
    std::unordered_map<Window, LocalWindow> windows;
    std::map<std::string, std::shared_ptr<WindowProc>, std::less<>> classes;
};

WindowTable& table() {
    static WindowTable* instance = new WindowTable;  // outlives every thread's queue
    return *instance;
}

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

int source_fd() { return ThreadQueue::current().fd(); }
bool source_pending() {
    ThreadQueue* queue = ThreadQueue::existing();
    return queue && queue->pending();
}

[[maybe_unused]] const bool g_source_installed = [] {
    set_message_source({&source_fd, &source_pending});
    return true;
}();

void add_watch(int epoll, int fd, std::uint64_t id) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = id;
    ::epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &event);
}

// Whether `path` names an entry of the directory `dir`.
bool inside(std::string_view path, std::string_view dir) {
    return path.size() > dir.size() && path.starts_with(dir) && path[dir.size()] == '/';
}

std::optional<ucred> peer_credentials(int fd) {
    ucred cred{};
    socklen_t size = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0) return std::nullopt;
    return cred;
}

}  // namespace

std::optional<LocalWindow> find_local(Window window) {
    WindowTable& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.windows.find(window);
    if (it == t.windows.end()) return std::nullopt;
    return it->second;
}

ThreadQueue* local_owner(Window window) {
    WindowTable& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.windows.find(window);
    return it == t.windows.end() ? nullptr : it->second.owner;
}

std::shared_ptr<WindowProc> local_proc(Window window) {
    WindowTable& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.windows.find(window);
    return it == t.windows.end() ? nullptr : it->second.proc;
}

void insert_local(Window window, LocalWindow local) {
    WindowTable& t = table();
    std::lock_guard lock(t.mutex);
    t.windows[window] = std::move(local);
}

void erase_local(Window window) {
    WindowTable& t = table();
    std::lock_guard lock(t.mutex);
    t.windows.erase(window);
}

bool set_local_title(Window window, std::string title) {
    WindowTable& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.windows.find(window);
    if (it == t.windows.end()) return false;
    it->second.title = std::move(title);
    return true;
}

std::shared_ptr<WindowProc> class_proc(std::string_view class_name) {
    WindowTable& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.classes.find(class_name);
    return it == t.classes.end() ? nullptr : it->second;
}

}  // namespace plat::detail

namespace plat {

bool register_window_class(std::string_view class_name, WindowProc proc) {
    if (class_name.empty() || class_name.size() > detail::kMaxClassName ||
        class_name.find_first_of(std::string_view("\n\0", 2)) != std::string_view::npos || !proc) {
        set_last_error(EINVAL);
        return false;
    }
    auto& t = detail::table();
    std::lock_guard lock(t.mutex);
    if (!t.classes.emplace(std::string(class_name), std::make_shared<WindowProc>(std::move(proc)))
             .second) {
        set_last_error(EEXIST);
        return false;
    }
    return true;
}

bool unregister_window_class(std::string_view class_name) {
    auto& t = detail::table();
    std::lock_guard lock(t.mutex);
    auto it = t.classes.find(class_name);
    if (it == t.classes.end()) {
        set_last_error(ENOENT);
        return false;
    }
    t.classes.erase(it);
    return true;
}

}  // namespace plat

namespace plat::detail {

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

ThreadQueue* ThreadQueue::existing() { return t_queue; }

ThreadQueue::ThreadQueue()
    : epoll_(::epoll_create1(EPOLL_CLOEXEC)),
      wake_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      timerfd_(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)),
      buffer_(kFrameHeaderSize + kMaxCopyData + 1) {
    add_watch(epoll_.get(), wake_.get(), kWakeId);
    add_watch(epoll_.get(), timerfd_.get(), kTimerId);
}

ThreadQueue::~ThreadQueue() {
    // Windows of a thread that ends go with it; their procedures are not called any more.
    std::vector<Window> mine;
    {
        WindowTable& t = table();
        std::lock_guard lock(t.mutex);
        for (auto it = t.windows.begin(); it != t.windows.end();) {
            if (it->second.owner == this) {
                remove_window(*it->second.dir, it->first);
                it = t.windows.erase(it);
            } else {
                ++it;
            }
        }
    }
}

Endpoint* ThreadQueue::endpoint_for(const std::shared_ptr<RegistryDir>& dir) {
    if (endpoint_ && endpoint_->dir == dir) return endpoint_.get();
    if (endpoint_) {
        ::epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, endpoint_->listener.get(), nullptr);
        endpoint_.reset();
    }
    endpoint_ = create_endpoint(dir);
    if (!endpoint_) return nullptr;
    add_watch(epoll_.get(), endpoint_->listener.get(), kListenerId);
    return endpoint_.get();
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
    if (!endpoint_) return;
    for (;;) {
        UniqueFd fd(::accept4(endpoint_->listener.get(), nullptr, nullptr,
                              SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!fd) return;
        auto cred = peer_credentials(fd.get());
        if (!cred || cred->uid != ::getuid()) {
            std::fprintf(stderr, "kntplatform: refused a window connection from uid %d (pid %d)\n",
                         cred ? static_cast<int>(cred->uid) : -1, cred ? cred->pid : -1);
            continue;
        }
        std::uint64_t id = next_connection_++;
        add_watch(epoll_.get(), fd.get(), id);
        incoming_.emplace(id, Connection{std::move(fd), static_cast<std::uint32_t>(cred->pid)});
        accepted.push_back(id);
    }
}

void ThreadQueue::read_connection(std::uint64_t id, bool everything) {
    for (int i = 0; i < kFramesPerPass; ++i) {
        auto it = incoming_.find(id);
        if (it == incoming_.end()) return;
        if (!everything && posted_.size() >= kMaxHeld) return;
        ssize_t n = ::recv(it->second.fd.get(), buffer_.data(), buffer_.size(),
                           MSG_DONTWAIT | MSG_TRUNC);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
        if (n <= 0) {  // the peer went away
            ::epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, it->second.fd.get(), nullptr);
            incoming_.erase(it);
            return;
        }
        std::string error;
        std::optional<Frame> frame;
        if (static_cast<std::size_t>(n) > buffer_.size())
            error = "frame of " + std::to_string(n) + " bytes over the limit";
        else
            frame = decode_frame(std::span(buffer_.data(), static_cast<std::size_t>(n)),
                                 kMaxCopyData, error);
        if (frame && frame->kind == FrameKind::reply) {
            error = "reply on an incoming connection";
            frame.reset();
        }
        if (!frame) {
            std::fprintf(stderr, "kntplatform: dropped a malformed frame from pid %u: %s\n",
                         it->second.peer_pid, error.c_str());
            continue;
        }
        if (frame->kind == FrameKind::post) {
            if (local_owner(frame->window) == this)
                posted_.push_back({frame->window, frame->message, frame->wparam, frame->lparam});
            continue;
        }
        PendingSend send{id, *frame, {frame->payload.begin(), frame->payload.end()}};
        send.frame.payload = {};
        sends_.push_back(std::move(send));
    }
}

bool ThreadQueue::serve_incoming(bool everything) {
    std::size_t before = posted_.size() + sends_.size();
    epoll_event events[32];
    int n = ::epoll_wait(epoll_.get(), events, 32, 0);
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
        } else {
            read_connection(id, everything);
        }
    }
    return posted_.size() + sends_.size() != before;
}

void ThreadQueue::reply(std::uint64_t connection, const Frame& frame) {
    auto it = incoming_.find(connection);
    if (it == incoming_.end()) return;  // the sender is gone; nobody waits for the answer
    encode_frame(frame, out_);
    int fd = it->second.fd.get();
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (::send(fd, out_.data(), out_.size(), MSG_DONTWAIT | MSG_NOSIGNAL) >= 0) return;
        if (errno != EAGAIN) return;
        pollfd pfd{fd, POLLOUT, 0};
        ::poll(&pfd, 1, 1000);
    }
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
        auto proc = local_owner(send.frame.window) == this ? local_proc(send.frame.window) : nullptr;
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
    if (!timers_.empty()) {
        auto next = std::min_element(timers_.begin(), timers_.end(), [](auto& a, auto& b) {
                        return a.next < b.next;
                    })->next;
        auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(next - Clock::now());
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
    routes_.erase(window);
    rearm_timer();
}

bool ThreadQueue::take(Message& out, bool wait, bool remove) {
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
        if (serve_incoming(false)) continue;
        if (!wait) return false;
        pollfd pfd{epoll_.get(), POLLIN, 0};
        if (::poll(&pfd, 1, -1) < 0 && errno != EINTR) {
            set_last_error(errno);
            return false;
        }
    }
}

void ThreadQueue::drop_route(Window window) {
    auto it = routes_.find(window);
    if (it == routes_.end()) return;
    outgoing_.erase(it->second);
    routes_.erase(it);
}

int ThreadQueue::outgoing(const RegistryDir& dir, Window window) {
    if (auto route = routes_.find(window);
        route != routes_.end() && inside(route->second, dir.path())) {
        // A destroyed window's file is gone even while its process keeps the connection.
        if (::faccessat(dir.fd(), window_file(window).c_str(), F_OK, AT_SYMLINK_NOFOLLOW) == 0) {
            if (auto it = outgoing_.find(route->second); it != outgoing_.end())
                return it->second.get();
        } else {
            routes_.erase(route);
            set_last_error(ESRCH);
            return -1;
        }
    }
    auto record = live_window(dir, window);
    if (!record) {
        set_last_error(ESRCH);
        return -1;
    }
    std::string path = socket_path(dir, record->endpoint);
    if (path.empty()) {
        set_last_error(ENAMETOOLONG);
        return -1;
    }
    routes_[window] = path;
    if (auto it = outgoing_.find(path); it != outgoing_.end()) return it->second.get();
    UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, path.size());
    if (!fd || ::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        routes_.erase(window);
        live_window(dir, window);  // clears the files of an owner that just died
        set_last_error(ESRCH);
        return -1;
    }
    auto cred = peer_credentials(fd.get());
    if (!cred || cred->uid != ::getuid()) {
        std::fprintf(stderr, "kntplatform: window %08x is served by another user; refused\n",
                     window);
        routes_.erase(window);
        set_last_error(EACCES);
        return -1;
    }
    int size = kSendBufferBytes;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) | O_NONBLOCK);
    int raw = fd.get();
    outgoing_.emplace(path, std::move(fd));
    return raw;
}

bool ThreadQueue::post_remote(const RegistryDir& dir, Window window, const Frame& frame) {
    int fd = outgoing(dir, window);
    if (fd < 0) return false;
    encode_frame(frame, out_);
    if (::send(fd, out_.data(), out_.size(), MSG_DONTWAIT | MSG_NOSIGNAL) >= 0) return true;
    int error = errno;
    if (error == EAGAIN) {
        set_last_error(EAGAIN);
        return false;
    }
    drop_route(window);
    live_window(dir, window);
    set_last_error(ESRCH);
    return false;
}

bool ThreadQueue::wait_io(int fd, short events, Clock::time_point deadline, bool infinite) {
    for (;;) {
        dispatch_sends();
        int timeout = -1;
        if (!infinite) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return false;
            timeout = static_cast<int>(std::min<long long>(left.count(), 1 << 30));
        }
        pollfd fds[2] = {{fd, events, 0}, {epoll_.get(), POLLIN, 0}};
        int n = ::poll(fds, 2, timeout);
        if (n < 0 && errno != EINTR) return false;
        if (n > 0 && fds[1].revents) serve_incoming(true);
        if (n > 0 && fds[0].revents) return true;
    }
}

std::optional<LResult> ThreadQueue::send_remote(const RegistryDir& dir, Window window,
                                                Frame frame, int timeout_ms) {
    // A duplicate: a procedure called while waiting may drop the cached connection.
    int cached = outgoing(dir, window);
    if (cached < 0) return std::nullopt;
    UniqueFd connection(::fcntl(cached, F_DUPFD_CLOEXEC, 0));
    int fd = connection.get();
    if (fd < 0) {
        set_last_error(errno);
        return std::nullopt;
    }
    frame.kind = FrameKind::send;
    frame.sequence = next_sequence_++;
    if (next_sequence_ == 0) next_sequence_ = 1;
    encode_frame(frame, out_);
    std::vector<std::byte> request = out_;  // out_ is reused by replies sent while waiting
    const bool infinite = timeout_ms < 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(infinite ? 0 : timeout_ms);
    auto gone = [&] {
        drop_route(window);
        live_window(dir, window);
        set_last_error(ESRCH);
        return std::nullopt;
    };
    while (::send(fd, request.data(), request.size(), MSG_DONTWAIT | MSG_NOSIGNAL) < 0) {
        if (errno != EAGAIN) return gone();
        if (!wait_io(fd, POLLOUT, deadline, infinite)) {
            set_last_error(ETIMEDOUT);
            return std::nullopt;
        }
    }
    std::vector<std::byte> answer(kFrameHeaderSize + 16);
    for (;;) {
        if (!wait_io(fd, POLLIN, deadline, infinite)) {
            set_last_error(ETIMEDOUT);
            return std::nullopt;
        }
        ssize_t n = ::recv(fd, answer.data(), answer.size(), MSG_DONTWAIT | MSG_TRUNC);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) return gone();
        std::string error;
        auto reply = static_cast<std::size_t>(n) <= answer.size()
                         ? decode_frame(std::span(answer.data(), static_cast<std::size_t>(n)), 0,
                                        error)
                         : std::nullopt;
        if (!reply || reply->kind != FrameKind::reply) {
            std::fprintf(stderr, "kntplatform: dropped a malformed reply from window %08x\n",
                         window);
            continue;
        }
        if (reply->sequence != frame.sequence) continue;  // the answer to a send that timed out
        if (reply->flags & kReplyNoWindow) {
            routes_.erase(window);
            set_last_error(ESRCH);
            return std::nullopt;
        }
        return static_cast<LResult>(reply->extra);
    }
}

}  // namespace plat::detail
