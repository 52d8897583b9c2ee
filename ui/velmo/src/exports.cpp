// The layer's exports. Each catches what it calls: nothing thrown ever reaches the server.
#include <cstdio>
#include <exception>

#include "knt/layers.h"
#include "layer.h"
#include "layer_state.h"
#include "qt_loop.h"

namespace {

constexpr char kLayerName[] = "Kinetra  UI v1.0";

template <typename Call>
std::int32_t guarded(const char* what, std::int32_t failure, Call call) {
    try {
        return call();
    } catch (const std::exception& e) {
        velmo::layer_log(std::string("Velmo->") + what + ": " + e.what() + "\n");
    } catch (...) {
        velmo::layer_log(std::string("Velmo->") + what + ": unexpected failure\n");
    }
    return failure;
}

}  // namespace

KNT_EXPORT void VelmoGetInfo(char* name) {
    if (name) std::snprintf(name, KNT_LAYER_NAME_SIZE, "%s", kLayerName);
}

KNT_EXPORT std::int32_t VelmoInit(const UdCtlTable* services, const UdDriverVersion*,
                                  const char* const* commandLine, std::int32_t*) {
    return guarded("VelmoInit", UD_ERROR, [&] { return velmo::velmo_init(services, commandLine); });
}

KNT_EXPORT std::int32_t VelmoFilter(KntEvent* event) {
    return guarded("VelmoFilter", UD_OK, [&] { return velmo::filter_event(event); });
}

KNT_EXPORT std::int32_t VelmoSetMode(std::int32_t mode) {
    return guarded("VelmoSetMode", UD_OK, [&] { return velmo::set_mode(mode); });
}

KNT_EXPORT std::int32_t VelmoSetAppHdl(UdAppHandle* app) {
    return guarded("VelmoSetAppHdl", UD_OK, [&] { return velmo::set_app(app); });
}

KNT_EXPORT std::int32_t VelmoCloseAppHdl(UdAppHandle* app) {
    return guarded("VelmoCloseAppHdl", UD_OK, [&] { return velmo::close_app(app); });
}

KNT_EXPORT std::int32_t VelmoIsForeground() {
    return guarded("VelmoIsForeground", 0, [] { return velmo::is_foreground(); });
}

// Qt reads its own window-system input from the shared wait, so the server's platform
// messages are never the panels'.
KNT_EXPORT std::int32_t VelmoServiceRequest(const plat::Message*) {
    return UD_OK;
}

KNT_EXPORT std::int32_t VelmoWaitSources(VelmoWaitSource* sources, std::int32_t capacity,
                                         std::int32_t* timeoutMs) {
    if (!timeoutMs || capacity < 0 || (capacity > 0 && !sources)) return 0;
    return guarded("VelmoWaitSources", 0,
                   [&] { return velmo::qt_wait_sources(sources, capacity, timeoutMs); });
}

KNT_EXPORT void VelmoDispatchSources(const VelmoWaitSource* sources, std::int32_t count,
                                     std::int32_t run) {
    if (count < 0 || (count > 0 && !sources)) count = 0;
    guarded("VelmoDispatchSources", 0, [&] {
        velmo::qt_dispatch_sources(sources, count, run != 0);
        return 0;
    });
}

// A failure answers "ready": a layer that cannot ask must not hold the shutdown up.
KNT_EXPORT std::int32_t VelmoReadyToExit() {
    return guarded("VelmoReadyToExit", 1, [] { return velmo::ready_to_exit(); });
}

KNT_EXPORT void VelmoShowBox(const VelmoBox* box) {
    if (!box || !box->caption || !box->text) return;
    guarded("VelmoShowBox", 0, [&] {
        velmo::show_server_box(*box);
        return 0;
    });
}

KNT_EXPORT void VelmoDeviceState(std::int32_t connected) {
    guarded("VelmoDeviceState", 0, [&] {
        velmo::set_device_connected(connected != 0);
        return 0;
    });
}

KNT_EXPORT std::int32_t VelmoOutOfBand(void*) {
    return UD_OK;
}

KNT_EXPORT std::int32_t VelmoTerm() {
    return guarded("VelmoTerm", UD_ERROR, [] { return velmo::term_dll(); });
}
