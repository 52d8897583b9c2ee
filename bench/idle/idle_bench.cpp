// motiond at rest. The driver runs with the real device layer (a simulated 1400 on a
// pseudo-terminal), the UI layer with its panels shown, the shared-memory transport and a
// kntmon connected to it, headless or on a private Xvfb managed by openbox. Once the set-up has
// settled, every voluntary context switch of every thread of motiond over the window (60 s, or
// KNT_IDLE_SECONDS) is a wake-up; the target is none. The floor, counted over the same window,
// is a bare process blocked in poll() without a timeout.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "knt_test/scoped_env.h"
#include "knt_test/server_fixture.h"
#include "knt_test/xvfb.h"
#include "panel_driver.h"
#include "pty_device.h"

// Last: Xlib's macros would clash with the names above.
#include "bench_desktop.h"

namespace {

struct Thread {
    std::string name;
    long long switches = 0;
};

// Voluntary context switches of each thread of the process, by thread id.
std::map<std::string, Thread> switches(pid_t pid) {
    std::map<std::string, Thread> threads;
    std::error_code error;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream status(task.path() / "status");
        Thread thread;
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("Name:"))
                thread.name = line.substr(line.find_first_not_of(" \t", 5));
            if (line.starts_with("voluntary_ctxt_switches:"))
                thread.switches = std::atoll(line.c_str() + 24);
        }
        threads[task.path().filename()] = thread;
    }
    return threads;
}

// What each thread did between two counts; a thread that began meanwhile counts from zero.
long long difference(const std::map<std::string, Thread>& before,
                     const std::map<std::string, Thread>& after, std::string* detail) {
    long long total = 0;
    for (const auto& [tid, thread] : after) {
        const auto was = before.find(tid);
        const long long n = thread.switches - (was == before.end() ? 0 : was->second.switches);
        total += n;
        if (n != 0) *detail += " " + thread.name + "(" + tid + ")=" + std::to_string(n);
    }
    return total;
}

int window_seconds() {
    const char* text = std::getenv("KNT_IDLE_SECONDS");
    const int seconds = text ? std::atoi(text) : 0;
    return seconds > 0 ? seconds : 60;
}

// The driver (panel_driver.h) with its panels shown and kntmon taking its events.
struct Suite : bench::PanelDriver {
    std::unique_ptr<knt_test::Process> monitor;

    Suite() {
        panels(true);
        monitor = std::make_unique<knt_test::Process>(knt_test::suite_dir() + "/kntmon",
                                                      std::vector<std::string>{});
    }
    // Moves until kntmon prints the motion: it is connected and its grab holds.
    bool monitored() const {
        for (int round = 0; round < 100 && monitor->running(); ++round) {
            const int axes[6] = {100, 0, 0, 0, 0, 1};
            device.write(devsim::motion_packet(axes, 16));
            if (knt_test::wait_until([&] { return !monitor->stdout_text().empty(); },
                                     std::chrono::milliseconds(100)))
                return true;
        }
        return false;
    }
};

// Lets the set-up's own work pass before the count: the motion above, the panels' first paint,
// and the one trim of Qt's pixmap cache 30 s after that paint (a one-off, not a period). Then
// waits until the driver has been quiet for two seconds, bounded.
void settle(pid_t pid) {
    std::this_thread::sleep_for(std::chrono::seconds(35));
    std::string ignored;
    auto last = switches(pid);
    for (int round = 0; round < 30; ++round) {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        auto now = switches(pid);
        if (difference(last, now, &ignored) == 0) return;
        last = std::move(now);
    }
}

// state.range(0): 1 on a display with a window manager, 0 headless.
void Idle(benchmark::State& state) {
    const BenchDesktop desktop(state.range(0) == 1);
    if (!desktop.ok()) return state.SkipWithError("no display with a window manager");
    Suite suite;
    if (!suite.driver->running()) return state.SkipWithError("the driver did not start");
    if (!suite.monitored()) return state.SkipWithError("kntmon got no event");
    const pid_t floor = ::fork();
    if (floor == 0) {
        ::poll(nullptr, 0, -1);
        ::_exit(0);
    }
    const pid_t driver = suite.driver->pid();
    settle(driver);
    const int seconds = window_seconds();
    long long wakes = 0, floor_wakes = 0;
    std::string detail, floor_detail;
    for (auto _ : state) {
        const auto before = switches(driver);
        const auto floor_before = switches(floor);
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        wakes = difference(before, switches(driver), &detail);
        floor_wakes = difference(floor_before, switches(floor), &floor_detail);
        state.SetIterationTime(seconds);
    }
    ::kill(floor, SIGKILL);
    ::waitpid(floor, nullptr, 0);
    if (!suite.driver->running()) return state.SkipWithError("the driver ended meanwhile");
    state.counters["seconds"] = seconds;
    state.counters["motiond_wakeups"] = static_cast<double>(wakes);
    state.counters["motiond_per_minute"] = static_cast<double>(wakes) * 60.0 / seconds;
    state.counters["floor_wakeups"] = static_cast<double>(floor_wakes);
    if (!detail.empty()) std::fprintf(stderr, "motiond threads that woke:%s\n", detail.c_str());
}
BENCHMARK(Idle)->ArgName("display")->Arg(0)->Arg(1)->UseManualTime()->Iterations(1)->Unit(
    benchmark::kSecond);

}  // namespace
