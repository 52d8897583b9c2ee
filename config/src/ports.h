// The ports the user chooses from: first those a port map names (COM1 to COM12), then the
// machine's serial devices that no map names yet.
#pragma once

#include <string>
#include <vector>

#include "plat/serial_ports.h"

namespace config {

inline constexpr unsigned kMappedPortCount = 12;

struct PortEntry {
    std::string device;  // what the map links the port to, or the machine's device
    unsigned com = 0;    // the map's number, 0 for a device no map names
    plat::SerialDeviceKind kind = plat::SerialDeviceKind::builtin;  // for a device no map names
    std::string label;  // for a device no map names: its readable name, or its node's name

    // What a device layer is asked to open: "COM2", or the device itself.
    std::string port_name() const;
};

// A mapped port whose device is gone is left out. Nothing is opened: a port that is busy or
// closed to this user is listed all the same, so that choosing it tells why it cannot be used.
std::vector<PortEntry> list_ports();

class Resources;

// How windows name a port: "COM2 (/dev/ttyUSB0)", "FTDI FT232R (/dev/serial/by-id/...)",
// "USB serial adapter (/dev/ttyUSB0)".
std::string port_text(const Resources& resources, const PortEntry& entry);

// The text that tells a user who may not open the port why, and what helps; empty when the
// user may open it (or it is missing, which detection then tells).
std::string permission_problem(const Resources& resources, const PortEntry& entry);

}  // namespace config
