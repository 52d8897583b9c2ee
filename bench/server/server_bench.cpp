// motiond measured from outside, in an isolated runtime with the real device layer:
// - EventLatency: from a motion packet's carriage return written to the line until the
//   transport's UdTransSendEvent runs (pseudo-terminal hand-over, wake-up, parse, filter,
//   arbitration, dispatch);
// - IdleCpu: the CPU time the server spends with no input, per hour.
// The device is played here on a pseudo-terminal; the test transport stamps the clock into
// a FIFO at every event it is given.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "device.h"
#include "server_fixture.h"

namespace {

std::int64_t now_ns() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

// A 1400 on a pseudo-terminal linked as com1, answering the driver's queries from a thread.
class Device {
public:
    explicit Device(const std::string& ports) {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ::grantpt(master_);
        ::unlockpt(master_);
        std::string slave_path = ::ptsname(master_);
        slave_ = ::open(slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios raw{};
        ::tcgetattr(slave_, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(slave_, TCSANOW, &raw);
        ::symlink(slave_path.c_str(), (ports + "/com1").c_str());
        responder_ = std::thread([this] { answer_queries(); });
    }
    ~Device() {
        stop_ = true;
        responder_.join();
        ::close(slave_);
        ::close(master_);
    }
    void write(const std::string& bytes) { [[maybe_unused]] auto n = ::write(master_, bytes.data(), bytes.size()); }

private:
    void answer_queries() {
        const devsim::Model model = *devsim::model_by_name("1400");
        std::string pending;
        while (!stop_) {
            pollfd pfd{master_, POLLIN, 0};
            if (::poll(&pfd, 1, 50) <= 0) continue;
            char buffer[256];
            ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0) continue;
            pending.append(buffer, static_cast<std::size_t>(n));
            for (std::size_t cr; (cr = pending.find('\r')) != std::string::npos;) {
                write(devsim::answer(model, pending.substr(0, cr)));
                pending.erase(0, cr + 1);
            }
        }
    }
    int master_ = -1, slave_ = -1;
    std::atomic<bool> stop_{false};
    std::thread responder_;
};

// A running server with one application holding an exclusive grab (there is no display).
struct Driver {
    knt_test::IsolatedEnv env;
    server_test::ServerDir server{env};
    std::string fifo = env.root() + "/stamps";
    int stamps = -1;
    std::unique_ptr<Device> device;
    std::unique_ptr<server_test::OwnWindow> app;
    std::unique_ptr<knt_test::Process> process;

    explicit Driver(bool with_device) {
        ::unsetenv("DISPLAY");
        ::mkfifo(fifo.c_str(), 0600);
        stamps = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
        if (with_device) {
            device = std::make_unique<Device>(env.ports_dir());
            server.add_real_device_layers();
        } else {
            server.add_test_layer("UdDev", "test_device", "device.so");
        }
        server.add_test_layer("UdTrans", "test_transport", "trans10.so", "protocol=10\nstamp=" + fifo + "\n");
        server.add_test_layer("Velmo", "test_ui", "ui.so");
        process = server.start({"-com", "1"});
        server.wait_for_server();
        app = std::make_unique<server_test::OwnWindow>();
        const std::string window = std::to_string(app->id());
        server.command(10, "open " + window + " 1 bench");
        server.command(10, "grab " + window + " 1");
        for (int round = 0; round < 6; ++round) server.command(10, "send 6 0 0 0 0 0 0 0");
        drain();
    }
    ~Driver() {
        server.command(10, "shutdown");
        process->wait();
        ::close(stamps);
    }
    void drain() {
        std::int64_t ns;
        pollfd pfd{stamps, POLLIN, 0};
        while (::poll(&pfd, 1, 100) > 0) [[maybe_unused]] auto n = ::read(stamps, &ns, sizeof ns);
    }
    std::optional<std::int64_t> next_stamp() {
        pollfd pfd{stamps, POLLIN, 0};
        if (::poll(&pfd, 1, 5000) <= 0) return std::nullopt;
        std::int64_t ns = 0;
        if (::read(stamps, &ns, sizeof ns) != sizeof ns) return std::nullopt;
        return ns;
    }
};

void EventLatency(benchmark::State& state) {
    Driver driver(true);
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

// CPU time of every thread of the process in nanoseconds (the scheduler's own account, finer
// than the clock ticks of /proc/PID/stat).
std::int64_t cpu_ns(pid_t pid) {
    std::int64_t total = 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks)) {
        std::ifstream in(task.path() / "schedstat");
        std::int64_t ns = 0;
        in >> ns;
        total += ns;
    }
    return total;
}

void IdleCpu(benchmark::State& state) {
    Driver driver(false);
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

}  // namespace
