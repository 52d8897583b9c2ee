// motiond measured from outside, in an isolated runtime with the real device layer:
// - EventLatency: from a motion packet's carriage return written to the line until the
//   transport's UdTransSendEvent runs (pseudo-terminal hand-over, wake-up, parse, filter,
//   arbitration, dispatch);
// - IdleCpu: the CPU time the server spends with no input, per hour;
// - ShutdownRoundTrip: `motiond -shutdown` from its start until it has ended with the old
//   server gone, against its floor measured in the same run: a bare client program
//   (shutdown_floor_client) started the same way that asks a bare server program
//   (shutdown_floor_server) over a Unix socket to end, waits for its answer (the driver's
//   request is a synchronous send) and then for the connection to hang up.
// The device is played here on a pseudo-terminal; the test transport stamps the clock into
// a FIFO at every event it is given.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "knt_test/server_fixture.h"
#include "launch.h"
#include "process_cpu.h"
#include "stamped_driver.h"

namespace {

using bench::cpu_ns;
using bench::now_ns;

void EventLatency(benchmark::State& state) {
    bench::StampedDriver driver;
    std::vector<double> micros;
    int tick = 0;
    for (auto _ : state) {
        const int axes[6] = {100 + (tick++ % 50), 0, 0, 0, 0, 1};
        std::string packet = devsim::motion_packet(axes, 16);
        const std::int64_t start = now_ns();
        driver.device->write(packet);
        auto stamp = driver.next_stamp();
        if (!stamp) {
            state.SkipWithError("no event reached the transport");
            break;
        }
        micros.push_back(static_cast<double>(*stamp - start) / 1000.0);
        state.SetIterationTime(static_cast<double>(*stamp - start) / 1e9);
    }
    if (micros.empty()) return;
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}
BENCHMARK(EventLatency)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);

void IdleCpu(benchmark::State& state) {
    bench::StampedDriver driver({.real_device = false});
    constexpr auto window = std::chrono::seconds(20);
    for (auto _ : state) {
        const pid_t pid = driver.process->pid();
        const std::int64_t before = cpu_ns(pid);
        std::this_thread::sleep_for(window);  // the quantity measured is time with no input
        const double seconds = static_cast<double>(cpu_ns(pid) - before) / 1e9;
        state.counters["cpu_s_per_hour"] = seconds * 3600.0 / static_cast<double>(window.count());
        state.SetIterationTime(static_cast<double>(window.count()));
    }
}
BENCHMARK(IdleCpu)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// One round of the floor in seconds; a negative value on failure. Both sides are bare
// programs started fresh, like the driver's two processes; the timing starts once the bare
// server waits for its request.
double shutdown_floor(const std::string& dir, const char* client) {
    const std::string path = dir + "/floor.sock";
    ::unlink(path.c_str());
    int listener = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    int ready[2];
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 4) != 0 || ::pipe2(ready, O_CLOEXEC) != 0) {
        ::close(listener);
        return -1;
    }
    const std::string bench_dir =
        std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    std::string server = bench_dir + "/shutdown_floor_server";
    char* server_argv[] = {server.data(), nullptr};
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, listener, 3);
    ::posix_spawn_file_actions_adddup2(&actions, ready[1], 1);
    pid_t bare_server = -1;
    const int spawned =
        ::posix_spawn(&bare_server, server.c_str(), &actions, nullptr, server_argv, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(listener);
    ::close(ready[1]);
    char byte;
    const bool waiting = spawned == 0 && ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    if (!waiting) return -1;
    const std::int64_t start = now_ns();
    const int code = bench::spawn_and_wait(bench_dir + "/" + client, {path});
    const std::int64_t end = now_ns();
    int status = 0;
    ::waitpid(bare_server, &status, 0);
    const bool answered = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return code == 0 && answered ? static_cast<double>(end - start) / 1e9 : -1;
}

double median_ms(std::vector<double> seconds) {
    std::sort(seconds.begin(), seconds.end());
    return seconds[seconds.size() / 2] * 1000;
}

void ShutdownRoundTrip(benchmark::State& state) {
    knt_test::IsolatedEnv env;
    ::unsetenv("DISPLAY");
    server_test::ServerDir server{env};
    server.add_test_layer("UdDev", "test_device", "device.so");
    server.add_test_layer("UdTrans", "test_transport", "trans10.so", "protocol=10\n");
    server.add_test_layer("Velmo", "test_ui", "ui.so");
    std::vector<double> suite, floor;
    for (auto _ : state) {
        auto process = server.start({"-quiet"});
        if (!server.wait_for_server()) {
            state.SkipWithError("the server did not start");
            break;
        }
        const std::int64_t start = now_ns();
        const int code = bench::spawn_and_wait(server.dir() + "/motiond", {"-shutdown", "-quiet"});
        const double seconds = static_cast<double>(now_ns() - start) / 1e9;
        if (code != 0 || process->wait() != 0) {
            state.SkipWithError("the shutdown failed");
            break;
        }
        const double bare = shutdown_floor(env.root(), "shutdown_floor_client");
        if (bare < 0) {
            state.SkipWithError("the floor failed");
            break;
        }
        suite.push_back(seconds);
        floor.push_back(bare);
        state.SetIterationTime(seconds);
    }
    if (suite.empty()) return;
    const double suite_ms = median_ms(suite), floor_ms = median_ms(floor);
    state.counters["median_ms"] = suite_ms;
    state.counters["floor_ms"] = floor_ms;
    state.counters["ratio"] = suite_ms / floor_ms;
}
BENCHMARK(ShutdownRoundTrip)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace
