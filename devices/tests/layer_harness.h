// Loads a device layer from the build tree's UdDev folder and drives it as the server does.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devsim/runner.h"
#include "knt/layers.h"
#include "knt/status.h"
#include "knt_test/isolated_env.h"
#include "plat/serial.h"
#include "plat/wait.h"

namespace layer_harness {

inline std::mutex g_log_mutex;
inline std::vector<std::string> g_log;

inline void capture_log(const char* text) {
    std::lock_guard lock(g_log_mutex);
    g_log.emplace_back(text);
}

inline std::vector<std::string> log_lines() {
    std::lock_guard lock(g_log_mutex);
    return g_log;
}

inline std::size_t log_count(const std::string& line) {
    auto lines = log_lines();
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

inline std::size_t log_prefix_count(const std::string& prefix) {
    auto lines = log_lines();
    return static_cast<std::size_t>(std::count_if(
        lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(prefix); }));
}

class Layer {
  public:
    explicit Layer(const std::string& name) {
        std::string path = knt_test::suite_dir() + "/UdDev/" + name + ".so";
        module_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module_) {
            ADD_FAILURE() << "cannot load " << path << ": " << ::dlerror();
            return;
        }
        bind(get_info, "UdDevGetInfo");
        bind(init, "UdDevInit");
        bind(open, "UdDevOpen");
        bind(parse, "UdDevParse");
        bind(close, "UdDevClose");
        bind(term, "UdDevTerm");
        bind(beep, "UdDevBeep");
        bind(reset, "UdDevReset");
        bind(rezero, "UdDevRezero");
        bind(out_of_band, "UdDevOutOfBand");
        bind(current_info, "UdDevGetCurrentDeviceInfo");
    }
    ~Layer() {
        if (term) term();
        if (module_) ::dlclose(module_);
    }
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    bool loaded() const { return module_ && current_info; }

    // UdDevInit with a log-capturing service table and the given command line.
    std::int32_t start(const std::string& command_line = "motiond") {
        {
            std::lock_guard lock(g_log_mutex);
            g_log.clear();
        }
        command_line_ = command_line;
        const char* text = command_line_.c_str();
        services_ = UdCtlTable{};
        services_.UdCtlLog = capture_log;
        UdDriverVersion version = knt_driver_version();
        return init(&services_, &version, &text);
    }

    std::int32_t open_port(const std::string& port, UdDeviceInfo& info) {
        info = UdDeviceInfo{};
        std::strncpy(info.portName, port.c_str(), sizeof info.portName - 1);
        return open(&info);
    }

    // Waits on the port's handle as the server does and parses until `count` events came or
    // the bound passed; returns the events.
    std::vector<KntEvent> events(const UdDeviceInfo& info, std::size_t count,
                                 std::chrono::milliseconds bound = std::chrono::seconds(20)) {
        std::vector<KntEvent> out;
        KntEvent event{};
        knt_test::wait_until(
            [&] {
                if (plat::serial_arm(info.commHandle) == plat::SerialArm::pending)
                    plat::wait_for_handle(info.waitHandle, 50);
                std::int32_t status;
                while ((status = parse(&event)) != UD_OK && status != UD_NOT_OPEN) {
                    if (status == UD_IS_EVENT) out.push_back(event);
                }
                return out.size() >= count;
            },
            bound);
        return out;
    }

    // Waits on the port's handle and parses, as the server's loop does, until `done` holds.
    bool pump_until(const std::function<bool()>& done, const UdDeviceInfo& info) {
        return knt_test::wait_until([&] {
            events(info, 0, std::chrono::milliseconds(0));
            return done();
        });
    }

    UdDevGetInfoFn get_info = nullptr;
    UdDevInitFn init = nullptr;
    UdDevOpenFn open = nullptr;
    UdDevParseFn parse = nullptr;
    UdDevCloseFn close = nullptr;
    UdDevTermFn term = nullptr;
    UdDevBeepFn beep = nullptr;
    UdDevResetFn reset = nullptr;
    UdDevRezeroFn rezero = nullptr;
    UdDevOutOfBandFn out_of_band = nullptr;
    UdDevGetCurrentDeviceInfoFn current_info = nullptr;

  private:
    template <typename Fn>
    void bind(Fn& fn, const char* name) {
        fn = reinterpret_cast<Fn>(::dlsym(module_, name));
        if (!fn) ADD_FAILURE() << "missing export " << name;
    }

    void* module_ = nullptr;
    UdCtlTable services_{};
    std::string command_line_;
};

// A layer under test and the simulator playing its device on COM1.
class DeviceTest : public ::testing::Test {
  protected:
    explicit DeviceTest(const std::string& layer_name) : layer(layer_name) {}

    // The simulator playing `model`, in place of the one before.
    void start_simulator(const std::string& model) {
        sim.reset();
        sim = std::make_unique<devsim::Runner>(env.root(), model);
        ASSERT_TRUE(sim->ready());
    }
    // The simulator playing `model`, and the layer started with `command_line` and open on it
    // as `port`.
    void open_device(const std::string& model, const std::string& command_line = "motiond",
                     const std::string& port = "COM1:") {
        ASSERT_NO_FATAL_FAILURE(start_simulator(model));
        ASSERT_EQ(layer.start(command_line), UD_OK);
        ASSERT_EQ(layer.open_port(port, info), UD_OK);
    }

    knt_test::IsolatedEnv env;
    Layer layer;
    std::unique_ptr<devsim::Runner> sim;
    UdDeviceInfo info{};
};

}  // namespace layer_harness
