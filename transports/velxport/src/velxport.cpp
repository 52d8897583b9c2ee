// The velocity-controller transport: VEZIDE clients register their windows with the hidden
// window "Velocity Controller Driver" and receive motion, zero, button and status messages.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "knt/layers.h"
#include "log_texts.h"
#include "plat/desktop.h"
#include "plat/handle.h"
#include "plat/message.h"
#include "plat/window.h"
#include "transport_core.h"
#include "velx/protocol.h"

namespace {

using velx::Text;

// The name GetInfo copies into the caller's transport record.
constexpr const char* kName = "Velocity Controller";

// Implements Host on the platform and the server's service table, owns the hidden window and holds
// the TransportCore that runs the protocol. One static instance, reached through layer(), serves
// every exported entry point and the window procedure.
class Layer final : public velx::Host {
  public:
    ~Layer() override { terminate(); }  // the library is detached

    bool init(const UdCtlTable& services);
    void terminate();
    // The transport's logic while the layer runs, else nullptr.
    velx::TransportCore* core() { return active_ ? core_.get() : nullptr; }

    // velx::Host
    velx::PostResult post(std::uint32_t window, std::uint32_t message, std::uint32_t wparam,
                          std::uint32_t lparam) override;
    bool send_text(std::uint32_t window, std::string_view text) override;
    std::uint32_t foreground_process() override { return plat::foreground_process(); }
    std::uint32_t window_process(std::uint32_t window) override {
        return plat::window_process(window);
    }
    std::string window_title(std::uint32_t window) override {
        return plat::window_text(window).value_or("");
    }
    void log(const std::string& line) override {
        // Each server service may be absent from the table: log, close, grab and rezero then do
        // nothing, beep returns UD_UNSUPPORTED and open returns nullptr.
        if (services_.UdCtlLog) services_.UdCtlLog(line.c_str());
    }
    UdAppHandle* open(const std::string& name, std::uint32_t window) override;
    void close(UdAppHandle* app) override {
        if (services_.UdCtlClose) services_.UdCtlClose(app, KNT_PROTOCOL_VELOCITY);
    }
    void grab(UdAppHandle* app, std::int32_t grabMode) override {
        if (services_.UdCtlGrabDevice) services_.UdCtlGrabDevice(app, grabMode, 0);
    }
    std::int32_t beep(const std::string& pattern) override {
        return services_.UdCtlBeep ? services_.UdCtlBeep(pattern.c_str()) : UD_UNSUPPORTED;
    }
    void rezero() override {
        if (services_.UdCtlRezero) services_.UdCtlRezero();
    }

  private:
    bool register_messages();
    bool create_window();
    std::int32_t window_message(const plat::Message& message);
    void log_text(Text number) { log(std::string(velx::text(number)) + "\n"); }

    UdCtlTable services_{};
    UdDeviceInfo device_{};
    velx::MessageIds ids_{};
    plat::Window window_ = plat::kNoWindow;
    bool classRegistered_ = false;
    // Set by init before anything is made and cleared first by terminate, so terminate does its
    // work once per init and core() gives nullptr afterwards.
    bool active_ = false;
    // Kept after termination: a client's message handled while the status text is being sent
    // may end the layer under a call of the core.
    std::unique_ptr<velx::TransportCore> core_;
};

Layer& layer() {
    static Layer instance;
    return instance;
}

bool Layer::register_messages() {
    struct Wanted {
        const char* name;
        std::uint32_t* id;
        Text failure;
    };
    const Wanted wanted[] = {
        {velx::kMotionMessage, &ids_.motion, Text::motion_message_failed},
        {velx::kZeroMessage, &ids_.zero, Text::zero_message_failed},
        {velx::kButtonMessage, &ids_.button, Text::button_message_failed},
        {velx::kStatusMessage, &ids_.status, Text::status_message_failed},
        {velx::kRequestMessage, &ids_.request, Text::request_message_failed},
    };
    for (const Wanted& message : wanted) {
        *message.id = plat::register_message(message.name);
        // The messages are registered in the listed order; the first that gets 0 stops the rest
        // and fails init.
        if (*message.id == 0) {
            log_text(message.failure);
            log_text(Text::registration_failed);
            return false;
        }
    }
    return true;
}

bool Layer::create_window() {
    log_text(Text::creating_window);
    // An existing window of the driver class means another driver runs, so this layer does not
    // start.
    if (plat::find_window(velx::kDriverWindowClass) != plat::kNoWindow) {
        log_text(Text::driver_running);
        return false;
    }
    // The procedure lives in this library: the class is unregistered and the window destroyed
    // when the layer ends, before the library can go.
    classRegistered_ = plat::register_window_class(
        velx::kDriverWindowClass, [](const plat::Message& message) -> std::int32_t {
            // No exception may leave the window procedure; one thrown while handling a message
            // gives 0.
            try {
                return layer().window_message(message);
            } catch (...) {
                return 0;
            }
        });
    if (!classRegistered_) {
        log_text(Text::class_failed);
        return false;
    }
    window_ = plat::create_window(velx::kDriverWindowClass, velx::kDriverWindowTitle);
    if (window_ == plat::kNoWindow) {
        log_text(Text::window_failed);
        return false;
    }
    return true;
}

bool Layer::init(const UdCtlTable& services) {
    terminate();  // a second initialisation starts afresh
    services_ = services;
    device_ = UdDeviceInfo{};
    // device_ stays value-initialised when the server gives no device info, so the core then sees
    // 0 buttons.
    if (services_.UdCtlGetDeviceInfo) services_.UdCtlGetDeviceInfo(&device_);
    // The previous core is freed only here, at the next init, since it must outlive termination.
    core_.reset();
    active_ = true;  // from here on, terminate() undoes what is made
    // On failure terminate destroys the window and unregisters the class made so far; core_ is
    // still null, so no client is told anything.
    if (!register_messages() || !create_window()) {
        terminate();
        return false;
    }
    core_ = std::make_unique<velx::TransportCore>(*this, ids_, device_.numButtons);
    log_text(Text::window_created);
    // Broadcasts the driver-started status with the pulse period, telling running clients they can
    // register.
    plat::broadcast_message(ids_.status, 0,
                            velx::status_lparam(velx::kStatusDriverStarted, velx::kPulsePeriod));
    return true;
}

void Layer::terminate() {
    if (!active_) return;
    active_ = false;
    // The core posts driver-ending to its clients while the hidden window still exists; only then
    // do the window and its class go.
    if (core_) core_->terminate();
    if (window_ != plat::kNoWindow) plat::destroy_window(window_);
    window_ = plat::kNoWindow;
    if (classRegistered_) plat::unregister_window_class(velx::kDriverWindowClass);
    classRegistered_ = false;
}

std::int32_t Layer::window_message(const plat::Message& message) {
    if (message.message == plat::msg::copy_data) {
        // Copy-data and requests are ignored once the layer has ended, when core() is nullptr, and
        // copy-data without a payload is ignored too.
        if (core() && message.copy_data)
            core()->copy_data(message.copy_data->code, message.copy_data->bytes);
        return 0;
    }
    if (message.message == plat::msg::destroy) {
        window_ = plat::kNoWindow;  // going away now
        // terminate still lets the core tell its clients that the driver ends, but does not
        // destroy the window a second time.
        terminate();
        return 0;
    }
    // Before registration ids_.request is 0, and a message numbered 0 must not be taken for a
    // request.
    if (message.message == ids_.request && ids_.request != 0) {
        if (core()) core()->request(message.wparam, message.lparam);
        return 0;
    }
    return plat::default_window_proc(message);
}

velx::PostResult Layer::post(std::uint32_t window, std::uint32_t message, std::uint32_t wparam,
                             std::uint32_t lparam) {
    // ESRCH is read as a window that is gone, which makes the core drop the client; any other
    // error keeps it.
    if (plat::post_message(window, message, wparam, lparam)) return velx::PostResult::posted;
    return plat::last_error() == ESRCH ? velx::PostResult::window_gone : velx::PostResult::failed;
}

// Delivered without waiting for the client's answer: a client that does not serve its
// messages must not stall the driver, and the protocol has no use for the answer.
bool Layer::send_text(std::uint32_t window, std::string_view text) {
    auto bytes = std::as_bytes(std::span(text.data(), text.size()));
    // The text is posted from the hidden window under kCopyStatusText.
    return plat::post_copy_data(window, window_, velx::kCopyStatusText, bytes);
}

UdAppHandle* Layer::open(const std::string& name, std::uint32_t window) {
    if (!services_.UdCtlOpen) return nullptr;
    UdConnectRequest request{};
    request.window = window;
    request.rawMotion = 1;
    // status starts as an error, so a handle is returned only when UdCtlOpen reports UD_OK;
    // anything else gives nullptr, which the core logs as a refused connection.
    std::int32_t status = UD_ERROR;
    UdAppHandle* app =
        services_.UdCtlOpen(name.c_str(), 1, &request, KNT_PROTOCOL_VELOCITY, &status);
    return status == UD_OK ? app : nullptr;
}

// Runs body and turns any exception into onError, so none crosses the exported C entry points.
template <typename Body>
auto guarded(Body&& body, decltype(body()) onError) noexcept -> decltype(body()) {
    try {
        return body();
    } catch (...) {
        return onError;
    }
}

}  // namespace

KNT_EXPORT KntHandle UdTransInit(const UdCtlTable* services, const UdDriverVersion*,
                                 const char* const*, std::uint32_t*, std::int32_t* failed) {
    // A null service table fails init without touching the layer.
    bool ok = guarded([&] { return services != nullptr && layer().init(*services); }, false);
    if (failed) *failed = ok ? 0 : 1;
    // Failure is reported only through *failed, when that pointer is given.
    return 0;  // nothing to wait on: clients speak through the hidden window
}

KNT_EXPORT void UdTransTerm() {
    guarded(
        [] {
            layer().terminate();
            return 0;
        },
        0);
}

KNT_EXPORT std::int32_t UdTransServiceRequest() {
    return UD_OK;
}

KNT_EXPORT std::int32_t UdTransSendEvent(UdAppHandle*, KntEvent* event) {
    return guarded(
        [&] {
            // Events arriving before init or after termination, and null events, are ignored and
            // still report UD_OK.
            if (event && layer().core()) layer().core()->send_event(*event);
            return UD_OK;
        },
        UD_INTERNAL_ERROR);
}

KNT_EXPORT std::int32_t UdTransIsValidHdl(UdAppHandle*) {
    return 1;
}

KNT_EXPORT void UdTransCloseHdl(UdAppHandle* app) {
    // The result of close_handle is discarded; the export returns nothing.
    guarded([&] { return layer().core() ? layer().core()->close_handle(app) : -1; }, -1);
}

KNT_EXPORT UdTransInfo* UdTransGetInfo(UdTransInfo* info) {
    if (!info) return info;
    info->protocol = KNT_PROTOCOL_VELOCITY;
    info->group = 2;
    info->eventMask = KNT_MASK_STANDARD;
    // The name is written only when the caller supplied a buffer, cut to KNT_TRANSPORT_NAME_SIZE
    // bytes including the terminator.
    if (info->name) std::snprintf(info->name, KNT_TRANSPORT_NAME_SIZE, "%s", kName);
    return info;
}
