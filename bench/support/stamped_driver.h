// motiond for the benchmarks: a simulated 1400 (or the test device layer), the recording
// transport writing a clock stamp into a FIFO for every event it is handed, and one
// application holding an exclusive grab, so that every event goes to the transport.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "knt_test/server_fixture.h"
#include "pty_device.h"

namespace bench {

struct DriverOptions {
    bool real_device = true;  // the real device layers on a PtyDevice, else the test layer
    bool real_ui = false;  // the suite's user-interface layer (needs a display), else the test one
    int quiet_ms = 100;    // what counts as quiet when the start-up's stamps are drained
};

struct StampedDriver {
    knt_test::IsolatedEnv env;
    server_test::ServerDir server{env};
    std::string fifo = env.root() + "/stamps";
    int stamps = -1;
    int quiet_ms;
    std::unique_ptr<PtyDevice> device;
    std::unique_ptr<server_test::OwnWindow> app;
    std::unique_ptr<knt_test::Process> process;

    explicit StampedDriver(DriverOptions options = {}) : quiet_ms(options.quiet_ms) {
        if (!options.real_ui) ::unsetenv("DISPLAY");
        ::mkfifo(fifo.c_str(), 0600);
        stamps = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
        if (options.real_device) {
            device = std::make_unique<PtyDevice>(env.ports_dir());
            server.add_real_device_layers();
        } else {
            server.add_test_layer("UdDev", "test_device", "device.so");
        }
        server.add_test_layer("UdTrans", "test_transport", "trans10.so",
                              "protocol=10\nstamp=" + fifo + "\n");
        if (options.real_ui)
            std::filesystem::create_symlink(knt_test::suite_dir() + "/Velmo/velmo.so",
                                            server.dir() + "/Velmo/velmo.so");
        else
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
    StampedDriver(const StampedDriver&) = delete;
    StampedDriver& operator=(const StampedDriver&) = delete;
    ~StampedDriver() {
        server.command(10, "shutdown");
        process->wait();
        ::close(stamps);
    }
    // Drops stamps until none came for quiet_ms.
    void drain() {
        std::int64_t ns;
        pollfd pfd{stamps, POLLIN, 0};
        while (::poll(&pfd, 1, quiet_ms) > 0)
            [[maybe_unused]] auto n = ::read(stamps, &ns, sizeof ns);
    }
    std::optional<std::int64_t> next_stamp() { return read_stamp(stamps); }
};

}  // namespace bench
