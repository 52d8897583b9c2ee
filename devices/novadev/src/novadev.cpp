// The device layer of the 1400 VXT.
#include <cstring>

#include "kntdev/layer.h"
#include "kntdev/text.h"
#include "knt/layers.h"
#include "nova_protocol.h"

namespace {

struct Nova {
    kntdev::DeviceLayer layer;
    nova::Protocol protocol{layer.record()};
    nova::Options options;

    void set_up() {
        for (const auto& command : nova::setup_commands(options)) layer.send(command);
    }
};

Nova& nova_layer() {
    static Nova instance;  // destroyed when the library is unloaded, closing the port
    return instance;
}

}  // namespace

KNT_EXPORT UdDevLayerInfo* UdDevGetInfo(UdDevLayerInfo* info) {
    if (!info) return info;
    info->supportedTypes = 1u << KNT_DEVICE_NOVA;
    std::strncpy(info->familyName, "Gyrovista 1400 series", sizeof info->familyName);
    return info;
}

KNT_EXPORT std::int32_t UdDevInit(const UdCtlTable* services, const UdDriverVersion*,
                                  const char* const* commandLine) {
    return kntdev::guarded([&] {
        Nova& nova = nova_layer();
        nova.layer.init(services);
        nova.options = nova::parse_options(commandLine ? *commandLine : nullptr);
        return UD_OK;
    });
}

KNT_EXPORT std::int32_t UdDevOpen(UdDeviceInfo* info) {
    return kntdev::guarded([&]() -> std::int32_t {
        Nova& nova = nova_layer();
        if (nova.layer.check_open() == UD_OK) return UD_OK;
        if (!info) return UD_NOT_OPEN;
        nova.layer.logf("UdDev: Opening Gyrovista 1400 device on serial port %.128s\n",
                        info->portName);
        if (!nova.layer.open_port(*info)) return UD_NOT_OPEN;
        std::string firmware =
            nova.layer.query("\"\r", 8, 10, 100, nova::kIdentityText, nova::kFirmwareWindow);
        if (firmware.empty()) {
            nova.layer.log("UdDev: Failed to get 1400 firmware version - no device detected\n");
            nova.layer.abandon_port(*info);
            return UD_NOT_OPEN;
        }
        nova::fill_identity(*info, firmware);
        nova.protocol.reset_motion();
        nova.layer.device_opened(*info);
        nova.set_up();
        nova.layer.logf("UdDev: %s opened\n", info->deviceName);
        return UD_OK;
    });
}

KNT_EXPORT std::int32_t UdDevParse(KntEvent* event) {
    return kntdev::guarded([&]() -> std::int32_t {
        Nova& nova = nova_layer();
        if (!event) return nova.layer.check_open() == UD_OK ? UD_BAD_VALUE : UD_NOT_OPEN;
        bool power_up = false;
        std::int32_t status = nova.layer.parse(*event, nova.protocol, power_up);
        if (power_up) {
            kntdev::sleep_ms(1000);  // the device needs this before it takes commands again
            nova.set_up();
        }
        return status;
    });
}

KNT_EXPORT std::int32_t UdDevClose() {
    return kntdev::guarded([] { return nova_layer().layer.close(); });
}

KNT_EXPORT std::int32_t UdDevTerm() {
    return kntdev::guarded([] { return nova_layer().layer.close(); });
}

KNT_EXPORT std::int32_t UdDevBeep(const char* pattern) {
    return kntdev::guarded([&]() -> std::int32_t {
        Nova& nova = nova_layer();
        nova.layer.log("UdDev: Beeping the device\n");
        if (std::int32_t status = nova.layer.check_open(); status != UD_OK) return status;
        nova.layer.send(nova::beep_command(pattern));
        return UD_OK;
    });
}

KNT_EXPORT std::int32_t UdDevReset() {
    return kntdev::guarded([]() -> std::int32_t {
        Nova& nova = nova_layer();
        nova.layer.log("UdDev: Reseting the device\n");
        if (std::int32_t status = nova.layer.check_open(); status != UD_OK) return status;
        nova.layer.send("@\r");
        kntdev::sleep_ms(3000);
        nova.set_up();
        return UD_OK;
    });
}

KNT_EXPORT std::int32_t UdDevRezero() {
    return kntdev::guarded([]() -> std::int32_t {
        Nova& nova = nova_layer();
        nova.layer.log("UdDev: Rezeroing the device\n");
        if (std::int32_t status = nova.layer.check_open(); status != UD_OK) return status;
        nova.layer.send("Z\r");
        return UD_OK;
    });
}

KNT_EXPORT std::int32_t UdDevOutOfBand(const void* data) {
    return kntdev::guarded([&]() -> std::int32_t {
        Nova& nova = nova_layer();
        if (std::int32_t status = nova.layer.check_open(); status != UD_OK) return status;
        nova.layer.log("UdDev: Sending out of band message\n");
        nova.layer.send(std::string(kntdev::out_of_band_text(data, 130)) + "\r");
        return UD_OK;
    });
}

KNT_EXPORT std::int32_t UdDevGetCurrentDeviceInfo(UdDeviceInfo* info) {
    return kntdev::guarded([&]() -> std::int32_t {
        Nova& nova = nova_layer();
        if (std::int32_t status = nova.layer.check_open(); status != UD_OK) return status;
        if (!info) return UD_BAD_VALUE;
        *info = nova.layer.record();
        return UD_OK;
    });
}
