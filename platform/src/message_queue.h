// The calling thread's message queue, its endpoint socket, and the process's table of windows.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "message_frame.h"
#include "plat/message.h"
#include "unique_fd.h"
#include "window_folder_watch.h"
#include "window_registry.h"

namespace plat::detail {

class ThreadQueue;

struct LocalWindow {
    std::string class_name;
    std::string title;
    std::shared_ptr<WindowProc> proc;
    ThreadQueue* owner = nullptr;
    std::shared_ptr<RegistryDir> dir;
};

// The windows of this process (window_table.cpp).
std::optional<LocalWindow> find_local(Window window);
// The ids of this process's windows, ascending.
std::vector<Window> local_windows();
// The hot-path lookups: no copies of names.
ThreadQueue* local_owner(Window window);
std::shared_ptr<WindowProc> local_proc(Window window);
void insert_local(Window window, LocalWindow local);
void erase_local(Window window);
// Removes the windows of a queue that ends, with their files; their procedures are not called.
void erase_windows_of(const ThreadQueue* owner);
bool set_local_title(Window window, std::string title);
std::shared_ptr<WindowProc> class_proc(std::string_view class_name);

class ThreadQueue {
  public:
    static ThreadQueue& current();
    static ThreadQueue* existing();  // nullptr when the thread has no queue yet
    ThreadQueue();
    ~ThreadQueue();
    ThreadQueue(const ThreadQueue&) = delete;
    ThreadQueue& operator=(const ThreadQueue&) = delete;

    int fd() const { return epoll_.get(); }
    bool pending();

    // The endpoint that this thread's windows in `dir` are reached through.
    Endpoint* endpoint_for(const std::shared_ptr<RegistryDir>& dir);

    bool post_local(const Message& message);
    void quit(int code);
    bool take(Message& out, bool wait, bool remove);

    // Posts through the connection already open to the window's endpoint, with no look-up in
    // the registry: nullopt when there is none (or it broke), then post_remote resolves it.
    std::optional<bool> post_cached(Window window, const Frame& frame);
    bool post_remote(const RegistryDir& dir, Window window, const Frame& frame);
    std::optional<LResult> send_remote(const RegistryDir& dir, Window window, Frame frame,
                                       int timeout_ms);
    // Sends without waiting for the answer; the answer is dropped when it comes.
    bool send_unwaited(const RegistryDir& dir, Window window, Frame frame);

    // Waits until the window's process hangs up its connection (it ended), at most
    // `timeout_ms` (negative: no limit). Sends to this thread's windows are served meanwhile.
    bool wait_owner_gone(const RegistryDir& dir, Window window, int timeout_ms);

    bool set_timer(Window window, std::uint32_t id, std::uint32_t interval_ms);
    bool kill_timer(Window window, std::uint32_t id);
    void forget_window(Window window);  // timers and cached routes of a destroyed window

    // Watches the folder for removed windows from now on (see peers_lost).
    bool watch_folder(const RegistryDir& dir);
    // Watches the process that owns the window for its end (see peers_lost).
    bool watch_owner(const RegistryDir& dir, Window window);

    // How many times a connection of this thread to another endpoint hung up, a window
    // reached through one was reported gone, a watched owner ended, or (once watched) a window
    // file left the folder.
    std::uint64_t peers_lost() const { return peers_lost_; }

  private:
    using Clock = std::chrono::steady_clock;
    struct Connection {
        UniqueFd fd;
        std::uint32_t peer_pid = 0;
        std::deque<std::vector<std::byte>> unsent;  // replies its socket had no room for yet
    };
    struct Outgoing {
        UniqueFd fd;
        std::uint64_t id = 0;  // its epoll key
    };
    struct PendingSend {
        std::uint64_t connection;
        Frame frame;
        std::vector<std::byte> payload;
    };
    struct Timer {
        Window window;
        std::uint32_t id;
        std::uint32_t interval_ms;
        Clock::time_point next;
    };

    // Takes what the descriptors have ready, waiting at most `timeout_ms` (-1: no limit) for
    // something; true when a message or send was queued. A failed wait sets `*failure`.
    bool serve_incoming(bool everything, int timeout_ms, int* failure = nullptr);
    void accept_all(std::vector<std::uint64_t>& accepted);
    bool shed_connection();  // true when a waiting connection was refused
    void read_connection(std::uint64_t id, bool everything);
    // One received packet of `length` bytes, of which `bytes` arrived.
    void take_frame(const Connection& connection, std::uint64_t id,
                    std::span<const std::byte> bytes, std::size_t length);
    void close_incoming(std::uint64_t id);
    void flush_unsent(std::uint64_t id);
    void dispatch_sends();
    void reply(std::uint64_t connection, const Frame& frame);
    void notify_no_window(std::uint64_t connection, Window window);
    // Reads what an outgoing connection received: no-window notices and replies. False when
    // the connection hung up.
    bool read_outgoing(int fd);
    bool read_replies(int fd, std::vector<Window>& gone);
    int outgoing(const RegistryDir& dir, Window window);
    void drop_route(Window window);
    void drop_outgoing(std::string path);  // a copy: it erases the routes naming it
    // Waits for `fd` or the thread's own descriptors (served meanwhile); false at the deadline.
    bool wait_io(int fd, short events, Clock::time_point deadline, bool infinite);
    std::optional<std::size_t> due_timer();
    void rearm_timer();
    void signal_wake();

    UniqueFd epoll_, wake_, timerfd_;
    UniqueFd spare_;  // given up to accept and refuse a connection when descriptors run out
    bool descriptors_short_ = false;
    std::optional<Clock::time_point> resume_listening_;  // the listener is paused until then
    std::unique_ptr<Endpoint> endpoint_;
    std::unique_ptr<WindowFolderWatch> folder_;
    std::unordered_map<std::uint32_t, UniqueFd> owners_;  // process id -> its pidfd
    std::unordered_map<std::uint64_t, Connection> incoming_;
    std::uint64_t next_connection_ = 16;
    std::unordered_map<std::string, Outgoing> outgoing_;           // socket path -> connection
    std::unordered_map<std::uint64_t, std::string> outgoing_ids_;  // epoll key -> socket path
    std::uint64_t next_outgoing_id_;
    std::unordered_map<Window, std::string> routes_;    // window -> socket path
    std::unordered_map<std::uint32_t, Frame> replies_;  // awaited sequence -> its reply
    std::uint64_t peers_lost_ = 0;
    std::deque<Message> posted_;
    std::deque<PendingSend> sends_;
    std::vector<Timer> timers_;
    std::optional<int> quit_code_;
    // Room for the largest frame, left unfilled: pages are touched only by what arrives, so a
    // short-lived process does not pay for faulting in and releasing all of it. One per packet
    // that a single receive takes from a connection.
    static constexpr std::size_t kBufferSize = kFrameHeaderSize + kMaxCopyData + 1;
    static constexpr std::size_t kReadBatch = 8;
    std::unique_ptr<std::byte[]> buffer_;
    std::vector<std::byte> out_;
    std::uint32_t next_sequence_ = 1;
};

}  // namespace plat::detail
