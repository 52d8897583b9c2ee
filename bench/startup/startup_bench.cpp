// motiond's start-up as a user meets it: from the exec of motiond until the first event
// reaches a client that waits for the driver (it connects and grabs the device as soon as the
// driver's transport is there, and the device moves all along), against its floor measured
// in the same run: a bare program (startup_floor) exec'd the same way that does the device's
// identification round trip on the same line and ends. Both sides talk to one simulated 1400
// on a pseudo-terminal that answers at once; the test transport stamps the clock into a FIFO
// at every event it is given.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "knt_test/server_fixture.h"
#include "launch.h"
#include "plat/message.h"
#include "plat/window.h"
#include "pty_device.h"

namespace {

using bench::now_ns;

// A 1400 that answers every query at once and, once the driver has set it up, moves.
class MovingDevice {
  public:
    explicit MovingDevice(const std::string& ports) {
        ::symlink(pty_.path.c_str(), (ports + "/com1").c_str());
        // A line nobody reads fills up; the device then drops what it says instead of hanging.
        ::fcntl(pty_.master, F_SETFL, ::fcntl(pty_.master, F_GETFL) | O_NONBLOCK);
        thread_ = std::thread([this] { run(); });
    }
    MovingDevice(const MovingDevice&) = delete;
    MovingDevice& operator=(const MovingDevice&) = delete;
    ~MovingDevice() {
        stop_ = true;
        thread_.join();
    }
    const std::string& path() const { return pty_.path; }
    // Stops moving until a driver sets the device up again.
    void reset() { set_up_ = false; }

  private:
    void run() {
        const devsim::Model model = *devsim::model_by_name("1400");
        const int axes[6] = {10, 0, 0, 0, 0, 1};
        const std::string motion = devsim::motion_packet(axes, 16);
        std::string pending;
        while (!stop_) {
            pollfd pfd{pty_.master, POLLIN, 0};
            if (::poll(&pfd, 1, 2) > 0) {
                char buffer[256];
                const ssize_t n = ::read(pty_.master, buffer, sizeof buffer);
                if (n > 0) pending.append(buffer, static_cast<std::size_t>(n));
                for (std::size_t cr; (cr = pending.find('\r')) != std::string::npos;) {
                    const std::string command = pending.substr(0, cr);
                    if (command == "M") set_up_ = true;
                    pty_.write(devsim::answer(model, command));
                    pending.erase(0, cr + 1);
                }
            }
            if (set_up_) pty_.write(motion);
        }
    }

    bench::Pty pty_;
    std::atomic<bool> stop_{false}, set_up_{false};
    std::thread thread_;
};

// The client that waits for the driver: polls for the test transport's window and connects
// and grabs as soon as it is there. False when the driver did not come within 10 s.
bool connect_when_there(const server_test::OwnWindow& app) {
    const auto deadline = now_ns() + 10'000'000'000LL;
    plat::Window transport = plat::kNoWindow;
    while ((transport = plat::find_window("Kinetra Test Transport",
                                          std::string("test transport 10"))) == plat::kNoWindow) {
        if (now_ns() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const std::string window = std::to_string(app.id());
    for (const std::string& text : {"open " + window + " 1 bench", "grab " + window + " 1"}) {
        auto bytes = std::as_bytes(std::span(text.data(), text.size()));
        if (plat::send_copy_data(transport, plat::kNoWindow, 0, bytes, 10000) != UD_OK)
            return false;
    }
    return true;
}

double median_ms(std::vector<double> ns) {
    std::sort(ns.begin(), ns.end());
    return ns[ns.size() / 2] / 1e6;
}

void StartupToFirstEvent(benchmark::State& state) {
    knt_test::IsolatedEnv env;
    ::unsetenv("DISPLAY");
    server_test::ServerDir server{env};
    const std::string fifo = env.root() + "/stamps";
    ::mkfifo(fifo.c_str(), 0600);
    const int stamps = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    server.add_real_device_layers();
    server.add_test_layer("UdTrans", "test_transport", "trans10.so",
                          "protocol=10\nstamp=" + fifo + "\n");
    server.add_test_layer("Velmo", "test_ui", "ui.so");
    MovingDevice device(env.ports_dir());
    server_test::OwnWindow app;
    const std::string floor_program =
        std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/startup_floor";
    std::vector<double> suite, floor;
    for (auto _ : state) {
        device.reset();
        const std::int64_t start = now_ns();
        const pid_t driver = bench::spawn(server.dir() + "/motiond", {"-com", "1", "-quiet"});
        const bool connected = driver > 0 && connect_when_there(app);
        const auto stamp = connected ? bench::read_stamp(stamps) : std::nullopt;
        if (driver > 0) {
            server.command(10, "shutdown");
            ::waitpid(driver, nullptr, 0);
        }
        device.reset();
        std::int64_t ns;
        pollfd pfd{stamps, POLLIN, 0};
        while (::poll(&pfd, 1, 0) > 0) [[maybe_unused]] auto n = ::read(stamps, &ns, sizeof ns);
        if (!stamp) {
            state.SkipWithError("no event reached the client");
            break;
        }

        const std::int64_t floor_start = now_ns();
        if (bench::spawn_and_wait(floor_program, {device.path()}) != 0) {
            state.SkipWithError("the floor failed");
            break;
        }
        floor.push_back(static_cast<double>(now_ns() - floor_start));
        const std::int64_t first_event = stamp.value_or(start);
        suite.push_back(static_cast<double>(first_event - start));
        state.SetIterationTime(static_cast<double>(first_event - start) / 1e9);
    }
    ::close(stamps);
    if (suite.empty()) return;
    const double suite_ms = median_ms(suite), floor_ms = median_ms(floor);
    state.counters["median_ms"] = suite_ms;
    state.counters["floor_ms"] = floor_ms;
    state.counters["ratio"] = suite_ms / floor_ms;
}
BENCHMARK(StartupToFirstEvent)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
