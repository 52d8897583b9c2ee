// The driver server: one object that owns the loaded layers, the application table, the
// arbiter and the main loop's state. Every component of the driver runs on its one thread.
// Layers reach it only through the service table (services.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "application_table.h"
#include "arbiter.h"
#include "command_line.h"
#include "device_reconnect.h"
#include "device_reopen.h"
#include "exit_questions.h"
#include "knt/layers.h"
#include "knt/locale_resources.h"
#include "layer_tables.h"
#include "plat/handle.h"
#include "plat/message.h"
#include "plat/wait.h"
#include "rate_limiter.h"
#include "server_identity.h"
#include "server_log.h"
#include "ui_wait_sources.h"

namespace motiond {

inline constexpr std::size_t kMaxTransports = 10;
inline constexpr std::size_t kMaxWaitHandles = 1 + kMaxTransports;

class Server : private ArbiterHost {
  public:
    Server() = default;
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Start-up, the main loop and the orderly shutdown; the program's exit code.
    int run(int argc, char** argv);

    // The services layers call (through the service table).
    UdAppHandle* open_application(const char* name, std::int32_t mode, UdConnectRequest* request,
                                  std::int32_t protocol, std::int32_t* status);
    std::int32_t close_application(UdAppHandle* app, std::int32_t protocol);
    std::int32_t grab_device(UdAppHandle* app, std::int32_t mode);
    std::int32_t release_device(UdAppHandle* app);
    std::int32_t set_ui_mode(UdAppHandle* app, std::int32_t mode);
    std::int32_t dispatch_event(KntEvent* event);
    std::int32_t beep(const char* pattern);
    std::int32_t device_info(UdDeviceInfo* info);
    std::int32_t out_of_band(void* data);
    std::int32_t rezero();
    void log_text(const char* text);
    // Served after the round: the caller may be the UI layer, which is not ended from inside
    // its own call.
    void request_quit() { quitRequested_ = true; }
    void set_events_per_second(std::int32_t eventsPerSecond) { eventsPerSecond_ = eventsPerSecond; }

    plat::LResult window_proc(const plat::Message& message);

  private:
    // ArbiterHost
    std::optional<std::uint32_t> foreground_process() override;
    bool window_exists(plat::Window window) override;
    std::uint64_t lost_window_count() override;
    bool ui_in_front() override;
    void current_changed(UdAppHandle* handle) override;
    void close_gone(UdAppHandle* handle) override;
    void stop_motion(Application& app) override;

    // Start-up and shutdown (startup.cpp).
    knt::SuiteLocale load_resources();
    int stop_server(plat::Window running);
    int check_runtime_folder();
    int shut_down();
    void terminate_ui_layer();
    void terminate_transport_layers();
    void terminate_device_layer();
    std::optional<std::string> text(int number) const { return resources_.text(number); }
    std::string device_type_name(std::int32_t type) const;
    // Shows a resource text (formatted with `args`) unless quiet, without waiting for it.
    void show_text(int number, std::initializer_list<std::string_view> args = {}) const;
    void show_box(std::string_view text, std::int32_t icon) const;

    // Layer loading (layer_loading.cpp); each answers kExitOk, or the exit code after
    // reporting that no usable layer of its kind was found.
    int load_device_layer();
    // The box and log line after no layer opened the device: no port chosen, a port this user
    // may not open, or no device found on it.
    void tell_why_no_device(const std::string& typeName, const std::string& port);
    int load_transport_layers();
    int load_ui_layer();
    std::vector<std::string> candidates(const char* subdirectory) const;
    std::int32_t find_exe_name(std::uint32_t processId, char* exeName);
    void unload_procnamer();

    // Delivery (applications.cpp).
    std::int32_t send_to(Application& app, KntEvent* event);
    TransportLayer* transport_with_protocol(std::int32_t protocol, std::size_t* index);
    void log_transport_list(const Application& app);
    void close_all_applications();

    // The main loop (main_loop.cpp); returns when the quit flag is set.
    void run_main_loop();
    void arm_device_wait();
    void device_pass();
    void filter_and_dispatch(KntEvent& event, std::int32_t repairedPeriod);
    void forget_device_handle(std::string_view why, bool lookAgain = true);
    void look_for_lost_device();
    void device_reopened(std::int32_t status, UdDeviceInfo info);
    void issue_tick(int tickMs);
    void pump_messages();
    void shut_down_from_window(const std::string& line);
    void notice_lost_windows();
    bool shutdown_waits_for_answers();
    void check_own_window();
    void shut_down_on_signal();
    void serve_wake(plat::WaitResult woke, bool limited, int tickMs);
    void end_when_answered();

    Options options_;
    std::string commandLine_;
    const char* commandLinePointer_ = nullptr;  // what layers receive a pointer to
    std::string directory_;                     // where the server's executable lives
    ServerLog log_;
    knt::ResourceLibrary resources_;
    std::string caption_ = "motiond";
    plat::MessageId shutdownMessage_ = 0;
    plat::MessageId applicationCountMessage_ = 0;
    plat::Window window_ = plat::kNoWindow;  // the server's own, found by its class
    bool quit_ = false;
    bool quitRequested_ = false;  // by a layer (UdCtlShutdown)

    UdCtlTable services_{};
    DeviceLayer device_;
    bool deviceLoaded_ = false;
    UdDeviceInfo deviceInfo_{};
    std::array<TransportLayer, kMaxTransports> transports_;
    std::size_t transportCount_ = 0;
    UiLayer ui_;
    bool uiLoaded_ = false;

    // Wait handles: the device's first (when it has one), then the transports' in load order.
    std::array<plat::Handle, kMaxWaitHandles> waitHandles_{};
    std::size_t waitHandleCount_ = 0;
    std::size_t deviceHandleCount_ = 0;
    std::size_t transportHandleCount_ = 0;
    std::array<std::size_t, kMaxTransports> transportOfHandle_{};

    // The process-name finder, loaded on first need.
    bool procNamerTried_ = false;
    plat::Library procNamer_;
    std::int32_t (*findExeName_)(std::uint32_t, char*) = nullptr;

    // The events-per-second setting; 1 to 999 turns the rate limiter on.
    std::int32_t eventsPerSecond_ = -1;

    ApplicationTable apps_;
    Arbiter arbiter_{*this, apps_};
    RateLimiter limiter_;
    DeviceReconnect reconnect_;
    DeviceReopen reopen_;

    // The main loop's state.
    KntEvent event_{};  // the device pass's record, reused for every parse
    KntEvent zero_{};   // the zero event of an application losing the device, built in place
    int waitFailures_ = 0;
    plat::Handle signals_ = plat::kNoHandle;
    std::uint64_t windowsLostSeen_ = 0;
    UiWaitSources uiWait_;
    ExitQuestions exitQuestions_;
};

// The table of services handed to every layer, serving `server`.
UdCtlTable make_service_table(Server& server);

}  // namespace motiond
