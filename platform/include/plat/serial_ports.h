// The serial ports as Linux names them: the two port maps that give "COMn" a device, the
// machine's serial devices, and why a device cannot be opened.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// The number n of "COMn" or "COMn:" (1 to 255, "COM" in any case); 0 for any other name.
unsigned com_port_number(std::string_view port_name);

// The user's port map, read first: $KINETRA_USER_PORTS, else $XDG_CONFIG_HOME/kinetra/ports
// (XDG_CONFIG_HOME defaulting to ~/.config). Empty when no home folder is known.
std::string user_port_map_dir();
// The machine's port map, kept by an administrator: $KINETRA_PORTS, else /etc/kinetra/ports.
std::string machine_port_map_dir();

// The device a port name stands for, as the user chose it: the target of the map's link comN
// (an absolute path, the link itself when it is no link), else /dev/ttyS<n-1>. Empty for a
// name that is no COM port.
std::string serial_port_device(std::string_view port_name);

// "COM1 (/dev/ttyUSB0)": how windows and log lines name a port; the name alone when it is no
// COM port.
std::string serial_port_label(std::string_view port_name);

// Links comN in the user's port map to `device`, replacing what it named, creating the map's
// folder (mode 0700) when needed. False with last_error() set when it could not.
bool set_user_port(unsigned number, const std::string& device);

enum class SerialDeviceKind { by_id, usb, acm, builtin };

struct SerialDevice {
    std::string path;  // "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2-if00-port0"
    SerialDeviceKind kind;
    std::string label;  // from the by-id name ("FTDI FT232R USB UART A1B2"), else the node's name
};

// The machine's serial devices below $KINETRA_DEV_DIR (else /dev): /dev/serial/by-id/* first,
// then ttyUSB*, ttyACM* and ttyS* that exist, each group in name order. A node a by-id link
// already names is not listed again. Under /dev itself, a ttyS* the kernel knows no hardware
// for is left out.
std::vector<SerialDevice> list_serial_devices();

// The readable part of a /dev/serial/by-id name: "usb-FTDI_FT232R_A1B2-if00-port0" gives
// "FTDI FT232R A1B2".
std::string by_id_label(std::string_view file_name);

enum class SerialAccess { ok, missing, no_permission };

struct SerialAccessCheck {
    SerialAccess access = SerialAccess::ok;
    std::string group;  // with no_permission: the group that owns the device ("dialout")
};

// Whether this process may read and write `path`; says nothing about whether it is free.
SerialAccessCheck check_serial_access(const std::string& path);

// The advice for a device this user may not open: join its group and log in again.
std::string join_group_command(const std::string& group);

}  // namespace plat
