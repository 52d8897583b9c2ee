// The shared-memory transport measured from outside:
// - EndToEndLatency: from a motion packet's carriage return written to the line until
//   MxGetEvent has returned the event in a client process (motiond with the real device layer
//   and mapxport, the client library in the client); /poll the same for a client without a
//   window that waits with poll(2) and takes the event with MxNextEvent. In the same run,
//   interleaved, its floor:
//   a bare reader process that takes the packet from the pseudo-terminal, copies it into
//   shared memory and wakes a second process through a Unix socket, which reads it there.
// - RingThroughput: events per second through one ring into a client process that takes each
//   with MxGetEvent (mapxport hosted here, sending as fast as the ring has room), and the
//   client's CPU time per event.
// - SendEventCost: the driver's CPU per event in UdTransSendEvent (ring write and message).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <thread>

#include "fake_services.h"
#include "floor_relay.h"
#include "knt_test/server_fixture.h"
#include "mapx/protocol.h"
#include "plat/library.h"
#include "plat/shared_memory.h"
#include "plat/wait.h"
#include "plat/window.h"
#include "pty_device.h"

namespace {

using bench::now_ns;

std::string bench_dir() {
    return BENCH_OUTPUT_DIR;
}

// A FIFO the clients write their clock stamps into.
struct Stamps {
    std::string path;
    int fd = -1;
    explicit Stamps(std::string fifo) : path(std::move(fifo)) {
        ::mkfifo(path.c_str(), 0600);
        fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    }
    ~Stamps() { ::close(fd); }
    template <typename Record>
    bool next(Record& out, int timeout_ms = 5000) const {
        pollfd pfd{fd, POLLIN, 0};
        if (::poll(&pfd, 1, timeout_ms) <= 0) return false;
        return ::read(fd, &out, sizeof out) == static_cast<ssize_t>(sizeof out);
    }
    void drain() const {
        std::int64_t ns;
        while (next(ns, 100)) {
        }
    }
};

// motiond on a 1400 played here, with mapxport and a client process holding an exclusive grab.
struct SuitePath {
    knt_test::IsolatedEnv env;
    server_test::ServerDir server{env};
    bench::PtyDevice device{env.ports_dir()};
    Stamps stamps{env.root() + "/stamps"};
    std::unique_ptr<knt_test::Process> driver, client;

    explicit SuitePath(const char* mode) {
        ::unsetenv("DISPLAY");
        server.add_real_device_layers();
        std::filesystem::create_symlink(knt_test::suite_dir() + "/UdTrans/mapxport.so",
                                        server.dir() + "/UdTrans/mapxport.so");
        server.add_test_layer("Velmo", "test_ui", "ui.so");
        driver = server.start({"-com", "1"});
        server.wait_for_server();
        knt_test::wait_until([&] {
            client =
                std::make_unique<knt_test::Process>(bench_dir() + "/mapxport_bench_client",
                                                    std::vector<std::string>{stamps.path, mode});
            return knt_test::wait_until(
                       [&] { return client->stdout_text() == "ready\n" || !client->running(); }) &&
                   client->running();
        });
        // Five rounds without a foreground window pass before the grab holds.
        std::int64_t ns;
        for (int round = 0; round < 20 && !stamps.next(ns, 200); ++round) send(round);
        stamps.drain();
    }
    ~SuitePath() {
        server.run({"-shutdown"});
        driver->wait();
    }
    void send(int tick) const {
        const int axes[6] = {100 + tick % 50, 0, 0, 0, 0, 1};
        device.write(devsim::motion_packet(axes, 16));
    }
};

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1,
                           static_cast<std::size_t>(static_cast<double>(values.size()) * p))];
}

void EndToEndLatency(benchmark::State& state, const char* mode) {
    SuitePath suite(mode);
    bench::FloorRelay floor(suite.env.root() + "/floor-stamps");
    std::vector<double> suiteUs, floorUs;
    int tick = 0;
    for (auto _ : state) {
        std::int64_t start = now_ns(), stamp = 0;
        suite.send(tick++);
        if (!suite.stamps.next(stamp)) {
            state.SkipWithError("no event reached the client");
            break;
        }
        suiteUs.push_back(static_cast<double>(stamp - start) / 1000.0);
        state.SetIterationTime(static_cast<double>(stamp - start) / 1e9);

        const int axes[6] = {tick % 50, 0, 0, 0, 0, 1};
        start = now_ns();
        floor.write(devsim::motion_packet(axes, 16));
        const auto floor_stamp = bench::read_stamp(floor.stamps());
        if (!floor_stamp) {
            state.SkipWithError("the floor's consumer did not answer");
            break;
        }
        floorUs.push_back(static_cast<double>(*floor_stamp - start) / 1000.0);
    }
    if (suiteUs.empty() || floorUs.empty()) return;
    state.counters["median_us"] = percentile(suiteUs, 0.5);
    state.counters["p99_us"] = percentile(suiteUs, 0.99);
    state.counters["floor_median_us"] = percentile(floorUs, 0.5);
    state.counters["floor_p99_us"] = percentile(floorUs, 0.99);
    state.counters["ratio_median"] = percentile(suiteUs, 0.5) / percentile(floorUs, 0.5);
    state.counters["ratio_p99"] = percentile(suiteUs, 0.99) / percentile(floorUs, 0.99);
}
BENCHMARK_CAPTURE(EndToEndLatency, message, "latency")
    ->UseManualTime()
    ->Iterations(2000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(EndToEndLatency, poll, "poll")
    ->UseManualTime()
    ->Iterations(2000)
    ->Unit(benchmark::kMicrosecond);

// The stand-in server's window: the client library takes a driver without one for ended.
struct DriverWindow {
    plat::Window window = plat::kNoWindow;
    DriverWindow() {
        plat::register_window_class(mapx::kDriverWindowClass, plat::default_window_proc);
        window = plat::create_window(mapx::kDriverWindowClass, "stand-in driver");
    }
    ~DriverWindow() { plat::destroy_window(window); }
    DriverWindow(const DriverWindow&) = delete;
    DriverWindow& operator=(const DriverWindow&) = delete;
};

// mapxport.so hosted in this process with a stand-in server; one client process connected.
struct HostedTransport {
    knt_test::IsolatedEnv env;
    DriverWindow driver;
    plat::Library library = plat::Library::load(knt_test::suite_dir() + "/UdTrans/mapxport.so");
    UdTransSendEventFn send = library.function<UdTransSendEventFn>("UdTransSendEvent");
    UdCtlTable table = mapxport_test::fake_table();
    Stamps stamps{env.root() + "/stamps"};
    std::unique_ptr<knt_test::Process> client;
    std::optional<plat::SharedMemory> map;
    UdAppHandle* app = nullptr;

    explicit HostedTransport(long long count) {
        mapxport_test::fake() = {};
        UdDriverVersion version = knt_driver_version();
        std::int32_t failed = 1;
        const plat::Handle requests = library.function<UdTransInitFn>("UdTransInit")(
            &table, &version, nullptr, nullptr, &failed);
        auto serve = library.function<UdTransServiceRequestFn>("UdTransServiceRequest");
        client = std::make_unique<knt_test::Process>(
            bench_dir() + "/mapxport_bench_client",
            std::vector<std::string>{stamps.path, "count", std::to_string(count)});
        // Serve the client's requests here until it is connected.
        while (client->running() && client->stdout_text() != "ready\n")
            if (plat::wait_for_handle(requests, 10)) serve();
        app = &mapxport_test::fake().apps.back();
        map = plat::SharedMemory::open(mapx::connection_map_name(0));
    }
    ~HostedTransport() { library.function<UdTransTermFn>("UdTransTerm")(); }
    mapx::ConnectionMap& ring() const { return *static_cast<mapx::ConnectionMap*>(map->data()); }
};

KntEvent motion_event(int tick) {
    KntEvent event{};
    event.type = MX_MOTION_EVENT;
    event.tx = tick;
    event.period = 16;
    return event;
}

void RingThroughput(benchmark::State& state) {
    constexpr long long kEvents = 200000;
    HostedTransport transport(kEvents);
    if (!transport.map) {
        state.SkipWithError("the client did not connect");
        return;
    }
    for (auto _ : state) {
        const std::int64_t start = now_ns();
        for (long long i = 0; i < kEvents; ++i) {
            KntEvent event = motion_event(static_cast<int>(i));
            // Only when the ring has room for a motion record: otherwise it would overflow.
            while ((mapx::load(transport.ring().read) + mapx::kRingSize -
                    mapx::load(transport.ring().write) - 1) %
                       mapx::kRingSize <
                   104)
                std::this_thread::yield();
            transport.send(transport.app, &event);
        }
        std::int64_t report[2] = {0, 0};
        if (!transport.stamps.next(report, 60000)) {
            state.SkipWithError("the client did not receive every event");
            break;
        }
        const double seconds = static_cast<double>(report[0] - start) / 1e9;
        state.SetIterationTime(seconds);
        state.counters["events_per_s"] = static_cast<double>(kEvents) / seconds;
        state.counters["client_cpu_ns_per_event"] =
            static_cast<double>(report[1]) / static_cast<double>(kEvents);
    }
}
BENCHMARK(RingThroughput)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void SendEventCost(benchmark::State& state) {
    HostedTransport transport(1000000000);
    if (!transport.map) {
        state.SkipWithError("the client did not connect");
        return;
    }
    int tick = 0;
    for (auto _ : state) {
        KntEvent event = motion_event(tick++);
        benchmark::DoNotOptimize(transport.send(transport.app, &event));
        mapx::store(transport.ring().read, mapx::load(transport.ring().write));  // read at once
    }
}
BENCHMARK(SendEventCost)->Iterations(200000)->Unit(benchmark::kNanosecond);

}  // namespace
