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

}  // namespace

// Loads the locale's resource library and the caption from it; the locale chosen.
knt::SuiteLocale Server::load_resources() {
    knt::SuiteLocale locale = knt::suite_locale();
    resources_ = knt::LocaleResources(directory_, locale.tag).library(kResourceProgram);
    caption_ = text(56).value_or("motiond");
    return locale;
}

// Stops the server whose window was found; the exit code of this invocation.
int Server::stop_server(plat::Window running) {
    const StopResult result = stop_running_server(running);
    show_text(result == StopResult::stopped ? 1 : 7);
    return exit_code(result);
}

// Windows, locks and name tables live in the runtime folder; one that belongs to another user
// (a folder planted in /tmp) or is open to others cannot be used. Say why and what to do.
int Server::check_runtime_folder() {
    std::string why;
    if (!plat::runtime_dir(&why).empty()) return kExitOk;
    log_.writef("UdCtl: Cannot use the runtime folder: %s\n", why.c_str());
    if (!options_.quiet)
        show_box("The Kinetra driver cannot start: its runtime folder cannot be used (" + why +
                     ").\n\nThe folder must belong to you and be closed to other users (mode "
                     "0700). Remove it or have its owner or an administrator remove it, or set "
                     "KINETRA_RUNTIME_DIR to a folder of your own, then start the driver again.",
                 KNT_BOX_ERROR);
    return kExitNoWindow;
}

int Server::shut_down() {
    log_shutdown_banner(log_, local_now());
    close_all_applications();
    terminate_ui_layer();
    terminate_transport_layers();
    terminate_device_layer();
    unload_procnamer();
    if (plat::Window window = plat::find_window(kServerWindowClass); window != plat::kNoWindow)
        plat::destroy_window(window);
    log_.write("UdCtl: Termination successful.\n");
    resources_ = knt::ResourceLibrary{};
    log_.write("UdCtl: Shutdown successful.\n");
    return kExitOk;
}

std::string Server::device_type_name(std::int32_t type) const {
    return knt_device_type_name(type, [this](int n) { return text(n); });
}

void Server::show_text(int number, std::initializer_list<std::string_view> args) const {
    if (options_.quiet) return;
    std::string pattern = text(number).value_or("");
    show_box(knt::format_text(pattern, args), KNT_BOX_WARNING);
}

// The server never waits for a box: the UI layer shows it as one of its own when it runs;
// before it is loaded, or without one, it is printed and left open on the desktop.
void Server::show_box(std::string_view text, std::int32_t icon) const {
    if (uiLoaded_ && ui_.showBox) {
        const std::string caption(caption_), body(text);
        const VelmoBox box{caption.c_str(), body.c_str(), icon, 0};
        ui_.showBox(&box);
        return;
    }
    plat::show_message_box(
        plat::MsgBox{caption_, text, plat::MsgBoxButtons::ok,
                     icon == KNT_BOX_ERROR ? plat::MsgBoxIcon::error : plat::MsgBoxIcon::warning});
}

void Server::terminate_ui_layer() {
    uiWait_.unbind();
    if (uiLoaded_) {
        uiLoaded_ = false;
        if (ui_.term) ui_.term();
    }
    ui_ = UiLayer{};
    log_.write("UdCtl: UI layer termination completed.\n");
}

void Server::terminate_transport_layers() {
    for (std::size_t i = 0; i < transportCount_; ++i) {
        if (transports_[i].term) transports_[i].term();
        transports_[i] = TransportLayer{};
    }
    transportCount_ = 0;
    waitHandleCount_ = deviceHandleCount_;
    transportHandleCount_ = 0;
    log_.write("UdCtl: Transport layer termination completed.\n");
}

void Server::terminate_device_layer() {
    if (deviceLoaded_) {
        if (deviceInfo_.deviceType != 0 && device_.close) device_.close();
        if (device_.term) device_.term();
        reopen_.finish();  // the close cancelled its identification
    }
    device_ = DeviceLayer{};
    deviceLoaded_ = false;
    deviceInfo_ = UdDeviceInfo{};
    waitHandleCount_ -= deviceHandleCount_;
    for (std::size_t i = 0; i < waitHandleCount_; ++i)
        waitHandles_[i] = waitHandles_[i + deviceHandleCount_];
    deviceHandleCount_ = 0;
    log_.write("UdCtl: Device layer termination completed.\n");
}

int Server::run(int argc, char** argv) {
    plat::raise_thread_priority();
    commandLine_ = join_command_line(argc, argv);
    commandLinePointer_ = commandLine_.c_str();
    options_ = parse_command_line(commandLine_);
    eventsPerSecond_ = options_.eventsPerSecond;
    const std::string directory = plat::executable_dir();
    directory_ = directory.empty() ? std::string(".") : directory;
    log_.configure(directory_, options_.log);

    // A quiet run shows no text before it serves, so it loads the texts only once it goes on to
    // serve: a quiet "-shutdown" (what the configuration program and the uninstaller run) never
    // needs them.
    knt::SuiteLocale locale;
    if (!options_.quiet) {
        locale = load_resources();
        if (!resources_) {
            plat::show_message_box(plat::MsgBox{"motiond", "Unable to load a resource DLL.",
                                                plat::MsgBoxButtons::ok,
                                                plat::MsgBoxIcon::warning});
            return kExitNoResources;
        }
    }

    if (int code = check_runtime_folder(); code != kExitOk) return code;
    if (plat::Window running = plat::find_window(kServerWindowClass); running != plat::kNoWindow) {
        if (options_.shutdown) return stop_server(running);
        show_text(57);
        return kExitOk;
    }
    if (options_.shutdown) {
        show_text(9);
        return kExitNoServer;
    }
    if (options_.quiet) locale = load_resources();

    log_startup_banner(log_, local_now());
    log_settings(log_, options_, [this](int n) { return text(n); });
    log_.writef("UdCtl: Attempting to find '%s' locale in %s\n", locale.language_name.c_str(),
                locale.tag.c_str());
    if (resources_)
        log_.writef("UdCtl: Found resource DLL in %s\n", resources_.path().c_str());
    else
        log_.write("UdCtl: Unable to find a resource DLL, continuing.\n");

    plat::register_window_class(
        kServerWindowClass, [this](const plat::Message& message) { return window_proc(message); });
    window_ = plat::create_window(kServerWindowClass, kWindowTitle);
    if (window_ == plat::kNoWindow) {
        show_text(8);
        log_.write("UdCtl: Could not create window.\n");
        resources_ = knt::ResourceLibrary{};
        return kExitNoWindow;
    }
    shutdownMessage_ = plat::register_message(kShutdownMessage);
    if (shutdownMessage_ == 0) {
        show_text(8);
        log_.write("UdCtl: Could not register window message.\n");
        resources_ = knt::ResourceLibrary{};
        return kExitNoMessage;
    }
    services_ = make_service_table(*this);
    plat::termination_signal_handle();  // from here on a signal waits for the loop's shutdown
    log_.write("UdCtl: initialization successful.\n");

    if (int code = load_device_layer(); code != kExitOk) return code;
    arm_device_wait();
    if (int code = load_transport_layers(); code != kExitOk) return code;
    if (int code = load_ui_layer(); code != kExitOk) return code;
    log_.writef("UdCtl: numWaitHdls: %d numTransHdls: %d numDevHdls: %d\n",
                static_cast<int>(waitHandleCount_), static_cast<int>(transportHandleCount_),
                static_cast<int>(deviceHandleCount_));
    run_main_loop();
    return shut_down();
}

}  // namespace motiond
