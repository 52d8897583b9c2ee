// The device layer of the 1400 VXT.
#include <cstring>

#include "knt/layers.h"
#include "kntdev/layer.h"
#include "nova_protocol.h"

namespace {

// The default options' set-up is installed at construction, so an open works even without
// UdDevInit. protocol is declared after layer because it binds to layer.record() while being
// constructed.
struct Nova {
    Nova() { layer.set_setup_commands(nova::setup_commands(nova::Options{})); }

    kntdev::DeviceLayer layer;
    nova::Protocol protocol{layer.record()};
};

// Constructed on first call, so every exported entry point shares the one layer and protocol.
Nova& nova_layer() {
    static Nova instance;  // destroyed when the library is unloaded, closing the port
    return instance;
}

}  // namespace

KNT_EXPORT UdDevLayerInfo* UdDevGetInfo(UdDevLayerInfo* info) {
    if (!info) return info;
    // A mask with the single bit at position KNT_DEVICE_NOVA.
    info->supportedTypes = 1u << KNT_DEVICE_NOVA;
    std::strncpy(info->familyName, "Gyrovista 1400 series", sizeof info->familyName);
    return info;
}

KNT_EXPORT std::int32_t UdDevInit(const UdCtlTable* services, const UdDriverVersion*,
                                  const char* const* commandLine) {
    return kntdev::guarded([&] {
        Nova& nova = nova_layer();
        nova.layer.init(services);
        // A null commandLine, or a null string inside it, yields the default options. The
        // resulting list replaces the set-up installed at construction.
        nova.layer.set_setup_commands(
            nova::setup_commands(nova::parse_options(commandLine ? *commandLine : nullptr)));
        return UD_OK;
    });
}

KNT_EXPORT std::int32_t UdDevOpen(UdDeviceInfo* info) {
    return kntdev::guarded([&]() -> std::int32_t {
        Nova& nova = nova_layer();
        // An already open device returns UD_OK without writing to info; the end-to-end test checks
        // this with a fresh record.
        if (nova.layer.check_open() == UD_OK) return UD_OK;
        if (!info) return UD_NOT_OPEN;
        const auto opening = nova.layer.begin_open();
        nova.layer.logf("UdDev: Opening Gyrovista 1400 device on serial port %s\n",
                        kntdev::DeviceLayer::port_label(*info).c_str());
        if (!nova.layer.open_port(*info)) return UD_NOT_OPEN;
        // Sends the identification query. An empty result means no answer containing the identity
        // text arrived. The end-to-end tests see eight queries to a silent device and a second
        // query after a partial answer.
        std::string firmware = nova.layer.query("\"\r", 8, std::chrono::milliseconds(1000),
                                                {nova::kIdentityText, nova::kFirmwareWindow});
        if (firmware.empty()) {
            // A cancelled open is not logged as a missing device, but the port is still given back
            // in both cases.
            if (!nova.layer.cancelled())
                nova.layer.log("UdDev: Failed to get 1400 firmware version - no device detected\n");
            nova.layer.abandon_port(*info);
            return UD_NOT_OPEN;
        }
        nova::fill_identity(*info, firmware);
        // Clears motion decoding state from any earlier session before events flow again.
        nova.protocol.reset_motion();
        nova.layer.device_opened(*info);
        nova.layer.logf("UdDev: %s opened\n", info->deviceName);
        return UD_OK;
    });
}

KNT_EXPORT std::int32_t UdDevParse(KntEvent* event) {
    return kntdev::guarded([&]() -> std::int32_t {
        Nova& nova = nova_layer();
        return nova.layer.parse(event, nova.protocol);
    });
}

KNT_EXPORT std::int32_t UdDevClose() {
    return kntdev::guarded([] { return nova_layer().layer.close(); });
}

KNT_EXPORT std::int32_t UdDevTerm() {
    // Termination does only what UdDevClose does.
    return kntdev::guarded([] { return nova_layer().layer.close(); });
}

KNT_EXPORT std::int32_t UdDevBeep(const char* pattern) {
    return kntdev::guarded([&] { return nova_layer().layer.beep(pattern, nova::beep_command); });
}

KNT_EXPORT std::int32_t UdDevReset() {
    return kntdev::guarded([] { return nova_layer().layer.reset("@\r"); });
}

KNT_EXPORT std::int32_t UdDevRezero() {
    return kntdev::guarded([] { return nova_layer().layer.rezero(); });
}

KNT_EXPORT std::int32_t UdDevOutOfBand(const void* data) {
    return kntdev::guarded([&] { return nova_layer().layer.out_of_band(data, 130); });
}

KNT_EXPORT std::int32_t UdDevGetCurrentDeviceInfo(UdDeviceInfo* info) {
    return kntdev::guarded([&] { return nova_layer().layer.current_info(info); });
}
