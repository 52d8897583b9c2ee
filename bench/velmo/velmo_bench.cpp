// Device-to-transport latency of motiond with the real UI layer, measured from outside as
// the server benchmark does (a motion packet written to the line until the test transport's
// UdTransSendEvent runs), under a private X server:
// the layer's panels shown (the application asks for them), the same with them hidden, and
// the floor: a bare relay doing the same hand-overs (a pseudo-terminal read, a pipe write, the
// reader's wake-up) without the driver. It prints the three medians and their ratios.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#include "knt_test/server_fixture.h"
#include "knt_test/xvfb.h"
#include "stamped_driver.h"

namespace {

using bench::now_ns;

// One private display for the whole run, so that the panels are real windows.
knt_test::Xvfb& display() {
    static knt_test::Xvfb xvfb;
    return xvfb;
}

double median(std::vector<double>& v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// A bare relay doing the driver's hand-overs: it waits on the line, reads the packet and writes
// the clock into a pipe that the measuring side reads.
class Relay {
  public:
    Relay() {
        [[maybe_unused]] int ok = ::pipe2(pipe_, O_CLOEXEC);
        thread_ = std::thread([this] {
            char buffer[256];
            while (!stop_) {
                pollfd pfd{line_.slave, POLLIN, 0};
                if (::poll(&pfd, 1, 50) <= 0) continue;
                if (::read(line_.slave, buffer, sizeof buffer) <= 0) continue;
                const std::int64_t ns = now_ns();
                [[maybe_unused]] auto n = ::write(pipe_[1], &ns, sizeof ns);
            }
        });
    }
    ~Relay() {
        stop_ = true;
        thread_.join();
        for (int fd : pipe_) ::close(fd);
    }
    void write(const std::string& bytes) { line_.write(bytes); }
    int stamps() const { return pipe_[0]; }

  private:
    bench::Pty line_;
    int pipe_[2] = {-1, -1};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The three cases take turns in blocks, so that the machine's other load falls on all alike:
// the floor, the driver with its panels hidden, the same driver with its panels shown.
void Latency(benchmark::State& state) {
    display();
    bench::StampedDriver driver({.real_ui = true, .quiet_ms = 300});
    Relay relay;
    const std::string window = std::to_string(driver.app->id());
    std::vector<double> micros[3];
    constexpr int kBlock = 50;
    int tick = 0;
    for (auto _ : state) {
        const int which = (tick / kBlock) % 3;
        if (tick % kBlock == 0 && which > 0) {
            driver.server.command(10, "mode " + window + (which == 2 ? " -1" : " 0"));
            driver.drain();
        }
        const int axes[6] = {2000 + (tick++ % 50), 0, 0, 0, 0, 1};
        const std::string packet = devsim::motion_packet(axes, 16);
        const std::int64_t start = now_ns();
        if (which == 0)
            relay.write(packet);
        else
            driver.device->write(packet);
        auto stamp = bench::read_stamp(which == 0 ? relay.stamps() : driver.stamps);
        if (!stamp) {
            state.SkipWithError("no event arrived");
            break;
        }
        micros[which].push_back(static_cast<double>(*stamp - start) / 1000.0);
        state.SetIterationTime(static_cast<double>(*stamp - start) / 1e9);
    }
    const double floor = median(micros[0]), hidden = median(micros[1]), shown = median(micros[2]);
    state.counters["floor_median_us"] = floor;
    state.counters["hidden_median_us"] = hidden;
    state.counters["shown_median_us"] = shown;
    state.counters["shown_over_hidden"] = hidden > 0 ? shown / hidden : 0;
    state.counters["shown_over_floor"] = floor > 0 ? shown / floor : 0;
}

BENCHMARK(Latency)->UseManualTime()->Iterations(6000)->Unit(benchmark::kMicrosecond);

}  // namespace
