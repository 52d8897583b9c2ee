// A user-interface layer that passes every event through unchanged and records the calls it
// receives. "fail=init" makes its init fail; while a file "<layer file>.foreground" exists it
// says that its control panel is in front, and while "<layer file>.asking" exists its exit
// questions are open (VelmoReadyToExit answers 0). Built without VelmoOutOfBand when
// TEST_OMIT_OOB is defined.
//
// "edges=1" fills the last, pressed and released buttons of button events from the device's
// current buttons, as the real layer does. "keysN=<key text>" (with edges) maps the button of
// bit N (device button N, for 1 to 10) to a key sequence, written as in profiles: a press of the
// button sends a keystroke event through the server instead of the button event, and records "keys
// N <status>".
#include <sys/stat.h>

#include <bit>
#include <cstdio>
#include <string>

#include "knt/layers.h"
#include "test_layer.h"
#include "velmo/keys.h"

namespace {
const UdCtlTable* g_services = nullptr;
std::uint32_t g_buttons = 0;

void fill_edges(KntEvent& event) {
    event.buttonLast = g_buttons;
    event.buttonPressed = event.buttonCurrent & ~g_buttons;
    event.buttonReleased = g_buttons & ~event.buttonCurrent;
    g_buttons = event.buttonCurrent;
}

std::string describe(const UdAppHandle* app) {
    return app && app->name ? app->name : "(null)";
}

std::string key_text(std::uint32_t bit) {
    return test_layer::setting("keys" + std::to_string(bit));
}

// Sends the key sequences of the mapped buttons just pressed; whether every button that changed
// is mapped (the event then goes no further).
bool play_mapped_buttons(const KntEvent& event) {
    bool all_mapped = true;
    for (std::uint32_t changed = event.buttonPressed | event.buttonReleased; changed != 0;
         changed &= changed - 1) {
        const auto bit = static_cast<std::uint32_t>(std::countr_zero(changed));
        const std::string text = key_text(bit);
        if (text.empty()) {
            all_mapped = false;
            continue;
        }
        if ((event.buttonPressed & (1u << bit)) == 0) continue;
        KntEvent keys{};
        velmo::TlBuildKeystrokeEvent(velmo::TlParseKeyText(text), keys);
        const std::int32_t status = g_services->UdCtlSendEvent(&keys);
        test_layer::record("keys " + std::to_string(bit) + " " + std::to_string(status));
    }
    return all_mapped;
}
}  // namespace

KNT_EXPORT void VelmoGetInfo(char* name) {
    std::snprintf(name, KNT_LAYER_NAME_SIZE, "%s", test_layer::setting("name", "Test UI").c_str());
}

KNT_EXPORT std::int32_t VelmoInit(const UdCtlTable* services, const UdDriverVersion*,
                                  const char* const*, std::int32_t* reserved) {
    g_services = services;
    test_layer::record("VelmoInit " + std::to_string(*reserved));
    return test_layer::setting("fail") == "init" ? UD_ERROR : UD_OK;
}

KNT_EXPORT std::int32_t VelmoFilter(KntEvent* event) {
    if (event->type != MX_BUTTON_EVENT || test_layer::number("edges", 0) != 1) return UD_OK;
    fill_edges(*event);
    return play_mapped_buttons(*event) ? UD_SKIP_EVENT : UD_OK;
}
KNT_EXPORT std::int32_t VelmoServiceRequest(const plat::Message*) {
    return UD_OK;
}

KNT_EXPORT std::int32_t VelmoIsForeground() {
    struct stat info {};
    return ::stat((test_layer::own_path() + ".foreground").c_str(), &info) == 0 ? 1 : 0;
}

KNT_EXPORT std::int32_t VelmoReadyToExit() {
    struct stat info {};
    return ::stat((test_layer::own_path() + ".asking").c_str(), &info) == 0 ? 0 : 1;
}

KNT_EXPORT std::int32_t VelmoSetMode(std::int32_t mode) {
    test_layer::record("VelmoSetMode " + std::to_string(mode));
    return UD_OK;
}

KNT_EXPORT std::int32_t VelmoSetAppHdl(UdAppHandle* app) {
    test_layer::record("VelmoSetAppHdl " + describe(app));
    return UD_OK;
}

KNT_EXPORT std::int32_t VelmoCloseAppHdl(UdAppHandle* app) {
    test_layer::record("VelmoCloseAppHdl " + describe(app));
    return UD_OK;
}

KNT_EXPORT std::int32_t VelmoTerm() {
    test_layer::record("VelmoTerm");
    return UD_OK;
}

#ifndef TEST_OMIT_OOB
KNT_EXPORT std::int32_t VelmoOutOfBand(void*) {
    return UD_OK;
}
#endif
