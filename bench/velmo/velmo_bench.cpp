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
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#include "device.h"
#include "knt_test/xvfb.h"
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
    void write(const std::string& bytes) {
        [[maybe_unused]] auto n = ::write(master_, bytes.data(), bytes.size());
    }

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

// One private display for the whole run, so that the panels are real windows.
knt_test::Xvfb& display() {
    static knt_test::Xvfb xvfb;
    return xvfb;
}

std::optional<std::int64_t> read_stamp(int fd) {
    pollfd pfd{fd, POLLIN, 0};
    if (::poll(&pfd, 1, 5000) <= 0) return std::nullopt;
    std::int64_t ns = 0;
    if (::read(fd, &ns, sizeof ns) != sizeof ns) return std::nullopt;
    return ns;
}

// motiond with the real layer, one application holding an exclusive grab.
struct Driver {
    knt_test::IsolatedEnv env;
    server_test::ServerDir server{env};
    std::string fifo = env.root() + "/stamps";
    int stamps = -1;
    std::unique_ptr<Device> device;
    std::unique_ptr<server_test::OwnWindow> app;
    std::unique_ptr<knt_test::Process> process;

    Driver() {
        display();
        ::mkfifo(fifo.c_str(), 0600);
        stamps = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
        device = std::make_unique<Device>(env.ports_dir());
        server.add_real_device_layers();
        server.add_test_layer("UdTrans", "test_transport", "trans10.so",
                              "protocol=10\nstamp=" + fifo + "\n");
        std::filesystem::create_symlink(knt_test::suite_dir() + "/Velmo/velmo.so",
                                        server.dir() + "/Velmo/velmo.so");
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
        while (::poll(&pfd, 1, 300) > 0) [[maybe_unused]] auto n = ::read(stamps, &ns, sizeof ns);
    }
};

double median(std::vector<double>& v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// A bare relay doing the driver's hand-overs: it waits on the line, reads the packet and writes
// the clock into a pipe that the measuring side reads.
class Relay {
  public:
    Relay() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ::grantpt(master_);
        ::unlockpt(master_);
        slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios raw{};
        ::tcgetattr(slave_, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(slave_, TCSANOW, &raw);
        [[maybe_unused]] int ok = ::pipe2(pipe_, O_CLOEXEC);
        thread_ = std::thread([this] {
            char buffer[256];
            while (!stop_) {
                pollfd pfd{slave_, POLLIN, 0};
                if (::poll(&pfd, 1, 50) <= 0) continue;
                if (::read(slave_, buffer, sizeof buffer) <= 0) continue;
                const std::int64_t ns = now_ns();
                [[maybe_unused]] auto n = ::write(pipe_[1], &ns, sizeof ns);
            }
        });
    }
    ~Relay() {
        stop_ = true;
        thread_.join();
        for (int fd : {pipe_[0], pipe_[1], slave_, master_}) ::close(fd);
    }
    void write(const std::string& bytes) {
        [[maybe_unused]] auto n = ::write(master_, bytes.data(), bytes.size());
    }
    int stamps() const { return pipe_[0]; }

  private:
    int master_ = -1, slave_ = -1, pipe_[2] = {-1, -1};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The three cases take turns in blocks, so that the machine's other load falls on all alike:
// the floor, the driver with its panels hidden, the same driver with its panels shown.
void Latency(benchmark::State& state) {
    Driver driver;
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
        auto stamp = read_stamp(which == 0 ? relay.stamps() : driver.stamps);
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
