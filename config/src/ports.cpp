#include "ports.h"

#include "plat/serial.h"

namespace config {

PortTable probe_ports() {
    PortTable ports;
    for (int i = 0; i < kPortCount; ++i) {
        std::string name = "COM" + std::to_string(i + 1);
        if (plat::serial_port_map_entry(name).empty()) continue;
        plat::Handle port = plat::serial_open(name);
        if (port == plat::kNoHandle) continue;
        plat::serial_close(port);
        ports[static_cast<std::size_t>(i)] = name;
    }
    return ports;
}

bool any_port(const PortTable& ports) {
    for (const std::string& port : ports)
        if (!port.empty()) return true;
    return false;
}

}  // namespace config
