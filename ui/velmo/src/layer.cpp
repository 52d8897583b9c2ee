/*
 * Keeps the layer's one process-wide LayerState and routes the server's exported calls into it.
 * velmo_init copies the service table, reads the device information, derives the section and the
 * handedness, applies the command-line options and then calls init_dll, which starts Qt and the
 * VelmoApp; term_dll stops the app and drops it. Until the layer is initialized and has an app,
 * most calls do nothing and return UD_OK, while set_app and close_app only record the executable
 * name in exeName for later.
 */
#include "layer.h"

#include <cstring>
#include <string>

#include "layer_state.h"
#include "options.h"
#include "plat/msgbox.h"
#include "profile_store.h"
#include "qt_loop.h"
#include "velmo_app.h"

namespace velmo {

// A function-local static is constructed on the first call, so there is one state per process, and
// every function below reads and writes through it.
LayerState& layer() {
    static LayerState state;
    return state;
}

// The view is copied into a std::string because a string_view need not end in a null, and UdCtlLog
// takes a C string.
void layer_log(std::string_view line) {
    LayerState& s = layer();
    if (!s.servicesPresent || !s.services.UdCtlLog) return;
    const std::string text(line);
    s.services.UdCtlLog(text.c_str());
}

// Types 1, 7, 8 and 9 give section 2, and types 2, 10, 11 and 12 give section 3. Any other type,
// such as 3, gives section 1, which is also LayerState's default.
int section_for_device(std::int32_t deviceType) {
    switch (deviceType) {
        case 1:
        case 7:
        case 8:
        case 9:
            return 2;
        case 2:
        case 10:
        case 11:
        case 12:
            return 3;
        default:
            return 1;
    }
}

// Beeps only while all four conditions hold; beep is cleared only by the -NOBEEP option.
void layer_beep() {
    LayerState& s = layer();
    if (s.beep && s.initialized && s.servicesPresent && s.services.UdCtlBeep)
        s.services.UdCtlBeep("Cc");
}

// A second call fails without changing the state and only logs through the table it was given. A
// null table fails before servicesPresent is set.
std::int32_t velmo_init(const UdCtlTable* services, const char* const* commandLine) {
    LayerState& s = layer();
    if (s.initialized) {
        if (services && services->UdCtlLog)
            services->UdCtlLog("Velmo->VelmoInit: UI already initialized.");
        return UD_ERROR;
    }
    if (!services) return UD_ERROR;
    s.services = *services;
    s.servicesPresent = true;
    UdDeviceInfo info{};
    // On failure the table stays stored and servicesPresent stays true, but initialized is still
    // false, so a later call passes the check above.
    if (!s.services.UdCtlGetDeviceInfo || s.services.UdCtlGetDeviceInfo(&info) != 0) {
        if (services->UdCtlLog)
            services->UdCtlLog("Velmo->VelmoInit: Unable to get device information");
        return UD_ERROR;
    }
    s.device = info;
    s.section = section_for_device(info.deviceType);
    // Orientation 0 gives left (0); any other value gives right (1). Options read below may
    // override this.
    s.handedness = info.orientation == 0 ? 0 : 1;
    s.rateGiven = false;  // an earlier run's rate is not this one's
    // Only the first string of the command line is read, and only when it is present.
    if (commandLine && *commandLine) {
        // The server's buffer is read-only to its layers: the options are read from an
        // upper-cased copy.
        const LayerOptions o = read_options(upper_command_line(*commandLine), s.handedness);
        s.handedness = o.handedness;
        s.orientationLocked = o.orientationLocked;
        s.beep = o.beep;
        for (const std::string& line : o.logs) layer_log(line);
        if (o.rateGiven) {
            s.rateGiven = true;
            s.rate = o.rate;
            std::int32_t rate = o.rate;
            // UdCtlSetFlags takes a pointer, so it is given a local copy of the rate rather than
            // the state's field.
            if (s.services.UdCtlSetFlags) s.services.UdCtlSetFlags(&rate);
        }
    }
    return init_dll();
}

std::int32_t init_dll() {
    LayerState& s = layer();
    if (s.initialized) return UD_ERROR;
    layer_log("Velmo->InitDLL: UI DLL Initializing\n");
    // Set before Qt starts, and rolled back on each failure below.
    s.initialized = true;
    if (!start_qt()) {
        layer_log("Velmo->InitDLL: Unable to create system tray window.\n");
        s.initialized = false;
        return UD_ERROR;
    }
    s.app = std::make_unique<VelmoApp>(s);
    const std::int32_t result = s.app->start();
    if (result != UD_OK) {
        // A failed start leaves nothing behind for the next candidate layer.
        s.app->stop();
        s.app.reset();
        s.initialized = false;
    }
    return result;
}

// Does nothing when not initialized. initialized is cleared before the app stops, so calls that
// arrive while it stops take the not-running paths.
std::int32_t term_dll() {
    LayerState& s = layer();
    if (!s.initialized) return UD_OK;
    s.initialized = false;
    layer_log("Velmo->TermDLL: UI DLL About to uninitialize.\n");
    if (s.app) {
        s.app->stop();
        s.app.reset();
    }
    layer_log("Velmo->TermDLL: TermDLL Complete\n");
    return UD_OK;
}

std::int32_t ready_to_exit() {
    LayerState& s = layer();
    // With no running app there is nothing to ask, so the answer is 1.
    if (!s.initialized || !s.app) return 1;
    return s.app->ready_to_exit() ? 1 : 0;
}

void show_server_box(const VelmoBox& box) {
    // KNT_BOX_ERROR gives the error icon and any other icon the warning icon. A running app shows
    // the box with an empty answer callback, and otherwise the platform box is shown directly.
    const plat::MsgBox shown{
        box.caption, box.text, plat::MsgBoxButtons::ok,
        box.icon == KNT_BOX_ERROR ? plat::MsgBoxIcon::error : plat::MsgBoxIcon::warning};
    LayerState& s = layer();
    if (s.initialized && s.app)
        s.app->show_box(shown, [](plat::MsgBoxAnswer) {});
    else
        plat::show_message_box(shown);
}

void set_device_connected(bool connected) {
    LayerState& s = layer();
    if (s.initialized && s.app) s.app->set_device_connected(connected);
}

// The application is recorded even before start-up. Its name is upper-cased, and a null handle
// gives "unknown". Before the panels exist only exeName is kept; afterwards the app switches only
// when the name differs from the store's.
std::int32_t set_app(const UdAppHandle* app) {
    LayerState& s = layer();
    s.current = app;
    const std::string name = upper_exe_name(app ? app->request.exeName : nullptr);
    if (!s.initialized || !s.app || !s.app->panels_exist()) {
        s.exeName = name;
        return UD_OK;
    }
    if (name == s.app->store.exeName) return UD_OK;
    s.app->change_application(name);
    return UD_OK;
}

// current is cleared only when the closing application is the recorded one, but a running app
// switches to "unknown" for any closed application.
std::int32_t close_app(const UdAppHandle* app) {
    LayerState& s = layer();
    if (app == s.current) s.current = nullptr;
    if (!s.initialized || !s.app) {
        s.exeName = "unknown";
        return UD_OK;
    }
    s.app->change_application("unknown");
    return UD_OK;
}

// Mode 0 hides the panels, -1 shows them, and any other mode gives UD_UNSUPPORTED. Before start-up
// every mode returns UD_OK.
std::int32_t set_mode(std::int32_t mode) {
    LayerState& s = layer();
    if (!s.initialized || !s.app) return UD_OK;
    if (mode == 0) {
        s.app->hide_panels();
        layer_log("Velmo->VelmoSetMode: MX_UI_NO_CONTROLS\n");
        return UD_OK;
    }
    if (mode == -1) {
        s.app->show_panels();
        layer_log("Velmo->VelmoSetMode: MX_UI_ALL_CONTROLS\n");
        return UD_OK;
    }
    return UD_UNSUPPORTED;
}

std::int32_t is_foreground() {
    LayerState& s = layer();
    // A panel in front keeps the device with the application that has it. While none has it
    // (the panel took the focus before any application connected, which without a window
    // manager no application can take back), the panel holds nothing back: the server's other
    // rules choose, and an application holding a non-exclusive grab gets the device.
    return s.initialized && s.app && s.current && s.app->is_foreground() ? 1 : 0;
}

// With no event, or no running app, the event is not looked at and UD_OK is returned; otherwise
// the app's filter gives the result.
std::int32_t filter_event(KntEvent* event) {
    LayerState& s = layer();
    if (!event || !s.initialized || !s.app) return UD_OK;
    return s.app->filter(*event);
}

}  // namespace velmo
