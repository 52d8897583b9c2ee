/*
 * Tests the plat message layer: registered message numbers, windows and their procedures,
 * per-thread queues, timers, waits, and messages between processes over sockets described by files
 * in the runtime folder. For two-process tests this binary is started again with KNT_PEER_ROLE
 * set. The g_peer initializer then runs run_peer during static initialization and exits, so the
 * peer never reaches the test runner. The raw-socket tests build frames by hand to check how the
 * server handles malformed input, unread replies, descriptor exhaustion and a peer of another
 * user. Each test runs inside an IsolatedEnv.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "knt_test/isolated_env.h"
#include "knt_test/process.h"
#include "plat/event.h"
#include "plat/handle.h"
#include "plat/message.h"
#include "plat/wait.h"
#include "plat/window.h"

namespace {

constexpr plat::MessageId kAdd = plat::msg::user + 1;     // send: answers wparam + lparam
constexpr plat::MessageId kEchoTo = plat::msg::user + 2;  // post: posts kEchoed to lparam
constexpr plat::MessageId kEchoed = plat::msg::user + 3;
constexpr plat::MessageId kSendBack = plat::msg::user + 4;  // send: sends kAdd to lparam first
constexpr plat::MessageId kGo = plat::msg::user + 5;        // post: sends kAdd to lparam
// Posted by the peer's kGo handler with the answer of its own send, or -1 if that send failed, in
// wparam.
constexpr plat::MessageId kDone = plat::msg::user + 6;

// Multiplies by 31 and adds each byte, wrapping mod 2^32; for the bytes {1, 2} the sum is 1*31+2 =
// 33. Both processes compute it, so copy-data tests compare contents without sending them back.
std::uint32_t checksum(std::span<const std::byte> bytes) {
    std::uint32_t sum = 0;
    for (std::byte b : bytes) sum = sum * 31 + std::to_integer<std::uint32_t>(b);
    return sum;
}

// The other process of the two-process tests: this test program started again with
// KNT_PEER_ROLE set runs one of these instead of the tests.
int run_peer(std::string_view role) {
    if (role == "register") {
        // Prints the number this process got for KNT_PEER_NAME, so the parent can compare it with
        // its own.
        std::printf("%u\n", plat::register_message(std::getenv("KNT_PEER_NAME")));
        return 0;
    }
    if (role == "post-at-exit") {
        // A static object's destructor posts after the thread's own queue has ended.
        struct PostAtExit {
            plat::Window target;
            ~PostAtExit() { plat::post_message(target, kEchoed, 42, 0); }
        };
        plat::create_window("KntPeer", "peer window", plat::default_window_proc);
        // Static, so its destructor runs at exit after run_peer has returned; 41 is posted first
        // and 42 at exit.
        static PostAtExit post{
            static_cast<plat::Window>(std::atoi(std::getenv("KNT_PEER_TARGET")))};
        plat::post_message(post.target, kEchoed, 41, 0);  // the queue now holds a connection
        return 0;
    }
    if (role == "few-descriptors") {
        // Serves a window with every descriptor of the process taken, until SIGUSR1 frees them.
        static std::atomic<bool> release{false};
        // The handler only sets an atomic flag; the descriptors are freed in the message loop on
        // the next timer message.
        std::signal(SIGUSR1, [](int) { release = true; });
        plat::Window w = plat::create_window("KntPeer", "crowded", [](const plat::Message& m) {
            if (m.message == kAdd) return static_cast<std::int32_t>(m.wparam + m.lparam);
            if (m.message == plat::msg::destroy) plat::post_quit_message(7);
            return plat::default_window_proc(m);
        });
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        // The cap of 128 keeps the dup loop short; it then runs until dup fails, leaving no
        // descriptor free.
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_cur, 128);
        ::setrlimit(RLIMIT_NOFILE, &limit);
        std::vector<int> fillers;
        for (int fd; (fd = ::dup(0)) >= 0;) fillers.push_back(fd);
        // A 20 ms timer wakes the loop regularly, so the released flag is seen even when no other
        // message arrives.
        plat::set_timer(w, 1, 20);
        std::printf("ready\n");
        std::fflush(stdout);
        plat::Message m;
        while (plat::get_message(m)) {
            if (m.message == plat::msg::timer && release) {
                for (int fd : fillers) ::close(fd);
                fillers.clear();
            }
            plat::dispatch_message(m);
        }
        // The loop ends on the quit message, whose wparam is 7 when the window was destroyed.
        return static_cast<int>(m.wparam);
    }
    if (role == "out-of-descriptors") {
        // Looks at its own window and at another process's with every descriptor taken: the
        // exit code has a bit for each that looked gone.
        plat::Window own = plat::create_window("KntSelf", "self", plat::default_window_proc);
        const auto other = static_cast<plat::Window>(std::atoi(std::getenv("KNT_PEER_TARGET")));
        // 8 marks a failure before any check ran.
        if (own == plat::kNoWindow || !plat::is_window(other)) return 8;
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_cur, 128);
        ::setrlimit(RLIMIT_NOFILE, &limit);
        std::vector<int> fillers;
        for (int fd; (fd = ::dup(0)) >= 0;) fillers.push_back(fd);
        int result = 0;
        // Bit 1: own window not found while starved; bit 2: the other window looked gone while
        // starved; bit 4: either check wrong after the descriptors are freed. The parent expects
        // 0.
        if (plat::find_window("KntSelf") != own) result |= 1;
        if (!plat::is_window(other)) result |= 2;
        for (int fd : fillers) ::close(fd);
        if (plat::find_window("KntSelf") != own || !plat::is_window(other)) result |= 4;
        return result;
    }
    if (role == "windows") {
        // The windows live only while this process does; it stays in pause until killed.
        for (int i = 0; i < 3; ++i)
            plat::create_window("KntDoomed", "doomed", plat::default_window_proc);
        std::printf("ready\n");
        std::fflush(stdout);
        for (;;) ::pause();
    }
    // The default role; it registers the broadcast name too, so its number matches the parent's.
    plat::MessageId broadcast = plat::register_message("KntTestBroadcast");
    plat::create_window("KntPeer", "peer window", [&](const plat::Message& m) -> std::int32_t {
        switch (m.message) {
            case kAdd:
                return static_cast<std::int32_t>(m.wparam + m.lparam);
            case kEchoTo:
                // lparam is the window to answer, and the reply's lparam carries this process's
                // pid, read from its own window.
                plat::post_message(m.lparam, kEchoed, m.wparam, plat::window_process(m.window));
                return 0;
            case kSendBack:
                // Sends back to the caller while the caller is still blocked in its own send: with
                // wparam 1, the parent answers 1+1+100 = 102, and this returns 103; -100 marks a
                // failed send.
                return plat::send_message(m.lparam, kAdd, m.wparam, 1, 10000).value_or(-100) + 1;
            case kGo:
                // Sends kAdd(wparam, 0) to the parent, which answers wparam + 100, and posts that
                // answer back in a kDone.
                plat::post_message(
                    m.lparam, kDone,
                    static_cast<plat::WParam>(
                        plat::send_message(m.lparam, kAdd, m.wparam, 0, 10000).value_or(-1)),
                    0);
                return 0;
            case plat::msg::copy_data:
                // The answer mixes the data's checksum, the caller's code and wparam, so any of
                // the three being wrong changes it.
                return static_cast<std::int32_t>(checksum(m.copy_data->bytes) ^ m.copy_data->code ^
                                                 m.wparam);
            case plat::msg::destroy:
                plat::post_quit_message(7);
                return 0;
            default:
                // A broadcast carries the sender's window in wparam, and the peer echoes 99 to it.
                if (m.message == broadcast) plat::post_message(m.wparam, kEchoed, 99, 0);
                return plat::default_window_proc(m);
        }
    });
    plat::Message m;
    while (plat::get_message(m)) plat::dispatch_message(m);
    return static_cast<int>(m.wparam);
}

// Runs during static initialization; with KNT_PEER_ROLE set the process exits with the peer's
// result and never starts the tests.
[[maybe_unused]] const bool g_peer = [] {
    if (const char* role = std::getenv("KNT_PEER_ROLE")) std::exit(run_peer(role));
    return true;
}();

std::string self() {
    // Peers are started from the same binary, found through /proc/self/exe.
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

// Takes messages until one for `message` arrives, dispatching the others; bounded.
std::optional<plat::Message> receive(plat::MessageId message, int timeout_ms = 20000) {
    // Each wait lasts at most 100 ms, so the deadline is checked that often; other messages are
    // dispatched so window procedures keep running meanwhile.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
        auto result = plat::wait_for_handles({}, 100, true);
        plat::Message m;
        while (plat::peek_message(m)) {
            if (m.message == message) return m;
            plat::dispatch_message(m);
        }
        (void)result;
    }
    return std::nullopt;
}

class Messages : public ::testing::Test {
  protected:
    knt_test::IsolatedEnv env;
};

class Peer {
  public:
    // "echo" is not one of the named roles, so the peer runs the general window at the end of
    // run_peer.
    explicit Peer(std::string role = "echo") : process_(self(), {}, {"KNT_PEER_ROLE=" + role}) {}
    knt_test::Process& process() { return process_; }
    plat::Window window() {
        plat::Window found = plat::kNoWindow;
        // Polls until a window of class KntPeer is found; if wait_until gives up, kNoWindow is
        // returned.
        knt_test::wait_until([&] { return (found = plat::find_window("KntPeer")) != 0; });
        return found;
    }

  private:
    knt_test::Process process_;
};

TEST_F(Messages, PostFromAStaticDestructorAtExitIsDelivered) {
    plat::Window mine = plat::create_window("KntTest", "", plat::default_window_proc);
    knt_test::Process peer(
        self(), {}, {"KNT_PEER_ROLE=post-at-exit", "KNT_PEER_TARGET=" + std::to_string(mine)});
    // The peer has exited before anything is received, so the 42 posted by its static destructor
    // must already be queued here.
    EXPECT_EQ(peer.wait(), 0);
    for (plat::WParam expected : {41u, 42u}) {
        auto echoed = receive(kEchoed);
        ASSERT_TRUE(echoed);
        EXPECT_EQ(echoed->wparam, expected);
    }
    plat::destroy_window(mine);
}

TEST_F(Messages, RegisteredNumbersAreSharedByNameAndDistinct) {
    plat::MessageId shutdown = plat::register_message("KinetraShutdown");
    plat::MessageId other = plat::register_message("KinetraMessage00");
    // Registered numbers start at 0xC000, and the same name in another case gives the same number.
    EXPECT_GE(shutdown, 0xC000u);
    EXPECT_GE(other, 0xC000u);
    EXPECT_NE(shutdown, other);
    EXPECT_EQ(plat::register_message("kinetrashutdown"), shutdown);

    knt_test::Process peer(self(), {}, {"KNT_PEER_ROLE=register", "KNT_PEER_NAME=KinetraShutdown"});
    ASSERT_EQ(peer.wait(), 0);
    EXPECT_EQ(std::stoul(peer.stdout_text()), shutdown);

    // An empty name, a line break and an embedded NUL are rejected with EINVAL; a 256-character
    // name is rejected as well.
    for (std::string_view bad : {std::string_view(""), std::string_view("two\nlines"),
                                 std::string_view("nul\0inside", 10)}) {
        EXPECT_EQ(plat::register_message(bad), 0u) << bad;
        EXPECT_EQ(plat::last_error(), EINVAL);
    }
    EXPECT_EQ(plat::register_message(std::string(256, 'x')), 0u);
}

TEST_F(Messages, WindowsAreFoundEnumeratedAndDestroyed) {
    std::vector<plat::MessageId> seen;
    auto proc = [&](const plat::Message& m) {
        seen.push_back(m.message);
        return plat::default_window_proc(m);
    };
    plat::Window a = plat::create_window("Kinetra Driver Class", "Kinetra Driver Window", proc);
    plat::Window b = plat::create_window("Other Class", "second", proc);
    ASSERT_NE(a, plat::kNoWindow);
    ASSERT_NE(b, plat::kNoWindow);
    EXPECT_NE(a, b);
    EXPECT_EQ(plat::find_window("Kinetra Driver Class"), a);
    EXPECT_EQ(plat::find_window(std::nullopt, "second"), b);
    EXPECT_EQ(plat::find_window("Other Class", "Kinetra Driver Window"), plat::kNoWindow);
    // enum_windows lists this process's windows in creation order.
    EXPECT_EQ(plat::enum_windows(), (std::vector<plat::Window>{a, b}));
    EXPECT_EQ(plat::window_process(a), static_cast<std::uint32_t>(::getpid()));
    ASSERT_TRUE(plat::set_window_text(b, "renamed"));
    EXPECT_EQ(plat::window_text(b), "renamed");
    EXPECT_EQ(plat::find_window(std::nullopt, "renamed"), b);

    // Close destroys by default; destroying the last window does not end the loop.
    ASSERT_TRUE(plat::post_message(a, plat::msg::close, 0, 0));
    ASSERT_TRUE(plat::destroy_window(b));
    plat::Message m;
    ASSERT_TRUE(plat::peek_message(m));
    plat::dispatch_message(m);
    EXPECT_FALSE(plat::is_window(a));
    EXPECT_FALSE(plat::is_window(b));
    // Destroying the last window does not post a quit message.
    EXPECT_FALSE(plat::peek_message(m));
    EXPECT_EQ(plat::find_window("Kinetra Driver Class"), plat::kNoWindow);
    EXPECT_EQ(seen, (std::vector<plat::MessageId>{plat::msg::create, plat::msg::create,
                                                  plat::msg::destroy, plat::msg::close,
                                                  plat::msg::destroy}));
    EXPECT_FALSE(plat::destroy_window(a));

    // Creation fails for an empty class, for an unregistered class with no procedure, and when the
    // procedure answers -1 to create.
    EXPECT_EQ(plat::create_window("", "no class", proc), plat::kNoWindow);
    EXPECT_EQ(plat::create_window("Unregistered", "no procedure"), plat::kNoWindow);
    EXPECT_EQ(plat::create_window("Refused", "",
                                  [](const plat::Message& msg) {
                                      return msg.message == plat::msg::create ? -1 : 0;
                                  }),
              plat::kNoWindow);
    EXPECT_TRUE(plat::enum_windows().empty());
}

TEST_F(Messages, ClassProcedureServesItsWindows) {
    int created = 0;
    ASSERT_TRUE(plat::register_window_class("MAGELLAN_3D_CONTROLLER", [&](const plat::Message& m) {
        if (m.message == plat::msg::create) ++created;
        return plat::default_window_proc(m);
    }));
    // A second registration of a class name fails.
    EXPECT_FALSE(plat::register_window_class("MAGELLAN_3D_CONTROLLER", plat::default_window_proc));
    plat::Window w = plat::create_window("MAGELLAN_3D_CONTROLLER", "Magellan 3D Controller");
    EXPECT_NE(w, plat::kNoWindow);
    EXPECT_EQ(created, 1);
    plat::destroy_window(w);
    EXPECT_TRUE(plat::unregister_window_class("MAGELLAN_3D_CONTROLLER"));
}

TEST_F(Messages, PostedMessagesKeepTheirOrderAndQuitComesLast) {
    std::vector<plat::WParam> got;
    plat::Window w = plat::create_window("Order", "", [&](const plat::Message& m) {
        if (m.message == plat::msg::user) got.push_back(m.wparam);
        return 0;
    });
    for (plat::WParam i = 0; i < 5; ++i) ASSERT_TRUE(plat::post_message(w, plat::msg::user, i, 0));
    // The quit message is handed out only after the queue is empty, even after the thread message
    // posted later.
    plat::post_quit_message(3);
    ASSERT_TRUE(plat::post_thread_message(plat::msg::user + 9, 1, 2));
    plat::Message m;
    // Peeking with false leaves the message queued, so the loop below still receives wparam 0
    // first.
    ASSERT_TRUE(plat::peek_message(m, false));
    EXPECT_EQ(m.wparam, 0u);
    while (plat::get_message(m)) plat::dispatch_message(m);
    EXPECT_EQ(m.message, plat::msg::quit);
    EXPECT_EQ(m.wparam, 3u);
    EXPECT_EQ(got, (std::vector<plat::WParam>{0, 1, 2, 3, 4}));
    EXPECT_FALSE(plat::peek_message(m));
    plat::destroy_window(w);
}

TEST_F(Messages, TimersFireRepeatedlyWithOneQueuedAtATime) {
    plat::Window w = plat::create_window("Timers", "", plat::default_window_proc);
    // Timer 7 fires every 5 ms.
    ASSERT_TRUE(plat::set_timer(w, 7, 5));
    for (int i = 0; i < 3; ++i) {
        auto m = receive(plat::msg::timer);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->window, w);
        EXPECT_EQ(m->wparam, 7u);
    }
    // Let several intervals pass: still only one timer message is waiting. On a busy machine
    // the next interval may end between the two looks; then the check proves nothing and is
    // made again.
    plat::Message m;
    bool checked = false;
    for (int attempt = 0; attempt < 200 && !checked; ++attempt) {
        // Without the third argument the wait ignores messages, so it times out after 50 ms, about
        // ten intervals.
        EXPECT_EQ(plat::wait_for_handles({}, 50).status, plat::WaitStatus::timeout);
        const auto first_look = std::chrono::steady_clock::now();
        ASSERT_TRUE(plat::peek_message(m));
        EXPECT_EQ(m.message, plat::msg::timer);
        const bool another = plat::peek_message(m);
        // When 5 ms or more passed between the two looks, a new interval may have queued a second
        // timer message legitimately, so this round is retried.
        if (std::chrono::steady_clock::now() - first_look >= std::chrono::milliseconds(5)) continue;
        EXPECT_FALSE(another);
        checked = true;
    }
    EXPECT_TRUE(checked);
    EXPECT_TRUE(plat::kill_timer(w, 7));
    EXPECT_FALSE(plat::kill_timer(w, 7));
    // After the timer is killed, a 50 ms wait that watches messages times out, so no timer message
    // remains queued.
    EXPECT_EQ(plat::wait_for_handles({}, 50, true).status, plat::WaitStatus::timeout);
    plat::destroy_window(w);
}

TEST_F(Messages, WaitAndQueueDescriptorReportMessagesFromAnotherThread) {
    plat::Window w = plat::create_window("Waiter", "", plat::default_window_proc);
    std::thread poster([w] { plat::post_message(w, plat::msg::user, 5, 6); });
    // With the third argument true, the wait returns the message status once another thread posts.
    auto result = plat::wait_for_handles({}, 20000, true);
    EXPECT_EQ(result.status, plat::WaitStatus::message);
    poster.join();
    // The queue's descriptor stays readable while a message is waiting, so it can join an outside
    // poll loop.
    pollfd pfd{plat::message_queue_fd(), POLLIN, 0};
    EXPECT_EQ(::poll(&pfd, 1, 0), 1);
    auto m = receive(plat::msg::user);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->wparam, 5u);
    EXPECT_EQ(m->lparam, 6u);
    plat::destroy_window(w);
}

TEST_F(Messages, PostSendAndCopyDataBetweenTwoProcesses) {
    plat::Window mine = plat::create_window("KntParent", "parent", plat::default_window_proc);
    Peer peer;
    plat::Window theirs = peer.window();
    ASSERT_NE(theirs, plat::kNoWindow);
    EXPECT_EQ(plat::window_process(theirs), static_cast<std::uint32_t>(peer.process().pid()));
    EXPECT_EQ(plat::window_text(theirs), "peer window");

    // The peer answers wparam + lparam, 40 + 2 = 42.
    EXPECT_EQ(plat::send_message(theirs, kAdd, 40, 2, 10000), 42);
    ASSERT_TRUE(plat::post_message(theirs, kEchoTo, 1234, mine));
    auto echoed = receive(kEchoed);
    ASSERT_TRUE(echoed);
    EXPECT_EQ(echoed->wparam, 1234u);
    // The echo's lparam is the peer's pid, which the peer reads from its own window.
    EXPECT_EQ(echoed->lparam, static_cast<plat::LParam>(peer.process().pid()));

    // Sizes 0, 1, 64 KiB and the maximum; byte i holds i*7+3, wrapped to a byte.
    for (std::size_t size :
         {std::size_t{0}, std::size_t{1}, std::size_t{64 * 1024}, plat::kMaxCopyData}) {
        std::vector<std::byte> data(size);
        for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::byte>(i * 7 + 3);
        auto answer = plat::send_copy_data(theirs, mine, 0x736E466F, data, 10000);
        ASSERT_TRUE(answer) << size;
        EXPECT_EQ(static_cast<std::uint32_t>(*answer), checksum(data) ^ 0x736E466Fu ^ mine) << size;
    }
    std::vector<std::byte> too_big(plat::kMaxCopyData + 1);
    // One byte over kMaxCopyData makes the send fail.
    EXPECT_FALSE(plat::send_copy_data(theirs, mine, 0, too_big, 1000));

    ASSERT_TRUE(plat::post_message(theirs, plat::msg::close, 0, 0));
    // close is handled by the default procedure, whose destroy makes the peer post quit 7, its
    // exit code.
    EXPECT_EQ(peer.process().wait(), 7);
    EXPECT_FALSE(plat::is_window(theirs));
    // Once the owner has exited, a send fails with ESRCH and a post fails.
    EXPECT_FALSE(plat::send_message(theirs, kAdd, 1, 1, 1000));
    EXPECT_EQ(plat::last_error(), ESRCH);
    EXPECT_FALSE(plat::post_message(theirs, kAdd, 1, 1));
    plat::destroy_window(mine);
}

TEST_F(Messages, BroadcastReachesEveryTopLevelWindow) {
    plat::MessageId broadcast = plat::register_message("KntTestBroadcast");
    int own = 0;
    plat::Window mine = plat::create_window("KntParent", "parent", [&](const plat::Message& m) {
        if (m.message == broadcast) ++own;
        return 0;
    });
    Peer peer;
    ASSERT_NE(peer.window(), plat::kNoWindow);
    // The count of 2 covers the parent's window and the peer's; mine goes out as wparam, so the
    // peer's handler echoes to it.
    EXPECT_EQ(plat::broadcast_message(broadcast, mine, 50), 2);
    auto echoed = receive(kEchoed);
    ASSERT_TRUE(echoed);
    EXPECT_EQ(echoed->wparam, 99u);
    // The parent's own window receives the broadcast once.
    EXPECT_EQ(own, 1);
    plat::post_message(peer.window(), plat::msg::close, 0, 0);
    EXPECT_EQ(peer.process().wait(), 7);
    plat::destroy_window(mine);
}

TEST_F(Messages, SendsBetweenTwoProcessesAtOnceDoNotDeadlock) {
    plat::Window mine = plat::create_window("KntParent", "parent", [](const plat::Message& m) {
        return m.message == kAdd ? static_cast<std::int32_t>(m.wparam + m.lparam + 100) : 0;
    });
    Peer peer;
    plat::Window theirs = peer.window();
    ASSERT_NE(theirs, plat::kNoWindow);
    // A send answered only after the receiver sent back to us.
    EXPECT_EQ(plat::send_message(theirs, kSendBack, 1, mine, 10000), 103);
    // Both sides send at the same moment, many times.
    for (plat::WParam i = 0; i < 200; ++i) {
        // The peer handles the kGo by sending kAdd(i,0) to the parent (answer i + 100) while this
        // thread sends kAdd(i,1) to it (answer i + 1); both sends are in flight at once and both
        // must complete.
        ASSERT_TRUE(plat::post_message(theirs, kGo, i, mine));
        ASSERT_EQ(plat::send_message(theirs, kAdd, i, 1, 10000), static_cast<std::int32_t>(i + 1));
        auto done = receive(kDone);
        ASSERT_TRUE(done);
        ASSERT_EQ(done->wparam, i + 100);
    }
    plat::post_message(theirs, plat::msg::close, 0, 0);
    EXPECT_EQ(peer.process().wait(), 7);
    plat::destroy_window(mine);
}

TEST_F(Messages, WindowsOfAKilledProcessAreGoneAtOnce) {
    knt_test::Process peer(self(), {}, {"KNT_PEER_ROLE=windows"});
    ASSERT_TRUE(knt_test::wait_until([&] { return peer.stdout_text() == "ready\n"; }));
    std::vector<plat::Window> doomed = plat::enum_windows();
    ASSERT_EQ(doomed.size(), 3u);
    // After SIGKILL, the windows must vanish at once: is_window is false, window_process gives 0
    // and posts fail.
    peer.kill(SIGKILL);
    ASSERT_TRUE(peer.wait());
    for (plat::Window w : doomed) {
        EXPECT_FALSE(plat::is_window(w));
        EXPECT_EQ(plat::window_process(w), 0u);
        EXPECT_FALSE(plat::post_message(w, plat::msg::user, 0, 0));
    }
    EXPECT_EQ(plat::find_window("KntDoomed"), plat::kNoWindow);
    EXPECT_TRUE(plat::enum_windows().empty());
    // Their files were cleared: a new window can be made and found.
    plat::Window w = plat::create_window("KntDoomed", "", plat::default_window_proc);
    // A new window of the same class is found, so the dead process's records do not shadow it.
    EXPECT_EQ(plat::find_window("KntDoomed"), w);
    plat::destroy_window(w);
}

// A thread that watches the folder and a window's owner learns that the window went away
// from a wake-up of its message wait, with no timeout of its own: when the owner dies (its
// connection hangs up) and when a cleaner removes the window's file.
TEST_F(Messages, WatchedWindowsThatGoAwayWakeTheMessageWait) {
    // The folder watch must be in place before each window's owner is watched.
    ASSERT_TRUE(plat::watch_window_folder());
    struct Case {
        const char* name;
        void (*cause)(knt_test::Process& peer, const std::string& file);
    };
    const Case cases[] = {
        {"its owner is killed",
         [](knt_test::Process& peer, const std::string&) {
             peer.kill(SIGKILL);
             peer.wait();
         }},
        {"its file is removed",
         [](knt_test::Process&, const std::string& file) { std::filesystem::remove(file); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        knt_test::Process peer(self(), {}, {"KNT_PEER_ROLE=windows"});
        ASSERT_TRUE(knt_test::wait_until([&] { return peer.stdout_text() == "ready\n"; }));
        const plat::Window window = plat::find_window("KntDoomed");
        ASSERT_TRUE(plat::watch_window_owner(window));
        char name[16];
        // The record file is named "w" plus eight hex digits of the handle; window 0x1a gives
        // "w0000001a".
        std::snprintf(name, sizeof name, "w%08x", window);
        plat::Message m;
        while (plat::peek_message(m)) plat::dispatch_message(m);
        const std::uint64_t before = plat::lost_window_count();
        c.cause(peer, env.runtime_dir() + "/windows/" + name);
        // Bounded generously; a wait that runs out means nothing woke it.
        for (int wakes = 0; plat::lost_window_count() == before && wakes < 100; ++wakes) {
            ASSERT_EQ(plat::wait_for_handles({}, 20000, true).status, plat::WaitStatus::message);
            while (plat::peek_message(m)) plat::dispatch_message(m);
        }
        EXPECT_GT(plat::lost_window_count(), before);
        EXPECT_FALSE(plat::is_window(window));
    }
}

TEST_F(Messages, SendTimesOutWhenTheReceiverDoesNotPumpAndFullQueueFailsThePost) {
    std::atomic<plat::Window> window{plat::kNoWindow};
    plat::Handle release = plat::create_event(true, false);
    std::thread idle([&] {
        window = plat::create_window("Idle", "", plat::default_window_proc);
        plat::wait_for_handle(release, 60000);
        plat::destroy_window(window);
    });
    ASSERT_TRUE(knt_test::wait_until([&] { return window != plat::kNoWindow; }));
    // The idle thread waits on the event instead of taking messages, so the send gets no answer
    // and fails after 50 ms with ETIMEDOUT.
    EXPECT_FALSE(plat::send_message(window, kAdd, 1, 2, 50));
    EXPECT_EQ(plat::last_error(), ETIMEDOUT);
    bool failed = false;
    // Posts until the queue is full, which fails with EAGAIN, within a million attempts.
    for (int i = 0; i < 1'000'000 && !failed; ++i)
        failed = !plat::post_message(window, plat::msg::user, static_cast<plat::WParam>(i), 0);
    EXPECT_TRUE(failed);
    EXPECT_EQ(plat::last_error(), EAGAIN);
    // The event lets the idle thread destroy its window and end before the join.
    plat::set_event(release);
    idle.join();
    plat::close_handle(release);
}

// A program in another language speaks the documented frame layout directly.
class RawPeer {
  public:
    // Reads the window's record, takes the value after "endpoint " (9 characters) up to the line
    // end, and builds the socket path from it plus ".sock".
    RawPeer(const std::string& runtime_dir, plat::Window window) {
        char name[16];
        std::snprintf(name, sizeof name, "w%08x", window);
        std::string record = knt_test::read_file(runtime_dir + "/windows/" + name);
        auto at = record.find("endpoint ") + 9;
        std::string endpoint = record.substr(at, record.find('\n', at) - at);
        path_ = runtime_dir + "/windows/" + endpoint + ".sock";
    }
    int connect_socket() const {
        // SOCK_SEQPACKET keeps message boundaries, so each send arrives as one whole frame.
        int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Copies at most sizeof sun_path - 1 bytes, so the zeroed address keeps a terminating NUL.
        std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

  private:
    std::string path_;
};

// Builds a 36-byte little-endian header plus zeroed payload bytes: kind and flags are two bytes
// each at 4 and 6, a sequence number of 1 only for kind 2 at 8, then window, message, wparam and
// the length field at 12, 16, 20 and 32; bytes 24 to 31 stay zero.
std::vector<unsigned char> frame(std::uint16_t kind, std::uint32_t window, std::uint32_t message,
                                 std::uint32_t wparam, std::uint32_t length_field,
                                 std::size_t payload = 0, std::uint16_t flags = 0) {
    std::vector<unsigned char> bytes(36 + payload, 0);
    // Writes the n low bytes of v, least significant first.
    auto put = [&](std::size_t at, std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            bytes[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
    };
    put(0, 0x314D4E4B, 4);
    put(4, kind, 2);
    put(6, flags, 2);
    put(8, kind == 2 ? 1 : 0, 4);
    put(12, window, 4);
    put(16, message, 4);
    put(20, wparam, 4);
    put(32, length_field, 4);
    return bytes;
}

TEST_F(Messages, MalformedFramesAreDroppedAndTheConnectionKeepsWorking) {
    plat::Window w = plat::create_window("Raw", "", plat::default_window_proc);
    RawPeer raw(env.runtime_dir(), w);
    int fd = raw.connect_socket();
    ASSERT_GE(fd, 0);
    auto bad_magic = frame(1, w, plat::msg::user, 1, 0);
    // Flipping the first byte breaks the magic number.
    bad_magic[0] ^= 0xFF;
    std::vector<std::vector<unsigned char>> bad = {
        {0x4B, 0x4E, 0x4D},  // shorter than a header
        bad_magic,
        frame(9, w, plat::msg::user, 2, 0),              // unknown kind
        frame(1, w, plat::msg::user, 3, 1000, 4),        // length larger than the frame
        frame(1, w, plat::msg::user, 4, 0xFFFFFFFF, 0),  // length far over the limit
        frame(1, w, plat::msg::user, 5, 4, 4),           // payload on a post
        frame(3, w, plat::msg::user, 6, 0),              // a reply nobody asked for
    };
    // The socket accepts each bad frame; the server must drop it without closing the connection.
    for (auto& f : bad) ASSERT_GT(::send(fd, f.data(), f.size(), 0), 0);
    ASSERT_EQ(::send(fd, nullptr, 0, 0), 0);  // an empty packet is a short frame, not a hang-up
    auto good = frame(1, w, plat::msg::user, 77, 0);
    ASSERT_GT(::send(fd, good.data(), good.size(), 0), 0);
    auto m = receive(plat::msg::user);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->wparam, 77u);
    plat::Message extra;
    // Only the good frame reached the queue.
    EXPECT_FALSE(plat::peek_message(extra));

    // A send on the raw connection gets its reply frame with the procedure's answer.
    auto send = frame(2, w, plat::msg::query_end_session, 0, 0);
    ASSERT_GT(::send(fd, send.data(), send.size(), 0), 0);
    std::array<unsigned char, 64> reply{};
    ASSERT_TRUE(knt_test::wait_until([&] {
        // Peeking lets this thread handle the raw send, which is what writes the reply frame.
        plat::peek_message(extra);  // sent messages are handled inside
        pollfd pfd{fd, POLLIN, 0};
        return ::poll(&pfd, 1, 0) == 1;
    }));
    // The reply is a bare 36-byte header: kind at 4, the send's sequence number at 8 and the low
    // byte of the answer at 28.
    ASSERT_EQ(::recv(fd, reply.data(), reply.size(), 0), 36);
    EXPECT_EQ(reply[4], 3);   // reply
    EXPECT_EQ(reply[8], 1);   // the send's sequence number
    EXPECT_EQ(reply[28], 1);  // default answer to an end-of-session query
    ::close(fd);
    plat::destroy_window(w);
}

// 2000 malformed frames must give at most six lines on stderr, so their logging is limited.
TEST_F(Messages, AFloodOfMalformedFramesWritesAFewLines) {
    plat::Window w = plat::create_window("Raw", "", plat::default_window_proc);
    RawPeer raw(env.runtime_dir(), w);
    int fd = raw.connect_socket();
    ASSERT_GE(fd, 0);
    testing::internal::CaptureStderr();
    auto bad = frame(9, w, plat::msg::user, 1, 0);
    for (int i = 0; i < 2000; ++i) {
        pollfd pfd{fd, POLLOUT, 0};
        plat::Message m;
        while (::poll(&pfd, 1, 0) != 1) plat::peek_message(m);
        ASSERT_GT(::send(fd, bad.data(), bad.size(), 0), 0);
    }
    auto good = frame(1, w, plat::msg::user, 78, 0);
    ASSERT_GT(::send(fd, good.data(), good.size(), 0), 0);
    auto m = receive(plat::msg::user);
    std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->wparam, 78u);
    EXPECT_LE(std::count(log.begin(), log.end(), '\n'), 6) << log;
    ::close(fd);
    plat::destroy_window(w);
}

TEST_F(Messages, APeerThatNeverReadsItsRepliesIsDroppedWithoutHoldingUpOthers) {
    std::atomic<plat::Window> window{plat::kNoWindow};
    std::thread busy([&] {
        window = plat::create_window("Busy", "", [](const plat::Message& m) {
            if (m.message == kAdd) return static_cast<std::int32_t>(m.wparam + m.lparam);
            if (m.message == plat::msg::destroy) plat::post_quit_message(0);
            return plat::default_window_proc(m);
        });
        plat::Message m;
        while (plat::get_message(m)) plat::dispatch_message(m);
    });
    ASSERT_TRUE(knt_test::wait_until([&] { return window != plat::kNoWindow; }));
    testing::internal::CaptureStderr();
    RawPeer raw(env.runtime_dir(), window);
    int fd = raw.connect_socket();
    ASSERT_GE(fd, 0);
    // Sends as fast as the receiver takes them and never reads an answer.
    auto send = frame(2, window, kAdd, 1, 0);
    bool dropped = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!dropped && std::chrono::steady_clock::now() < deadline) {
        pollfd pfd{fd, POLLOUT, 0};
        // Waits up to 1 s to write; the peer counts as dropped on a hang-up, an error or a failed
        // send. MSG_NOSIGNAL turns a send to a closed socket into an error instead of SIGPIPE.
        if (::poll(&pfd, 1, 1000) == 1)
            dropped = (pfd.revents & (POLLHUP | POLLERR)) != 0 ||
                      ::send(fd, send.data(), send.size(), MSG_NOSIGNAL) < 0;
    }
    EXPECT_TRUE(dropped);
    // The busy window still answers other senders: 2 + 3 = 5.
    EXPECT_EQ(plat::send_message(window, kAdd, 2, 3, 5000), 5);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("does not read the replies to its sends"), std::string::npos) << log;
    ::close(fd);
    plat::post_message(window, plat::msg::close, 0, 0);
    busy.join();
}

TEST_F(Messages, OutOfDescriptorsNoWindowLooksGone) {
    plat::Window mine = plat::create_window("Live", "live", plat::default_window_proc);
    knt_test::Process peer(
        self(), {},
        {"KNT_PEER_ROLE=out-of-descriptors", "KNT_PEER_TARGET=" + std::to_string(mine)});
    // Exit code 0 means no check set a bit, and stderr must say that the window counts as still
    // there.
    EXPECT_EQ(peer.wait(), 0) << peer.stderr_text();
    EXPECT_NE(peer.stderr_text().find("counts as still there"), std::string::npos)
        << peer.stderr_text();
    plat::destroy_window(mine);
}

TEST_F(Messages, OutOfDescriptorsConnectionsAreRefusedAtOnceUntilSomeAreFree) {
    Peer peer("few-descriptors");
    ASSERT_TRUE(knt_test::wait_until([&] { return peer.process().stdout_text() == "ready\n"; }));
    plat::Window theirs = peer.window();
    RawPeer raw(env.runtime_dir(), theirs);
    // While the peer has no free descriptors, each of three connections must be hung up promptly.
    for (int i = 0; i < 3; ++i) {
        int fd = raw.connect_socket();
        ASSERT_GE(fd, 0);
        // Hung up instead of left waiting, with the receiver spinning on it.
        EXPECT_TRUE(knt_test::wait_until([&] {
            pollfd pfd{fd, POLLRDHUP, 0};
            return ::poll(&pfd, 1, 0) == 1 && (pfd.revents & (POLLHUP | POLLRDHUP)) != 0;
        }));
        ::close(fd);
    }
    ::kill(peer.process().pid(), SIGUSR1);
    EXPECT_TRUE(knt_test::wait_until(
        [&] { return plat::send_message(theirs, kAdd, 2, 3, 1000) == std::optional(5); }));
    ASSERT_TRUE(plat::post_message(theirs, plat::msg::close, 0, 0));
    EXPECT_EQ(peer.process().wait(), 7);
    std::string log = peer.process().stderr_text();
    auto count = [&](std::string_view text) {
        std::size_t n = 0;
        for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    };
    // Each change of state is logged once, not once per refused connection.
    EXPECT_EQ(count("out of file descriptors"), 1u) << log;
    EXPECT_EQ(count("descriptors are available again"), 1u) << log;
}

TEST_F(Messages, ConnectionsToWindowsThatWentAwayAreClosed) {
    // Counts this process's open descriptors through /proc/self/fd.
    auto descriptors = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                             std::filesystem::directory_iterator());
    };
    plat::Message m;
    // The queue's own descriptors exist before the first count, so they are not taken for leaks.
    plat::peek_message(m);  // this thread's queue exists from here on
    const auto before = descriptors();
    // 200 short-lived windows on their own threads each get one post; the connections opened to
    // them must be closed once they are gone.
    for (plat::WParam i = 0; i < 200; ++i) {
        std::atomic<plat::Window> window{plat::kNoWindow};
        std::thread client([&] {
            window = plat::create_window("Client", "", [](const plat::Message& message) {
                if (message.message == plat::msg::user) plat::post_quit_message(0);
                return plat::default_window_proc(message);
            });
            plat::Message got;
            while (plat::get_message(got)) plat::dispatch_message(got);
            plat::destroy_window(window);
        });
        ASSERT_TRUE(knt_test::wait_until([&] { return window != plat::kNoWindow; }));
        ASSERT_TRUE(plat::post_message(window, plat::msg::user, i, 0));
        client.join();
    }
    EXPECT_TRUE(knt_test::wait_until([&] {
        plat::peek_message(m);
        // The count may end at most one above the starting one.
        return descriptors() <= before + 1;
    })) << descriptors()
        << " descriptors, " << before << " before";
}

TEST_F(Messages, AWindowWhoseOwnerCannotBeProbedIsKept) {
    Peer peer;
    plat::Window theirs = peer.window();
    ASSERT_NE(theirs, plat::kNoWindow);
    char name[16];
    std::snprintf(name, sizeof name, "w%08x", theirs);
    const std::string windows = env.runtime_dir() + "/windows/";
    std::string record = knt_test::read_file(windows + name);
    auto at = record.find("endpoint ") + 9;
    // The lock file's path is the endpoint value plus ".lock".
    const std::string lock = windows + record.substr(at, record.find('\n', at) - at) + ".lock";
    // The lock file cannot be opened (a link where none is followed): nothing is proven.
    std::filesystem::rename(lock, lock + ".moved");
    // With a link in place of the lock, the owner cannot be probed; the window must still count as
    // present and its file must stay.
    std::filesystem::create_symlink(lock + ".moved", lock);
    EXPECT_TRUE(plat::is_window(theirs));
    EXPECT_EQ(plat::find_window("KntPeer"), theirs);
    EXPECT_TRUE(std::filesystem::exists(windows + name));
    std::filesystem::remove(lock);
    // The real lock is restored, so the send below reaches the peer normally.
    std::filesystem::rename(lock + ".moved", lock);
    EXPECT_EQ(plat::send_message(theirs, kAdd, 1, 2, 10000), 3);
    ASSERT_TRUE(plat::post_message(theirs, plat::msg::close, 0, 0));
    EXPECT_EQ(peer.process().wait(), 7);
}

TEST_F(Messages, PeerOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    plat::Window w = plat::create_window("Guarded", "", plat::default_window_proc);
    RawPeer raw(env.runtime_dir(), w);
    // Open the way through the private directories so that only the peer check is left.
    std::filesystem::permissions(env.root(), std::filesystem::perms::all);
    std::filesystem::permissions(env.runtime_dir(), std::filesystem::perms::all);
    std::filesystem::permissions(env.runtime_dir() + "/windows", std::filesystem::perms::all);
    for (auto& entry : std::filesystem::directory_iterator(env.runtime_dir() + "/windows"))
        std::filesystem::permissions(entry.path(), std::filesystem::perms::all);
    pid_t child = ::fork();
    if (child == 0) {
        // The child exits with 2 if it cannot change user and 3 if it cannot connect.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        int fd = raw.connect_socket();
        if (fd < 0) ::_exit(3);
        auto post = frame(1, w, plat::msg::user, 55, 0);
        ::send(fd, post.data(), post.size(), 0);
        pollfd pfd{fd, POLLIN, 0};
        ::poll(&pfd, 1, 20000);  // the server closes the connection
        ::_exit(0);
    }
    // Nothing may arrive within 2 s, so the post of the other user is never delivered.
    auto m = receive(plat::msg::user, 2000);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Exit code 0 means the child did connect and send before the server closed the connection.
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(m);
    // Owner-only permissions are restored before the window is destroyed.
    std::filesystem::permissions(env.runtime_dir(), std::filesystem::perms::owner_all);
    std::filesystem::permissions(env.runtime_dir() + "/windows", std::filesystem::perms::owner_all);
    plat::destroy_window(w);
}

}  // namespace
