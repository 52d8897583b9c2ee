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

#include "limited_log.h"
#include "message_source.h"
#include "plat/handle.h"

namespace plat::detail {
namespace {

constexpr std::uint64_t kListenerId = 1;
constexpr std::uint64_t kWakeId = 2;
constexpr std::uint64_t kTimerId = 3;
// Epoll keys of outgoing connections start here; incoming ones count up from 16 below it.
constexpr std::uint64_t kFirstOutgoingId = std::uint64_t{1} << 62;
// Posted messages held in memory before the sockets are left to fill up (which then fails
// further posts with EAGAIN).
constexpr std::size_t kMaxHeld = 4096;
constexpr std::size_t kMaxLocalQueue = 65536;
constexpr int kSendBufferBytes = 1 << 20;
// Replies held for a peer whose socket is full. A peer that lets this many pile up does not
// read its replies; its connection is dropped so that it cannot hold the thread up.
constexpr std::size_t kMaxUnsentReplies = 256;
// How long the listener rests when no descriptor is left even to refuse a connection.
constexpr std::chrono::milliseconds kListenPause{100};

LogLimit g_malformed_log;
LogLimit g_connection_log;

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

void add_watch(int epoll, int fd, std::uint64_t id, std::uint32_t events = EPOLLIN) {
    epoll_event event{};
    event.events = events;
    event.data.u64 = id;
    ::epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &event);
}

void change_watch(int epoll, int fd, std::uint64_t id, std::uint32_t events) {
    epoll_event event{};
    event.events = events;
    event.data.u64 = id;
    ::epoll_ctl(epoll, EPOLL_CTL_MOD, fd, &event);
}

// Whether a socket's peer has hung up (a read of 0 bytes is also what an empty packet gives).
bool hung_up(int fd) {
    pollfd pfd{fd, POLLRDHUP, 0};
    return ::poll(&pfd, 1, 0) == 1 && (pfd.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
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

ThreadQueue* ThreadQueue::existing() {
    return t_queue;
}

ThreadQueue::ThreadQueue()
    : epoll_(::epoll_create1(EPOLL_CLOEXEC)),
      wake_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      timerfd_(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)),
      next_outgoing_id_(kFirstOutgoingId),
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
    resume_listening_.reset();
    // Kept from now on so that running out of descriptors cannot stop the listener for good.
    if (!spare_) spare_.reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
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
        add_watch(epoll_.get(), fd.get(), id);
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

// One packet per readiness: the descriptor stays ready while more are queued, so no empty
// receive is spent on finding the queue drained.
void ThreadQueue::read_connection(std::uint64_t id, bool everything) {
    auto it = incoming_.find(id);
    if (it == incoming_.end()) return;
    if (!everything && posted_.size() >= kMaxHeld) return;
    int fd = it->second.fd.get();
    ssize_t n = ::recv(fd, buffer_.data(), buffer_.size(), MSG_DONTWAIT | MSG_TRUNC);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (n < 0 || (n == 0 && hung_up(fd))) {  // the peer went away
        close_incoming(id);
        return;
    }
    std::string error;
    std::optional<Frame> frame;
    if (static_cast<std::size_t>(n) > buffer_.size())
        error = "frame of " + std::to_string(n) + " bytes over the limit";
    else
        frame = decode_frame(std::span(buffer_.data(), static_cast<std::size_t>(n)), kMaxCopyData,
                             error);
    if (frame && frame->kind == FrameKind::reply) {
        error = "reply on an incoming connection";
        frame.reset();
    }
    if (!frame) {
        g_malformed_log.write("dropped a malformed frame from pid " +
                              std::to_string(it->second.peer_pid) + ": " + error);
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
                add_watch(epoll_.get(), endpoint_->listener.get(), kListenerId);
                rearm_timer();
            }
        } else if (id >= kFirstOutgoingId) {
            auto path = outgoing_ids_.find(id);
            if (path == outgoing_ids_.end()) continue;
            auto connection = outgoing_.find(path->second);
            if (connection == outgoing_.end() || !read_outgoing(connection->second.fd.get()))
                drop_outgoing(path->second);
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

// A route names the connection by its socket path; the connection is closed with the last
// route through it, so that windows that come and go leave no descriptors behind.
void ThreadQueue::drop_route(Window window) {
    auto it = routes_.find(window);
    if (it == routes_.end()) return;
    std::string path = std::move(it->second);
    routes_.erase(it);
    for (const auto& [other, other_path] : routes_)
        if (other_path == path) return;
    auto connection = outgoing_.find(path);
    if (connection == outgoing_.end()) return;
    ::epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, connection->second.fd.get(), nullptr);
    outgoing_ids_.erase(connection->second.id);
    outgoing_.erase(connection);
}

void ThreadQueue::drop_outgoing(const std::string& path) {
    ++peers_lost_;
    std::erase_if(routes_, [&](const auto& route) { return route.second == path; });
    auto connection = outgoing_.find(path);
    if (connection == outgoing_.end()) return;
    ::epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, connection->second.fd.get(), nullptr);
    outgoing_ids_.erase(connection->second.id);
    outgoing_.erase(connection);
}

bool ThreadQueue::read_outgoing(int fd) {
    std::array<std::byte, kFrameHeaderSize + 16> packet;
    for (;;) {
        ssize_t n = ::recv(fd, packet.data(), packet.size(), MSG_DONTWAIT | MSG_TRUNC);
        if (n < 0) return errno == EAGAIN || errno == EINTR;
        if (n == 0 && hung_up(fd)) return false;
        std::string error;
        auto frame =
            static_cast<std::size_t>(n) <= packet.size()
                ? decode_frame(std::span(packet.data(), static_cast<std::size_t>(n)), 0, error)
                : std::nullopt;
        if (!frame || frame->kind != FrameKind::reply) {
            g_malformed_log.write("dropped a malformed reply: " +
                                  (error.empty() ? std::string("not a reply") : error));
            continue;
        }
        if (frame->sequence == 0) {  // a notice: the window is gone from that endpoint
            if (frame->flags & kReplyNoWindow) {
                ++peers_lost_;
                drop_route(frame->window);
            }
            continue;
        }
        // The answer to a send still waited for; an answer that came too late is dropped.
        if (auto awaited = replies_.find(frame->sequence); awaited != replies_.end())
            awaited->second = *frame;
    }
}

int ThreadQueue::outgoing(const RegistryDir& dir, Window window) {
    if (auto route = routes_.find(window);
        route != routes_.end() && inside(route->second, dir.path())) {
        if (auto it = outgoing_.find(route->second); it != outgoing_.end())
            return it->second.fd.get();
    }
    auto record = live_window(dir, window);
    if (!record) {
        drop_route(window);
        set_last_error(ESRCH);
        return -1;
    }
    std::string path = socket_path(dir, record->endpoint);
    if (path.empty()) {
        set_last_error(ENAMETOOLONG);
        return -1;
    }
    drop_route(window);
    routes_[window] = path;
    if (auto it = outgoing_.find(path); it != outgoing_.end()) return it->second.fd.get();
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
    std::uint64_t id = next_outgoing_id_++;
    // Watched for hang-ups and notices: a peer that goes away takes its routes with it.
    add_watch(epoll_.get(), raw, id, EPOLLIN | EPOLLRDHUP);
    outgoing_ids_.emplace(id, path);
    outgoing_.emplace(path, Outgoing{std::move(fd), id});
    return raw;
}

std::optional<bool> ThreadQueue::post_cached(Window window, const Frame& frame) {
    auto route = routes_.find(window);
    if (route == routes_.end()) return std::nullopt;
    auto connection = outgoing_.find(route->second);
    if (connection == outgoing_.end()) return std::nullopt;
    encode_frame(frame, out_);
    if (::send(connection->second.fd.get(), out_.data(), out_.size(),
               MSG_DONTWAIT | MSG_NOSIGNAL) >= 0)
        return true;
    if (errno == EAGAIN) {
        set_last_error(EAGAIN);
        return false;
    }
    drop_outgoing(route->second);
    return std::nullopt;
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
    if (auto route = routes_.find(window); route != routes_.end()) drop_outgoing(route->second);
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
        if (n > 0 && fds[1].revents) serve_incoming(true, 0);
        // The thread's loop may have read what the caller waits for (a reply on a connection
        // it also watches), so the caller looks again after either.
        if (n > 0) return true;
    }
}

std::optional<LResult> ThreadQueue::send_remote(const RegistryDir& dir, Window window, Frame frame,
                                                int timeout_ms) {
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
    // Whoever reads the connection first (this wait or the thread's loop inside it) files the
    // reply here.
    replies_[frame.sequence] = Frame{};
    struct Forget {
        std::unordered_map<std::uint32_t, Frame>& replies;
        std::uint32_t sequence;
        ~Forget() { replies.erase(sequence); }
    } forget{replies_, frame.sequence};
    auto gone = [&] {
        if (auto route = routes_.find(window); route != routes_.end()) drop_outgoing(route->second);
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
    // A reply read just before the hang-up still counts.
    for (bool open = true;;) {
        const Frame& answer = replies_[frame.sequence];
        if (answer.kind == FrameKind::reply) {
            if (answer.flags & kReplyNoWindow) {
                drop_route(window);
                set_last_error(ESRCH);
                return std::nullopt;
            }
            return static_cast<LResult>(answer.extra);
        }
        if (!open) return gone();
        if (!wait_io(fd, POLLIN, deadline, infinite)) {
            set_last_error(ETIMEDOUT);
            return std::nullopt;
        }
        open = read_outgoing(fd);
    }
}

bool ThreadQueue::wait_owner_gone(const RegistryDir& dir, Window window, int timeout_ms) {
    int cached = outgoing(dir, window);
    if (cached < 0) return last_error() == ESRCH;
    UniqueFd connection(::fcntl(cached, F_DUPFD_CLOEXEC, 0));
    if (!connection) {
        set_last_error(errno);
        return false;
    }
    const bool infinite = timeout_ms < 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(infinite ? 0 : timeout_ms);
    for (;;) {
        if (!wait_io(connection.get(), POLLIN | POLLRDHUP, deadline, infinite)) {
            set_last_error(ETIMEDOUT);
            return false;
        }
        if (!read_outgoing(connection.get())) {
            if (auto route = routes_.find(window); route != routes_.end())
                drop_outgoing(route->second);
            return true;
        }
    }
}

}  // namespace plat::detail
