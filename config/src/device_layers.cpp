/*
 * Loads each shared library in the UdDev folder as a device layer, binding its five entry points
 * and reading its description. Detection asks the layers in load order to open a port and reports
 * the first that succeeds, by index and device type.
 */
#include "device_layers.h"

#include <cstring>

#include "plat/directory.h"
#include "plat/exports.h"

namespace config {
namespace {

constexpr std::tuple kDeviceExports{
    plat::Export{"UdDevGetInfo", &DeviceLayer::getInfo},
    plat::Export{"UdDevOpen", &DeviceLayer::open},
    plat::Export{"UdDevInit", &DeviceLayer::init},
    plat::Export{"UdDevClose", &DeviceLayer::close},
    plat::Export{"UdDevGetCurrentDeviceInfo", &DeviceLayer::getCurrentDeviceInfo},
};

constexpr UdDriverVersion make_version() {
    UdDriverVersion version = knt_driver_version();
    version.major = 2;
    version.minor = 0;
    version.build = 21;
    return version;
}

constexpr UdDriverVersion kVersion = make_version();
constexpr UdCtlTable kNoServices{};
constexpr const char* kEmptyCommandLine = "";

}  // namespace

const UdDriverVersion& detection_version() {
    return kVersion;
}

void DeviceLayers::load(const std::string& program_dir, std::vector<std::string>& failed) {
    const std::string dir = program_dir + "/UdDev";
    for (const std::string& name : plat::list_directory(dir, "*.so")) {
        DeviceLayer layer;
        layer.library = plat::Library::load(dir + "/" + name);
        // A true answer from bind_exports counts as failure, as does a library that did not load;
        // such a file is skipped.
        if (!layer.library || plat::bind_exports(layer.library, layer, kDeviceExports)) {
            failed.push_back(name);
            continue;
        }
        layer.getInfo(&layer.info);
        // Forces the last byte of familyName to zero, so it reads as a C string whatever getInfo
        // wrote.
        layer.info.familyName[sizeof layer.info.familyName - 1] = '\0';
        layers_.push_back(std::move(layer));
    }
}

std::optional<Detected> DeviceLayers::detect(const std::string& port_name) {
    for (std::size_t i = 0; i < layers_.size(); ++i) {
        DeviceLayer& layer = layers_[i];
        // Cleared for each layer so nothing an earlier layer wrote remains; the copy below stops
        // one byte short, leaving a terminating zero and cutting longer names.
        layer.device = UdDeviceInfo{};
        std::strncpy(layer.device.portName, port_name.c_str(), sizeof layer.device.portName - 1);
        layer.init(&kNoServices, &kVersion, &kEmptyCommandLine);
        if (layer.open(&layer.device) != UD_OK) continue;
        layer.close();
        return Detected{i, layer.device.deviceType};
    }
    return std::nullopt;
}

}  // namespace config
