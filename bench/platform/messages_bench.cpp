// Two processes: this benchmark and a copy of itself started as the receiving peer.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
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
    return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(ts.tv_nsec);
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
    state.counters["median_us"] = sorted[sorted.size() / 2] / 1000.0;
    state.counters["p99_us"] = sorted[sorted.size() * 99 / 100] / 1000.0;
}
BENCHMARK(BM_PostToReceiveLatency)->Iterations(20000)->UseRealTime();

void BM_SustainedPosts(benchmark::State& state) {
    Pair& p = pair();
    if (!p.peer) return state.SkipWithError("no peer");
    const auto count = static_cast<plat::WParam>(state.range(0));
    std::int64_t full = 0;
    for (auto _ : state) {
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
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["queue_full_retries"] = static_cast<double>(full);
}
BENCHMARK(BM_SustainedPosts)->Arg(200000)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
