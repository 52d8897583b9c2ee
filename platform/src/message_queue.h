// The calling thread's message queue, its endpoint socket, and the process's table of windows.
#pragma once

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

// The windows of this process.
std::optional<LocalWindow> find_local(Window window);
// The hot-path lookups: no copies of names.
ThreadQueue* local_owner(Window window);
std::shared_ptr<WindowProc> local_proc(Window window);
void insert_local(Window window, LocalWindow local);
void erase_local(Window window);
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

    bool post_remote(const RegistryDir& dir, Window window, const Frame& frame);
    std::optional<LResult> send_remote(const RegistryDir& dir, Window window, Frame frame,
                                       int timeout_ms);

    bool set_timer(Window window, std::uint32_t id, std::uint32_t interval_ms);
    bool kill_timer(Window window, std::uint32_t id);
    void forget_window(Window window);  // timers and cached routes of a destroyed window

private:
    using Clock = std::chrono::steady_clock;
    struct Connection {
        UniqueFd fd;
        std::uint32_t peer_pid = 0;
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

    bool serve_incoming(bool everything);
    void accept_all(std::vector<std::uint64_t>& accepted);
    void read_connection(std::uint64_t id, bool everything);
    void dispatch_sends();
    void reply(std::uint64_t connection, const Frame& frame);
    int outgoing(const RegistryDir& dir, Window window);
    void drop_route(Window window);
    bool wait_io(int fd, short events, Clock::time_point deadline, bool infinite);
    std::optional<std::size_t> due_timer();
    void rearm_timer();
    void signal_wake();

    UniqueFd epoll_, wake_, timerfd_;
    std::unique_ptr<Endpoint> endpoint_;
    std::unordered_map<std::uint64_t, Connection> incoming_;
    std::uint64_t next_connection_ = 16;
    std::unordered_map<std::string, UniqueFd> outgoing_;   // socket path -> connection
    std::unordered_map<Window, std::string> routes_;       // window -> socket path
    std::deque<Message> posted_;
    std::deque<PendingSend> sends_;
    std::vector<Timer> timers_;
    std::optional<int> quit_code_;
    std::vector<std::byte> buffer_;
    std::vector<std::byte> out_;
    std::uint32_t next_sequence_ = 1;
};

}  // namespace plat::detail
