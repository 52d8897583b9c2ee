// The server's per-event path against its floor, both in the same run, interleaved event by
// event:
// - suite: a motion packet's carriage return written to a pseudo-terminal until the test
//   transport's UdTransSendEvent stamps the clock (motiond with the real device layer);
// - floor: the same packet on a second pseudo-terminal, read by a bare reader process that
//   finds the carriage return and writes the clock into a pipe.
// Reported: the median latency of each and its ratio, and the CPU time per event of motiond
// and of the bare reader (the scheduler's account) and its ratio.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "knt_test/server_fixture.h"
#include "process_cpu.h"
#include "stamped_driver.h"

namespace {

using bench::cpu_ns;
using bench::now_ns;

// The floor: a reader process on its own pseudo-terminal that stamps each carriage return.
struct BareReader {
    bench::Pty line;
    int stamps[2] = {-1, -1};
    pid_t pid = -1;

    BareReader() {
        ::pipe2(stamps, O_CLOEXEC);
        pid = ::fork();
        if (pid == 0) {
            bench::read_lines(line.slave, [this](const char*, std::size_t) {
                const std::int64_t now = now_ns();
                [[maybe_unused]] auto written = ::write(stamps[1], &now, sizeof now);
            });
        }
    }
    ~BareReader() {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        ::close(stamps[0]);
        ::close(stamps[1]);
    }
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void EventPathAgainstFloor(benchmark::State& state) {
    bench::StampedDriver driver;
    BareReader bare;
    std::vector<double> suite_us, floor_us;
    // CPU time over the whole run, so that what each does after its stamp is counted too.
    const std::int64_t suite_cpu_before = cpu_ns(driver.process->pid());
    const std::int64_t floor_cpu_before = cpu_ns(bare.pid);
    int tick = 0;
    for (auto _ : state) {
        const int axes[6] = {100 + (tick++ % 50), 0, 0, 0, 0, 1};
        const std::string packet = devsim::motion_packet(axes, 16);

        const std::int64_t start = now_ns();
        driver.device->write(packet);
        auto stamp = bench::read_stamp(driver.stamps);
        if (!stamp) {
            state.SkipWithError("no event reached the transport");
            break;
        }
        suite_us.push_back(static_cast<double>(*stamp - start) / 1000.0);

        const std::int64_t floor_start = now_ns();
        bare.line.write(packet);
        auto floor_stamp = bench::read_stamp(bare.stamps[0]);
        if (!floor_stamp) {
            state.SkipWithError("the bare reader did not answer");
            break;
        }
        floor_us.push_back(static_cast<double>(*floor_stamp - floor_start) / 1000.0);
        state.SetIterationTime(static_cast<double>(*stamp - start) / 1e9);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // both finish their last event
    const std::int64_t suite_cpu = cpu_ns(driver.process->pid()) - suite_cpu_before;
    const std::int64_t floor_cpu = cpu_ns(bare.pid) - floor_cpu_before;
    if (suite_us.empty() || floor_us.empty()) return;
    const double events = static_cast<double>(suite_us.size());
    const double suite_median = median(suite_us), floor_median = median(floor_us);
    const double suite_cpu_us = static_cast<double>(suite_cpu) / events / 1000.0;
    const double floor_cpu_us = static_cast<double>(floor_cpu) / events / 1000.0;
    state.counters["suite_median_us"] = suite_median;
    state.counters["floor_median_us"] = floor_median;
    state.counters["median_ratio"] = suite_median / floor_median;
    state.counters["suite_cpu_us"] = suite_cpu_us;
    state.counters["floor_cpu_us"] = floor_cpu_us;
    state.counters["cpu_ratio"] = suite_cpu_us / floor_cpu_us;
    std::printf(
        "pty -> UdTransSendEvent median: suite %.1f us, floor (pty -> reader -> pipe) %.1f us, "
        "ratio %.2f\nCPU per event: motiond %.1f us, bare reader %.1f us, ratio %.2f\n",
        suite_median, floor_median, suite_median / floor_median, suite_cpu_us, floor_cpu_us,
        suite_cpu_us / floor_cpu_us);
}
BENCHMARK(EventPathAgainstFloor)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
