// motiond as users run it on a simulated 1400: the real device layers, the shared-memory
// transport and the UI layer; beside them the test transport of protocol 10, through which the
// benchmark sets the panels for an application window of its own process.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "knt_test/server_fixture.h"
#include "pty_device.h"

namespace bench {

struct PanelDriver {
    knt_test::IsolatedEnv env;
    server_test::ServerDir server{env};
    PtyDevice device{env.ports_dir()};
    std::unique_ptr<knt_test::Process> driver;
    std::unique_ptr<server_test::OwnWindow> switcher;  // the application the panels are set for

    PanelDriver() {
        server.add_real_device_layers();
        for (const char* layer : {"UdTrans/mapxport.so", "Velmo/velmo.so"})
            std::filesystem::create_symlink(knt_test::suite_dir() + "/" + layer,
                                            server.dir() + "/" + layer);
        server.add_test_layer("UdTrans", "test_transport", "trans10.so", "protocol=10\n");
        driver = server.start({"-com", "1"});
        server.wait_for_server();
        switcher = std::make_unique<server_test::OwnWindow>();
        server.command(10, "open " + std::to_string(switcher->id()) + " 1 switcher");
    }
    PanelDriver(const PanelDriver&) = delete;
    PanelDriver& operator=(const PanelDriver&) = delete;
    ~PanelDriver() {
        server.command(10, "shutdown");
        driver->wait();
    }
    void panels(bool shown) const {
        server.command(10, "mode " + std::to_string(switcher->id()) + (shown ? " -1" : " 0"));
    }
};

}  // namespace bench
