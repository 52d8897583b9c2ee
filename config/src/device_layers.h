// The device layers in "UdDev" beside the program, loaded to find out which of them serves the
// device on a port.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "knt/layers.h"
#include "plat/library.h"

namespace config {

struct DeviceLayer {
    plat::Library library;
    UdDevLayerInfo info{};
    UdDevGetInfoFn getInfo = nullptr;
    UdDevOpenFn open = nullptr;
    UdDevInitFn init = nullptr;
    UdDevCloseFn close = nullptr;
    UdDevGetCurrentDeviceInfoFn getCurrentDeviceInfo = nullptr;
    UdDeviceInfo device{};
};

struct Detected {
    std::size_t layer;  // index into the loaded layers
    std::int32_t deviceType;
};

class DeviceLayers {
  public:
    // Loads every library of `program_dir`/UdDev in name order. The file names of libraries
    // that did not load or lack one of the five exports go to `failed`.
    void load(const std::string& program_dir, std::vector<std::string>& failed);
    bool empty() const { return layers_.empty(); }
    const DeviceLayer& layer(std::size_t index) const { return layers_.at(index); }

    // Asks each layer in turn to open the device on `port_name` ("COM2"); the first that opens
    // it is closed again and answers. Blocks for as long as the layers' identification takes;
    // one caller at a time.
    std::optional<Detected> detect(const std::string& port_name);

    void unload() { layers_.clear(); }

  private:
    std::vector<DeviceLayer> layers_;
};

// What the configuration program hands to a layer's UdDevInit: a driver version of its own,
// no server services and an empty command line.
const UdDriverVersion& detection_version();

}  // namespace config
