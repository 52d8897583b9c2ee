// Start-up in order, the single-instance rule, stopping a running server, and the orderly
// shutdown.
#include <ctime>

#include "knt/locale_resources.h"
#include "knt/names.h"
#include "knt/text_format.h"
#include "plat/library.h"
#include "plat/msgbox.h"
#include "plat/process.h"
#include "plat/runtime_dir.h"
#include "plat/termination_signals.h"
#include "plat/window.h"
#include "regstore.h"
#include "server.h"
#include "startup_report.h"
#include "stop_server.h"

namespace motiond {
namespace {

constexpr const char* kWindowTitle = "Kinetra Driver Window";
constexpr const char* kResourceProgram = "motiond";

std::tm local_now() {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    ::localtime_r(&now, &parts);
    return parts;
}

// Loads the locale's resource library and the caption from it; the locale chosen.
knt::SuiteLocale load_resources() {
    Server& s = server();
    knt::SuiteLocale locale = knt::suite_locale();
    s.resources = knt::LocaleResources(s.directory, locale.tag).library(kResourceProgram);
    s.caption = s.text(56).value_or("motiond");
    return locale;
}

// Stops the server whose window was found; the exit code of this invocation.
int stop_server(plat::Window running) {
    const StopResult result = stop_running_server(running);
    server().show_text(result == StopResult::stopped ? 1 : 7);
    return exit_code(result);
}

// Windows, locks and name tables live in the runtime folder; one that belongs to another user
// (a folder planted in /tmp) or is open to others cannot be used. Say why and what to do.
int check_runtime_folder() {
    Server& s = server();
    std::string why;
    if (!plat::runtime_dir(&why).empty()) return kExitOk;
    s.log.writef("UdCtl: Cannot use the runtime folder: %s\n", why.c_str());
    if (!s.options.quiet)
        plat::message_box(plat::MsgBox{
            s.caption,
            "The Kinetra driver cannot start: its runtime folder cannot be used (" + why +
                ").\n\nThe folder must belong to you and be closed to other users (mode 0700). "
                "Remove it or have its owner or an administrator remove it, or set "
                "KINETRA_RUNTIME_DIR to a folder of your own, then start the driver again.",
            plat::MsgBoxButtons::ok, plat::MsgBoxIcon::error});
    return kExitNoWindow;
}

int shut_down() {
    Server& s = server();
    log_shutdown_banner(s.log, local_now());
    close_all_applications();
    terminate_ui_layer();
    terminate_transport_layers();
    terminate_device_layer();
    unload_procnamer();
    if (plat::Window window = plat::find_window(kServerWindowClass); window != plat::kNoWindow)
        plat::destroy_window(window);
    s.log.write("UdCtl: Termination successful.\n");
    s.resources = knt::ResourceLibrary{};
    s.log.write("UdCtl: Shutdown successful.\n");
    return kExitOk;
}

}  // namespace

Server& server() {
    static Server* instance = new Server;  // lives as long as the process: layers keep pointers
    return *instance;
}

std::string Server::device_type_name(std::int32_t type) const {
    return knt_device_type_name(type, [this](int n) { return text(n); });
}

void Server::show_text(int number, std::initializer_list<std::string_view> args) const {
    if (options.quiet) return;
    std::string pattern = text(number).value_or("");
    std::string message = knt::format_text(pattern, args);
    plat::message_box(
        plat::MsgBox{caption, message, plat::MsgBoxButtons::ok, plat::MsgBoxIcon::warning});
}

void terminate_ui_layer() {
    Server& s = server();
    if (s.uiLoaded) {
        s.uiLoaded = false;
        if (s.ui.term) s.ui.term();
    }
    s.ui = UiLayer{};
    s.log.write("UdCtl: UI layer termination completed.\n");
}

void terminate_transport_layers() {
    Server& s = server();
    for (std::size_t i = 0; i < s.transportCount; ++i) {
        if (s.transports[i].term) s.transports[i].term();
        s.transports[i] = TransportLayer{};
    }
    s.transportCount = 0;
    s.waitHandleCount = s.deviceHandleCount;
    s.transportHandleCount = 0;
    s.log.write("UdCtl: Transport layer termination completed.\n");
}

void terminate_device_layer() {
    Server& s = server();
    if (s.deviceLoaded) {
        if (s.deviceInfo.deviceType != 0 && s.device.close) s.device.close();
        if (s.device.term) s.device.term();
    }
    s.device = DeviceLayer{};
    s.deviceLoaded = false;
    s.deviceInfo = UdDeviceInfo{};
    s.waitHandleCount -= s.deviceHandleCount;
    for (std::size_t i = 0; i < s.waitHandleCount; ++i)
        s.waitHandles[i] = s.waitHandles[i + s.deviceHandleCount];
    s.deviceHandleCount = 0;
    s.log.write("UdCtl: Device layer termination completed.\n");
}

int run_server(int argc, char** argv) {
    Server& s = server();
    plat::raise_thread_priority();
    s.commandLine = join_command_line(argc, argv);
    s.commandLinePointer = s.commandLine.c_str();
    s.options = parse_command_line(s.commandLine);
    s.eventsPerSecond = s.options.eventsPerSecond;
    const std::string directory = plat::executable_dir();
    s.directory = directory.empty() ? std::string(".") : directory;
    s.log.configure(s.directory, s.options.log);

    // A quiet run shows no text before it serves, so it loads the texts only once it goes on to
    // serve: a quiet "-shutdown" (what the configuration program and the uninstaller run) never
    // needs them.
    knt::SuiteLocale locale;
    if (!s.options.quiet) {
        locale = load_resources();
        if (!s.resources) {
            plat::message_box(plat::MsgBox{"motiond", "Unable to load a resource DLL.",
                                           plat::MsgBoxButtons::ok, plat::MsgBoxIcon::warning});
            return kExitNoResources;
        }
    }

    if (int code = check_runtime_folder(); code != kExitOk) return code;
    if (plat::Window running = plat::find_window(kServerWindowClass); running != plat::kNoWindow) {
        if (s.options.shutdown) return stop_server(running);
        s.show_text(57);
        return kExitOk;
    }
    if (s.options.shutdown) {
        s.show_text(9);
        return kExitNoServer;
    }
    if (s.options.quiet) locale = load_resources();

    log_startup_banner(s.log, local_now());
    log_settings(s.log, s.options, [&s](int n) { return s.text(n); });
    s.log.writef("UdCtl: Attempting to find '%s' locale in %s\n", locale.language_name.c_str(),
                 locale.tag.c_str());
    if (s.resources)
        s.log.writef("UdCtl: Found resource DLL in %s\n", s.resources.path().c_str());
    else
        s.log.write("UdCtl: Unable to find a resource DLL, continuing.\n");

    plat::register_window_class(kServerWindowClass, server_window_proc);
    s.window = plat::create_window(kServerWindowClass, kWindowTitle);
    if (s.window == plat::kNoWindow) {
        s.show_text(8);
        s.log.write("UdCtl: Could not create window.\n");
        s.resources = knt::ResourceLibrary{};
        return kExitNoWindow;
    }
    s.shutdownMessage = plat::register_message(kShutdownMessage);
    if (s.shutdownMessage == 0) {
        s.show_text(8);
        s.log.write("UdCtl: Could not register window message.\n");
        s.resources = knt::ResourceLibrary{};
        return kExitNoMessage;
    }
    s.services = make_service_table();
    plat::termination_signal_handle();  // from here on a signal waits for the loop's shutdown
    s.log.write("UdCtl: initialization successful.\n");

    if (int code = load_device_layer(); code != kExitOk) return code;
    arm_device_wait();
    if (int code = load_transport_layers(); code != kExitOk) return code;
    if (int code = load_ui_layer(); code != kExitOk) return code;
    s.log.writef("UdCtl: numWaitHdls: %d numTransHdls: %d numDevHdls: %d\n",
                 static_cast<int>(s.waitHandleCount), static_cast<int>(s.transportHandleCount),
                 static_cast<int>(s.deviceHandleCount));
    run_main_loop();
    return shut_down();
}

}  // namespace motiond
