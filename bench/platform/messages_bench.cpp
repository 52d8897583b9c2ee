// Two processes: this benchmark and a copy of itself started as the receiving peer.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "plat/message.h"
#include "plat/window.h"

extern char** environ;

namespace {

constexpr plat::MessageId kPing = plat::msg::user + 1;   // wparam, lparam: send time in ns
constexpr plat::MessageId kPong = plat::msg::user + 2;   // wparam: measured latency in ns
constexpr plat::MessageId kFlood = plat::msg::user + 3;  // wparam: sequence number
// Posted after a flood (posts keep their order, while sent messages overtake them): the peer
// answers with kCounted carrying the flood messages it received in order.
constexpr plat::MessageId kCount = plat::msg::user + 4;
constexpr plat::MessageId kCounted = plat::msg::user + 5;

std::uint64_t now_ns() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000u +
           static_cast<std::uint64_t>(ts.tv_nsec);
}

int run_peer() {
    // A benchmark cut short must not leave its peer running.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() == 1) return 1;
    plat::Window parent = plat::find_window("KntBenchParent");
    std::uint32_t in_order = 0;
    plat::create_window("KntBenchPeer", "", [&](const plat::Message& m) -> std::int32_t {
        switch (m.message) {
            case kPing: {
                std::uint64_t sent = m.wparam | (static_cast<std::uint64_t>(m.lparam) << 32);
                auto latency = std::min<std::uint64_t>(now_ns() - sent, 0xFFFFFFFFu);
                plat::post_message(parent, kPong, static_cast<plat::WParam>(latency), 0);
                return 0;
            }
            case kFlood:
                if (m.wparam == in_order) ++in_order;
                return 0;
            case kCount:
                plat::post_message(parent, kCounted, in_order, 0);
                in_order = 0;
                return 0;
            case plat::msg::destroy:
                plat::post_quit_message(0);
                return 0;
            default:
                return plat::default_window_proc(m);
        }
    });
    plat::Message m;
    while (plat::get_message(m)) plat::dispatch_message(m);
    return 0;
}

[[maybe_unused]] const bool g_peer = [] {
    if (std::getenv("KNT_BENCH_PEER")) std::exit(run_peer());
    return true;
}();

// The runtime directory, this process's window and the peer, set up once.
struct Pair {
    plat::Window mine = plat::kNoWindow;
    plat::Window peer = plat::kNoWindow;
    pid_t pid = -1;
    std::vector<std::uint32_t> pongs;
    std::optional<plat::WParam> counted;

    std::string dir = "/tmp/knt-bench-XXXXXX";

    Pair() {
        if (!::mkdtemp(dir.data())) return;
        ::setenv("KINETRA_RUNTIME_DIR", (dir + "/run").c_str(), 1);
        mine = plat::create_window("KntBenchParent", "", [this](const plat::Message& m) {
            if (m.message == kPong) pongs.push_back(m.wparam);
            if (m.message == kCounted) counted = m.wparam;
            return 0;
        });
        std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        std::vector<std::string> env_text{"KNT_BENCH_PEER=1"};
        for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
        std::vector<char*> envp;
        for (auto& e : env_text) envp.push_back(e.data());
        envp.push_back(nullptr);
        char* argv[] = {self.data(), nullptr};
        if (::posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return;
        for (int i = 0; i < 20000 && !peer; ++i) {
            peer = plat::find_window("KntBenchPeer");
            if (!peer) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~Pair() {
        if (peer) plat::post_message(peer, plat::msg::close, 0, 0);
        if (pid > 0) ::waitpid(pid, nullptr, 0);
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
};

Pair& pair() {
    static Pair instance;
    return instance;
}

// The floor of the message benchmarks: the same hand-overs with nothing but a SOCK_SEQPACKET
// pair between two processes, 36-byte packets (a frame's size), the tightest loops there are: the
// sender sends in a loop (blocking while the socket is full) and the reader receives in a loop
// (blocking while it is empty), with no poll on either side. A flood is counted in order and
// answered with the tally; a ping is answered with its latency.
class RawFlood {
  public:
    RawFlood() {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            serve(fds[1]);
        }
        ::close(fds[1]);
        fd_ = fds[0];
    }
    ~RawFlood() {
        if (fd_ >= 0) ::close(fd_);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }
    // One packet carrying its send time; the reader answers with the time it took to arrive.
    std::optional<std::uint64_t> ping() {
        std::array<std::uint32_t, 9> packet{};
        const std::uint64_t sent = now_ns();
        packet[0] = kPingPacket;
        packet[1] = static_cast<std::uint32_t>(sent);
        packet[2] = static_cast<std::uint32_t>(sent >> 32);
        if (::send(fd_, packet.data(), sizeof packet, MSG_NOSIGNAL) < 0) return std::nullopt;
        std::uint64_t latency = 0;
        if (::recv(fd_, &latency, sizeof latency, 0) != sizeof latency) return std::nullopt;
        return latency;
    }
    // The number of packets the reader counted in order; nullopt on failure.
    std::optional<std::uint32_t> flood(std::uint32_t count) {
        std::array<std::uint32_t, 9> packet{};
        for (std::uint32_t i = 0; i < count; ++i) {
            packet[0] = i;
            if (::send(fd_, packet.data(), sizeof packet, MSG_NOSIGNAL) < 0) return std::nullopt;
        }
        packet[0] = kCountPacket;
        if (::send(fd_, packet.data(), sizeof packet, MSG_NOSIGNAL) < 0) return std::nullopt;
        std::uint32_t counted = 0;
        if (::recv(fd_, &counted, sizeof counted, 0) != sizeof counted) return std::nullopt;
        return counted;
    }

  private:
    static constexpr std::uint32_t kCountPacket = 0xFFFFFFFF;
    static constexpr std::uint32_t kPingPacket = 0xFFFFFFFE;
    [[noreturn]] static void serve(int fd) {
        std::uint32_t in_order = 0;
        std::array<std::uint32_t, 9> packet{};
        for (;;) {
            if (::recv(fd, packet.data(), sizeof packet, 0) <= 0) ::_exit(0);
            if (packet[0] == kPingPacket) {
                const std::uint64_t sent = packet[1] | (std::uint64_t{packet[2]} << 32);
                const std::uint64_t latency = now_ns() - sent;
                ::send(fd, &latency, sizeof latency, MSG_NOSIGNAL);
            } else if (packet[0] == kCountPacket) {
                ::send(fd, &in_order, sizeof in_order, MSG_NOSIGNAL);
                in_order = 0;
            } else if (packet[0] == in_order) {
                ++in_order;
            }
        }
    }
    int fd_ = -1;
    pid_t pid_ = -1;
};

double seconds_since(std::uint64_t start) {
    return static_cast<double>(now_ns() - start) / 1e9;
}

void BM_PostToReceiveLatency(benchmark::State& state) {
    Pair& p = pair();
    if (!p.peer) return state.SkipWithError("no peer");
    p.pongs.clear();
    for (auto _ : state) {
        std::uint64_t sent = now_ns();
        if (!plat::post_message(p.peer, kPing, static_cast<plat::WParam>(sent),
                                static_cast<plat::LParam>(sent >> 32)))
            return state.SkipWithError("post failed");
        std::size_t before = p.pongs.size();
        plat::Message m;
        while (p.pongs.size() == before && plat::get_message(m)) plat::dispatch_message(m);
    }
    std::vector<std::uint32_t> sorted = p.pongs;
    std::sort(sorted.begin(), sorted.end());
    if (sorted.empty()) return;
    // The floor in the same run: as many packets over a raw socket pair to a poll+recv reader.
    RawFlood raw;
    std::vector<std::uint64_t> floor;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        auto latency = raw.ping();
        if (!latency) return state.SkipWithError("raw floor failed");
        floor.push_back(*latency);
    }
    std::sort(floor.begin(), floor.end());
    const double median = sorted[sorted.size() / 2] / 1000.0;
    const double floor_median = static_cast<double>(floor[floor.size() / 2]) / 1000.0;
    state.counters["median_us"] = median;
    state.counters["p99_us"] = sorted[sorted.size() * 99 / 100] / 1000.0;
    state.counters["floor_median_us"] = floor_median;
    state.counters["ratio"] = median / floor_median;
}
BENCHMARK(BM_PostToReceiveLatency)->Iterations(20000)->UseRealTime();

// Window messages posted to another process as fast as it takes them, against the raw-socket
// floor measured in the same run: posts_per_s, floor_per_s and their ratio.
void BM_SustainedPosts(benchmark::State& state) {
    Pair& p = pair();
    if (!p.peer) return state.SkipWithError("no peer");
    RawFlood raw;
    const auto count = static_cast<plat::WParam>(state.range(0));
    std::int64_t full = 0;
    double suite_s = 0, floor_s = 0;
    for (auto _ : state) {
        const std::uint64_t floor_start = now_ns();
        if (raw.flood(count) != count) return state.SkipWithError("raw floor lost packets");
        floor_s += seconds_since(floor_start);

        const std::uint64_t start = now_ns();
        for (plat::WParam i = 0; i < count; ++i) {
            // A full queue fails the post; the sender waits for room and posts again.
            while (!plat::post_message(p.peer, kFlood, i, 0)) {
                ++full;
                std::this_thread::yield();
            }
        }
        p.counted.reset();
        while (!plat::post_message(p.peer, kCount, 0, 0)) std::this_thread::yield();
        plat::Message m;
        while (!p.counted && plat::get_message(m)) plat::dispatch_message(m);
        if (p.counted != count) return state.SkipWithError("messages lost or out of order");
        const double seconds = seconds_since(start);
        suite_s += seconds;
        state.SetIterationTime(seconds);
    }
    const double posts = static_cast<double>(state.iterations()) * count;
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["posts_per_s"] = posts / suite_s;
    state.counters["floor_per_s"] = posts / floor_s;
    state.counters["ratio"] = floor_s / suite_s;  // suite throughput over the floor's
    state.counters["queue_full_retries"] = static_cast<double>(full);
}
BENCHMARK(BM_SustainedPosts)
    ->Arg(200000)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
