// The driver server's state. There is one server per process and every component of the
// driver runs on its one thread, so the state is a single object reached through server().
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "command_line.h"
#include "knt/layers.h"
#include "knt/resource_library.h"
#include "layer_tables.h"
#include "plat/handle.h"
#include "plat/message.h"
#include "server_identity.h"
#include "server_log.h"

namespace motiond {

inline constexpr std::size_t kMaxTransports = 10;
inline constexpr std::size_t kMaxWaitHandles = 1 + kMaxTransports;

struct Server {
    Options options;
    std::string commandLine;
    const char* commandLinePointer = nullptr;  // what layers receive a pointer to
    std::string directory;                     // where the server's executable lives
    ServerLog log;
    knt::ResourceLibrary resources;
    std::string caption = "motiond";
    plat::MessageId shutdownMessage = 0;
    plat::Window window = plat::kNoWindow;  // the server's own, found by its class
    bool quit = false;

    UdCtlTable services{};
    DeviceLayer device;
    bool deviceLoaded = false;
    UdDeviceInfo deviceInfo{};
    std::array<TransportLayer, kMaxTransports> transports;
    std::size_t transportCount = 0;
    UiLayer ui;
    bool uiLoaded = false;

    // Wait handles: the device's first (when it has one), then the transports' in load order.
    std::array<plat::Handle, kMaxWaitHandles> waitHandles{};
    std::size_t waitHandleCount = 0;
    std::size_t deviceHandleCount = 0;
    std::size_t transportHandleCount = 0;
    std::array<std::size_t, kMaxTransports> transportOfHandle{};

    // The process-name finder, loaded on first need.
    bool procNamerTried = false;
    plat::Library procNamer;
    std::int32_t (*findExeName)(std::uint32_t, char*) = nullptr;

    // The events-per-second setting; 1 to 999 turns the rate limiter on.
    std::int32_t eventsPerSecond = -1;

    std::optional<std::string> text(int number) const { return resources.text(number); }
    std::string device_type_name(std::int32_t type) const;
    // Shows a resource text (formatted with `args`) unless quiet.
    void show_text(int number, std::initializer_list<std::string_view> args = {}) const;
};

Server& server();

// Start-up and shutdown.
int run_server(int argc, char** argv);
void terminate_ui_layer();
void terminate_transport_layers();
void terminate_device_layer();

// Layer loading; each answers kExitOk, or the exit code after reporting that no usable layer
// of its kind was found.
int load_device_layer();
int load_transport_layers();
int load_ui_layer();
std::int32_t find_exe_name(std::uint32_t processId, char* exeName);
void unload_procnamer();

// The service table handed to every layer.
UdCtlTable make_service_table();

// Applications and arbitration.
UdAppHandle* open_application(const char* name, std::int32_t mode, UdConnectRequest* request,
                              std::int32_t protocol, std::int32_t* status);
std::int32_t close_application(UdAppHandle* app, std::int32_t protocol);
std::int32_t grab_device(UdAppHandle* app, std::int32_t mode);
std::int32_t release_device(UdAppHandle* app);
std::int32_t set_ui_mode(UdAppHandle* app, std::int32_t mode);
void arbitrate();
// The main loop arbitrates once per wake-up; the device's events dispatched until end_wake()
// go to the application it chose without choosing again. Any other event arbitrates.
void arbitrate_wake();
void end_wake();
std::int32_t dispatch_event(KntEvent* event);
void close_all_applications();

// The main loop; returns when the quit flag is set.
void arm_device_wait();
void run_main_loop();
// Waits for a reopen of a lost device to return, before the device layer is unloaded.
void finish_device_reopen();
plat::LResult server_window_proc(const plat::Message& message);

}  // namespace motiond
