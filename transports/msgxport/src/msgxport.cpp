// msgxport.so: the driver side of the Magellan window-message protocol. Applications find the
// hidden window "Magellan 3D Controller", announce their own window with a command message, and
// receive motion and button messages posted to it.
#include <bit>
#include <cstring>
#include <exception>
#include <string>

#include "knt/layers.h"
#include "magellan/packing.h"
#include "plat/message.h"
#include "plat/window.h"

namespace {

// Copied into the caller's buffer by UdTransGetInfo, which writes at most KNT_TRANSPORT_NAME_SIZE
// - 1 characters of it.
constexpr char kName[] = "Windows Messaging";
constexpr std::int32_t kGroup = 2;
constexpr char kClassName[] = MAGELLAN_WINDOW_CLASS;
constexpr char kWindowTitle[] = MAGELLAN_WINDOW_TITLE;
// Application titles longer than this many characters are cut to it before being passed to
// UdCtlOpen.
constexpr std::size_t kMaxAppTitle = 259;

// One instance per loaded library, shared by the exported entry points and the hidden window's
// procedure. The service table and version are copies taken in UdTransInit, the message ids stay 0
// until register_messages succeeds, and window holds kNoWindow whenever no hidden window exists.
struct State {
    UdCtlTable services{};
    UdDriverVersion version{};
    plat::Window window = plat::kNoWindow;
    plat::MessageId command = 0, motion = 0, press = 0, release = 0;
};

// Built on first use, so any entry point, including the unload-time destructor, can reach the
// state without an init order.
State& state() {
    static State instance;
    return instance;
}

// Text is dropped while no log service is set, so logging before UdTransInit, or with a table
// lacking UdCtlLog, is silent.
void log(const char* text) {
    if (state().services.UdCtlLog) state().services.UdCtlLog(text);
}

// Registers the four message names in table order and stores each id in State. A zero id stops the
// loop at once, with a specific and a general log line. Ids registered before the failure are kept
// and later ones keep their old values. Calling it again, as a second UdTransInit does, registers
// the same names again.
bool register_messages() {
    State& s = state();
    const struct {
        plat::MessageId* id;
        const char* name;
        const char* failure;
    } messages[] = {
        {&s.command, MAGELLAN_COMMAND_MESSAGE,
         "msgxportlog - An error occurerd registering a command message \n"},
        {&s.motion, MAGELLAN_MOTION_MESSAGE,
         "msgxportlog - An error occurerd registering a motion message \n"},
        {&s.press, MAGELLAN_PRESS_MESSAGE,
         "msgxportlog - An error occurerd registering a button press message \n"},
        {&s.release, MAGELLAN_RELEASE_MESSAGE,
         "msgxportlog - An error occurerd registering a button rel message \n"},
    };
    for (const auto& m : messages) {
        *m.id = plat::register_message(m.name);
        if (*m.id == 0) {
            log(m.failure);
            log("msgxportlog - An error occurerd registering a message \n");
            return false;
        }
    }
    log("msgxportlog - Messages were registered \n");
    return true;
}

// Announcing the hidden window itself is ignored. The title falls back to "Unknown" when the
// window has no text or an empty one, e.g. the untitled window in the layer test. The open asks
// for raw motion in mode 1 on the Magellan protocol. The returned handle is only checked for
// logging, since events later reach the window through the handle the control layer passes to
// UdTransSendEvent.
void open_application(plat::Window window) {
    const State& s = state();
    if (window == s.window) return;
    std::string title = plat::window_text(window).value_or("");
    if (title.empty()) title = "Unknown";
    if (title.size() > kMaxAppTitle) title.resize(kMaxAppTitle);
    UdConnectRequest request{};
    request.window = window;
    request.rawMotion = 1;
    std::int32_t status = UD_ERROR;
    UdAppHandle* app =
        s.services.UdCtlOpen(title.c_str(), 1, &request, KNT_PROTOCOL_MAGELLAN, &status);
    if (status != UD_OK || !app) log("msgxportlog - UdCtlOpen failed \n");
}

// code is the command message's wparam and argument its lparam. Announce is skipped when no open
// service exists. A missing beep service is logged as a failed beep, and unknown codes do nothing.
void run_command(std::uint32_t code, std::uint32_t argument) {
    const State& s = state();
    switch (code) {
        case MAGELLAN_COMMAND_ANNOUNCE:
            log("msgxportlog - App sends us its handle under command event \n");
            if (s.services.UdCtlOpen) open_application(argument);
            break;
        case MAGELLAN_COMMAND_BEEP:
            log("msgxportlog - App requested beep \n");
            if (!s.services.UdCtlBeep || s.services.UdCtlBeep("Cc") != UD_OK)
                log("msgxportlog - UdCtlBeep failed \n");
            break;
        case MAGELLAN_COMMAND_STARTED:
            log("msgxportlog - AppStarts Event Called \n");
            break;
        default:
            break;
    }
}

// Runs only when a message for the hidden window is dispatched on the thread's message loop.
// Exceptions are swallowed so none crosses into the platform's dispatch. Clearing the window on
// destroy keeps close_hidden_window from destroying it a second time. Every message, command or
// not, still goes on to the default procedure.
std::int32_t hidden_window_proc(const plat::Message& message) {
    try {
        State& s = state();
        if (message.message == s.command) run_command(message.wparam, message.lparam);
        if (message.message == plat::msg::destroy) s.window = plat::kNoWindow;
    } catch (...) {
    }
    return plat::default_window_proc(message);
}

// The window and the class name go with the library: no procedure of it may be called after.
void close_hidden_window() {
    State& s = state();
    // Resetting the window after destroying it makes repeated calls, from UdTransTerm and then the
    // unloader, harmless.
    if (s.window != plat::kNoWindow) plat::destroy_window(s.window);
    s.window = plat::kNoWindow;
    plat::unregister_window_class(kClassName);
}

// Either an existing window of the class or a failed class registration means another instance
// already holds the protocol, and false is returned without touching State.window. When creation
// fails, the class is unregistered again so that a later start can register it.
bool open_hidden_window() {
    State& s = state();
    bool opened = false;
    if (plat::find_window(kClassName) != plat::kNoWindow) {
        log("msgxportlog - Driver already active because the hidden window is already there \n");
    } else if (!plat::register_window_class(kClassName, plat::default_window_proc)) {
        log("msgxportlog - Driver already active because the hidden wnd class is already there \n");
    } else {
        // Each window carries its own procedure, so the class never points into this library.
        s.window = plat::create_window(kClassName, kWindowTitle, hidden_window_proc);
        opened = s.window != plat::kNoWindow;
        if (!opened) plat::unregister_window_class(kClassName);
    }
    log(opened ? "msgxportlog - Opened hidden window \n"
               : "msgxportlog - Could not open hidden window \n");
    return opened;
}

// Worked example: mask 0x0C posts button 2 first, then clearing the lowest set bit leaves 0x08 and
// posts 3, then the mask is 0. The button number is sent as both wparam and lparam.
void post_buttons(plat::Window window, plat::MessageId message, std::uint32_t mask) {
    // One message per button: two buttons changing in one event are both reported.
    for (; mask != 0; mask &= mask - 1) {
        const auto number = static_cast<std::uint32_t>(std::countr_zero(mask));
        plat::post_message(window, message, number, number);
    }
}

// A zero event posts a motion message with both parameters 0 whatever its axis values; every other
// event type posts nothing.
void deliver(plat::Window window, const KntEvent& event) {
    const State& s = state();
    switch (event.type) {
        case MX_BUTTON_EVENT:
            post_buttons(window, s.press, event.buttonPressed);
            post_buttons(window, s.release, event.buttonReleased);
            break;
        case MX_MOTION_EVENT: {
            const magellan::PackedMotion packed = magellan::pack_motion(event);
            plat::post_message(window, s.motion, packed.wparam, packed.lparam);
            break;
        }
        case MX_ZERO_EVENT:
            plat::post_message(window, s.motion, 0, 0);
            break;
        default:
            break;
    }
}

// Its destructor runs when the library is unloaded, so the window and class are taken away even if
// UdTransTerm was never called. Exceptions are swallowed because they cannot leave a destructor
// during unload.
struct Unloader {
    ~Unloader() {
        try {
            close_hidden_window();
        } catch (...) {
        }
    }
} g_unloader;

}  // namespace

// failed is set to 1 before any work, so both an early return and an exception report failure.
// Null services or version keep the values from a previous call. The returned handle is 0 in every
// case, and the third and fourth parameters are ignored.
KNT_EXPORT KntHandle UdTransInit(const UdCtlTable* services, const UdDriverVersion* version,
                                 const char* const*, std::uint32_t*, std::int32_t* failed) {
    try {
        State& s = state();
        *failed = 1;
        if (services) s.services = *services;
        if (version) s.version = *version;
        if (!register_messages() || !open_hidden_window()) return 0;
        *failed = 0;
    } catch (...) {
        *failed = 1;
    }
    return 0;
}

KNT_EXPORT void UdTransTerm() {
    try {
        close_hidden_window();
    } catch (...) {
    }
}

// Nothing to service here: commands arrive as window messages and are handled in
// hidden_window_proc.
KNT_EXPORT std::int32_t UdTransServiceRequest() {
    return UD_OK;
}

// Posts to the window from the handle's connect request, which is the window the application
// announced. A null handle or event is ignored, and the result is UD_OK in every case.
KNT_EXPORT std::int32_t UdTransSendEvent(UdAppHandle* app, KntEvent* event) {
    try {
        if (app && event) deliver(app->request.window, *event);
    } catch (...) {
    }
    return UD_OK;
}

// Every handle counts as valid, and closing one does nothing, since no per-handle state is kept
// here.
KNT_EXPORT std::int32_t UdTransIsValidHdl(UdAppHandle*) {
    return 1;
}

KNT_EXPORT void UdTransCloseHdl(UdAppHandle*) {}

KNT_EXPORT UdTransInfo* UdTransGetInfo(UdTransInfo* info) {
    // A null info is handed back as is. The name is copied only into a buffer the caller supplies;
    // strncpy adds no terminator when it truncates, so the buffer must already end in a zero, as
    // the zero-initialised one in the layer test does.
    if (!info) return info;
    info->protocol = KNT_PROTOCOL_MAGELLAN;
    info->group = kGroup;
    info->eventMask = KNT_MASK_STANDARD;
    if (info->name) std::strncpy(info->name, kName, KNT_TRANSPORT_NAME_SIZE - 1);
    return info;
}
