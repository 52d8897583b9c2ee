// The event path as users run it: motiond with the real device layer, the UI layer and the
// shared-memory transport, and a client of its own process that holds a non-exclusive grab (no
// exclusive grab skips the question of which window is in front). On a private display with a
// window manager the client's window is in front; headless there is no window in front. The
// panels are hidden and shown in turn, and the floor relay (floor_relay.h) takes its turn in
// the same run: blocks of events alternate between the three, so that the machine's other
// load falls on all alike. For each: median and p99 latency from the packet's carriage return
// to the client's stamp, and CPU per event of the driver (motiond; the floor's reader) and of
// the X server.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "floor_relay.h"
#include "knt_test/scoped_env.h"
#include "knt_test/server_fixture.h"
#include "knt_test/xvfb.h"
#include "panel_driver.h"
#include "process_cpu.h"
#include "pty_device.h"

// Last: Xlib's macros would clash with the names above.
#include <X11/Xatom.h>
#include "bench_desktop.h"

namespace {

using bench::now_ns;

// The X server this process started (a child named Xvfb), for its CPU time; -1 if none.
pid_t xvfb_pid() {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        char buffer[256] = {};
        const int fd = ::open((entry.path() / "stat").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
        ::close(fd);
        // "PID (COMM) STATE PPID ..."
        const std::string stat(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
        const std::string prefix = name + " (Xvfb) ";
        if (!stat.starts_with(prefix)) continue;
        std::istringstream rest(stat.substr(prefix.size()));
        std::string state;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == ::getpid()) return std::stoi(name);
    }
    return -1;
}

// The driver with the panels' switch (panel_driver.h), and the front client.
struct Suite : bench::PanelDriver {
    std::string fifo = env.root() + "/stamps";
    int stamps = -1;
    std::unique_ptr<knt_test::Process> client;
    unsigned long client_window = 0;

    Suite() {
        ::mkfifo(fifo.c_str(), 0600);
        stamps = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
        client = std::make_unique<knt_test::Process>(
            std::string(BENCH_OUTPUT_DIR) + "/front_client", std::vector<std::string>{fifo});
        knt_test::wait_until(
            [&] { return client->stdout_text().starts_with("ready ") || !client->running(); });
        std::istringstream(client->stdout_text().substr(6)) >> client_window;
    }
    ~Suite() { ::close(stamps); }
    bool ready() { return client->running() && client->stdout_text().starts_with("ready "); }
    // Sends motion until the client has an event (with no window in front, five arbitrations
    // pass before the non-exclusive grab counts), then drops what is left.
    bool delivering(int tick) const {
        for (int round = 0; round < 40; ++round) {
            send(tick + round);
            pollfd pfd{stamps, POLLIN, 0};
            if (::poll(&pfd, 1, 100) > 0) {
                drain();
                return true;
            }
        }
        return false;
    }
    void send(int tick) const {
        const int axes[6] = {100 + tick % 50, 0, 0, 0, 0, 1};
        device.write(devsim::motion_packet(axes, 16));
    }
    void drain() const {
        std::int64_t ns;
        pollfd pfd{stamps, POLLIN, 0};
        while (::poll(&pfd, 1, 150) > 0) [[maybe_unused]] auto n = ::read(stamps, &ns, sizeof ns);
    }
};

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1,
                           static_cast<std::size_t>(static_cast<double>(values.size()) * p))];
}

struct Case {
    std::vector<double> micros;
    std::int64_t driver_cpu_ns = 0, x_cpu_ns = 0, events = 0;
};

// state.range(0): 1 on a display with a window manager, 0 headless.
void EventPath(benchmark::State& state) {
    const BenchDesktop desktop(state.range(0) == 1);
    if (!desktop.ok()) return state.SkipWithError("no display with a window manager");
    Suite suite;
    if (!suite.ready()) return state.SkipWithError("the client did not connect");
    if (desktop.managed && !desktop.managed->activate(suite.client_window))
        return state.SkipWithError("the client's window never came to the front");
    if (!suite.delivering(0)) return state.SkipWithError("no event reached the client");
    bench::FloorRelay floor(suite.env.root() + "/floor-stamps");
    const pid_t xserver = desktop.managed ? xvfb_pid() : -1;

    std::array<Case, 3> cases;  // the floor, the panels hidden, the panels shown
    constexpr int kBlock = 250;
    int tick = 0;
    std::int64_t driver_cpu = 0, x_cpu = 0;
    for (auto _ : state) {
        const int which = (tick / kBlock) % 3;
        Case& c = cases[static_cast<std::size_t>(which)];
        if (tick % kBlock == 0) {
            state.PauseTiming();
            if (which > 0) {
                suite.panels(which == 2);
                // A panel shown takes the front; the user goes back to the application.
                if (desktop.managed && !desktop.managed->activate(suite.client_window)) {
                    state.SkipWithError("the client's window did not come back to the front");
                    break;
                }
                suite.drain();
            }
            driver_cpu = bench::cpu_ns(which == 0 ? floor.reader() : suite.driver->pid());
            x_cpu = xserver > 0 ? bench::cpu_ns(xserver) : 0;
            state.ResumeTiming();
        }
        const int axes[6] = {100 + tick % 50, 0, 0, 0, 0, 1};
        const std::string packet = devsim::motion_packet(axes, 16);
        const std::int64_t start = now_ns();
        if (which == 0)
            floor.write(packet);
        else
            suite.device.write(packet);
        auto stamp = bench::read_stamp(which == 0 ? floor.stamps() : suite.stamps);
        if (!stamp) {
            state.SkipWithError("an event did not arrive");
            break;
        }
        c.micros.push_back(static_cast<double>(*stamp - start) / 1000.0);
        state.SetIterationTime(static_cast<double>(*stamp - start) / 1e9);
        ++c.events;
        if (++tick % kBlock == 0) {
            c.driver_cpu_ns +=
                bench::cpu_ns(which == 0 ? floor.reader() : suite.driver->pid()) - driver_cpu;
            if (xserver > 0) c.x_cpu_ns += bench::cpu_ns(xserver) - x_cpu;
        }
    }
    const char* names[3] = {"floor", "hidden", "shown"};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const std::string name = names[i];
        const double events = static_cast<double>(std::max<std::int64_t>(c.events, 1));
        state.counters[name + "_median_us"] = percentile(c.micros, 0.5);
        state.counters[name + "_p99_us"] = percentile(c.micros, 0.99);
        state.counters[name + "_cpu_us"] = static_cast<double>(c.driver_cpu_ns) / events / 1000.0;
        if (xserver > 0)
            state.counters[name + "_x_cpu_us"] = static_cast<double>(c.x_cpu_ns) / events / 1000.0;
    }
    for (const char* name : {"hidden", "shown"}) {
        const std::string n = name;
        const double floor_median = state.counters["floor_median_us"];
        const double floor_cpu = state.counters["floor_cpu_us"];
        state.counters[n + "_latency_ratio"] =
            floor_median > 0 ? state.counters[n + "_median_us"] / floor_median : 0;
        state.counters[n + "_cpu_ratio"] =
            floor_cpu > 0 ? state.counters[n + "_cpu_us"] / floor_cpu : 0;
    }
}
BENCHMARK(EventPath)->ArgName("display")->Arg(0)->Arg(1)->UseManualTime()->Iterations(3000)->Unit(
    benchmark::kMicrosecond);

}  // namespace
