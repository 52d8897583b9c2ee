// keyxport.so: plays the scripts of keystroke events into the focused window through Stroke.so.
// It opens no connections: the server attaches it to every application of its group.
#include <cstring>
#include <exception>
#include <string>

#include "event_script.h"
#include "knt/layers.h"
#include "knt/service_check.h"
#include "plat/library.h"
#include "stroke/script.h"

namespace {

constexpr char kName[] = "Window Keypress 1.0";
constexpr std::int32_t kGroup = 2;
constexpr std::int32_t kMalformedScript = -7;
constexpr std::int32_t kNoStrokeLibrary = 16;
constexpr char kStrokeFile[] = "Stroke.so";

struct State {
    UdCtlTable services{};
    UdDriverVersion version{};
    plat::Library stroke;  // unloaded when the layer is
    stroke::StrokesFn strokes = nullptr;
};

State& state() {
    static State instance;
    return instance;
}

void log(const char* text) {
    if (state().services.UdCtlLog) state().services.UdCtlLog(text);
}

// Only from the server's own folder: a plain name would let the library search path decide
// which code runs inside the driver.
std::string stroke_path() {
    const std::string dir = plat::executable_dir();
    return dir.empty() ? std::string() : dir + "/" + kStrokeFile;
}

std::int32_t play(const KntEvent& event) {
    const TlKeyboardEventHeader* script = keyxport::playable_script(event);
    if (!script) return kMalformedScript;
    // A script refused because another still plays is dropped, as the user pressed too early.
    state().strokes(script);
    return UD_OK;
}

}  // namespace

KNT_EXPORT KntHandle UdTransInit(const UdCtlTable* services, const UdDriverVersion* version,
                                 const char* const*, std::uint32_t*, std::int32_t* failed) {
    try {
        State& s = state();
        *failed = 1;
        if (!services || !services->UdCtlLog ||
            !knt_check_services(
                *services, "keyxport: ", "keyxport: Keyboard transport layer initialization\n"))
            return 0;
        s.services = *services;
        if (version) s.version = *version;
        s.stroke = plat::Library::load(stroke_path());
        if (!s.stroke) {
            log("keyxport: Unable to load Stroke.so\n");
            *failed = kNoStrokeLibrary;
            return 0;
        }
        s.strokes = s.stroke.function<stroke::StrokesFn>("Strokes");
        if (!s.strokes) {
            log("keyxport: Unable to find the Stroke function in Stroke.so.\n");
            s.stroke.unload();
            *failed = kNoStrokeLibrary;
            return 0;
        }
        log("keyxport: Stroke.so successfully loaded.\n");
        *failed = 0;
    } catch (...) {
        *failed = 1;
    }
    return 0;
}

KNT_EXPORT void UdTransTerm() {
    try {
        State& s = state();
        s.strokes = nullptr;
        s.stroke.unload();
        log("keyxport: Kinetra Keyboard transport layer terminated\n");
    } catch (...) {
    }
}

KNT_EXPORT std::int32_t UdTransServiceRequest() {
    return UD_OK;
}

KNT_EXPORT std::int32_t UdTransSendEvent(UdAppHandle*, KntEvent* event) {
    try {
        if (!state().strokes) return UD_OK;
        if (!event) return kMalformedScript;
        return play(*event);
    } catch (...) {
        return UD_INTERNAL_ERROR;
    }
}

KNT_EXPORT std::int32_t UdTransIsValidHdl(UdAppHandle*) {
    log("keyxport: UdTransIsValidHdl request\n");
    return 1;
}

KNT_EXPORT void UdTransCloseHdl(UdAppHandle*) {
    log("keyxport: UdTransClose request made\n");
}

KNT_EXPORT UdTransInfo* UdTransGetInfo(UdTransInfo* info) {
    if (!info) return info;
    info->protocol = KNT_PROTOCOL_KEYBOARD;
    info->group = kGroup;
    info->eventMask = KNT_MASK_KEYSTROKE;
    if (info->name) std::strncpy(info->name, kName, KNT_TRANSPORT_NAME_SIZE - 1);
    return info;
}
