// The device layer of the 1210 and 1310 family.
#include <cstring>

#include "classic_protocol.h"
#include "knt/layers.h"
#include "kntdev/layer.h"
#include "kntdev/text.h"

namespace {

// The text of the newer device's identification reply; such a device belongs to the other layer.
constexpr std::string_view kNewerDeviceText = "1 Gyrovista 1400 VXT";

struct Classic {
    Classic() { layer.set_setup_commands(classic::setup_commands()); }

    kntdev::DeviceLayer layer;
    classic::Protocol protocol{layer.record()};
};

Classic& classic_layer() {
    static Classic instance;  // destroyed when the library is unloaded, closing the port
    return instance;
}

}  // namespace

KNT_EXPORT UdDevLayerInfo* UdDevGetInfo(UdDevLayerInfo* info) {
    if (!info) return info;
    info->supportedTypes = (1u << KNT_DEVICE_CLASSIC_A) | (1u << KNT_DEVICE_CLASSIC_B);
    std::strncpy(info->familyName, "Gyrovista 1210/1310", sizeof info->familyName);
    return info;
}

KNT_EXPORT std::int32_t UdDevInit(const UdCtlTable* services, const UdDriverVersion*,
                                  const char* const*) {
    return kntdev::guarded([&] {
        classic_layer().layer.init(services);
        return UD_OK;
    });
}

KNT_EXPORT std::int32_t UdDevOpen(UdDeviceInfo* info) {
    return kntdev::guarded([&]() -> std::int32_t {
        Classic& classic = classic_layer();
        if (classic.layer.check_open() == UD_OK) return UD_OK;
        if (!info) return UD_NOT_OPEN;
        const auto opening = classic.layer.begin_open();
        classic.layer.logf("UdDev: Opening Gyrovista 1210 or 1310 device on serial port %s\n",
                           kntdev::DeviceLayer::port_label(*info).c_str());
        if (!classic.layer.open_port(*info)) return UD_NOT_OPEN;
        constexpr std::chrono::milliseconds kAttempt{1000};
        std::string firmware = classic.layer.query(
            "hv\r", 5, kAttempt, {classic::kFirmwareText, classic::kFirmwareWindow});
        if (firmware.empty()) {
            if (!classic.layer.cancelled())
                classic.layer.log(
                    "UdDev: Failed to get firmware version for 1210 or 1310 - no device "
                    "detected\n");
            classic.layer.abandon_port(*info);
            return UD_NOT_OPEN;
        }
        // The firmware query again behind the newer device's query: a device answers in order,
        // so its firmware line coming back says that it had nothing to say to the first, and
        // a genuine older device costs one round trip instead of the whole wait. Only when
        // the firmware came at the first asking: a late answer to a repeated asking would
        // end the wait too early.
        const bool in_order = classic.layer.answered_first_time();
        if (!classic.layer
                 .query("\"\rhv\r", 2, kAttempt,
                        {kNewerDeviceText, kNewerDeviceText.size(),
                         in_order ? classic::kFirmwareText : std::string_view{}})
                 .empty()) {
            classic.layer.abandon_port(*info);
            info->firmware[0] = '\0';
            return UD_NOT_OPEN;
        }
        kntdev::copy_text(info->firmware, firmware);
        classic::classify(*info, firmware);
        info->numDof = 6;
        info->canBeep = 1;
        info->orientation = 0;
        classic.protocol.reset_motion();
        classic.layer.device_opened(*info, kntdev::DeviceLayer::kOpenPauseMs);
        classic.layer.logf("UdDev: %s opened\n", info->deviceName);
        return UD_OK;
    });
}

KNT_EXPORT std::int32_t UdDevParse(KntEvent* event) {
    return kntdev::guarded([&]() -> std::int32_t {
        Classic& classic = classic_layer();
        return classic.layer.parse(event, classic.protocol);
    });
}

KNT_EXPORT std::int32_t UdDevClose() {
    return kntdev::guarded([] { return classic_layer().layer.close(); });
}

KNT_EXPORT std::int32_t UdDevTerm() {
    return kntdev::guarded([] { return classic_layer().layer.close(); });
}

KNT_EXPORT std::int32_t UdDevBeep(const char* pattern) {
    return kntdev::guarded(
        [&] { return classic_layer().layer.beep(pattern, classic::beep_command); });
}

KNT_EXPORT std::int32_t UdDevReset() {
    return kntdev::guarded([] { return classic_layer().layer.reset("@RESET\r"); });
}

KNT_EXPORT std::int32_t UdDevRezero() {
    return kntdev::guarded([] { return classic_layer().layer.rezero(); });
}

KNT_EXPORT std::int32_t UdDevOutOfBand(const void* data) {
    // The record is at most an event's size; its text ends there at the latest.
    return kntdev::guarded(
        [&] { return classic_layer().layer.out_of_band(data, KNT_EVENT_SIZE - 6); });
}

KNT_EXPORT std::int32_t UdDevGetCurrentDeviceInfo(UdDeviceInfo* info) {
    return kntdev::guarded([&] { return classic_layer().layer.current_info(info); });
}
