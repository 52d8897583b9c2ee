/*
 * Builds the list a user picks a port from: mapped COM1 to COM12 whose device exists, then the
 * platform's serial devices that are not the same file as a mapped one. Files are compared by
 * canonical path through same_file_key, so a by-id link and the node it points to count once.
 * port_text and permission_problem turn an entry into window texts; the access check uses the path
 * of port_name.
 */
#include "ports.h"

#include <filesystem>
#include <set>

#include "knt/text_format.h"
#include "plat/serial.h"
#include "resources.h"

namespace config {
namespace {

// canonical resolves links. When it fails, for instance on a missing file, the path itself is the
// key and matches only the identical string.
std::string same_file_key(const std::string& path) {
    std::error_code error;
    std::filesystem::path resolved = std::filesystem::canonical(path, error);
    return error ? path : resolved.string();
}

}  // namespace

std::string PortEntry::port_name() const {
    if (com != 0) return "COM" + std::to_string(com);
    // A device record holds 127 characters of a port name; a long by-id name is its node.
    return device.size() < 128 ? device : same_file_key(device);
}

std::vector<PortEntry> list_ports() {
    std::vector<PortEntry> ports;
    std::set<std::string> mapped;
    for (unsigned number = 1; number <= kMappedPortCount; ++number) {
        const std::string name = "COM" + std::to_string(number);
        if (plat::serial_port_map_entry(name).empty()) continue;
        PortEntry entry;
        entry.device = plat::serial_port_device(name);
        std::error_code error;
        // A failed check counts as absent too, since exists with an error code then returns false.
        if (!std::filesystem::exists(entry.device, error)) continue;  // an unplugged adapter
        entry.com = number;
        mapped.insert(same_file_key(entry.device));
        ports.push_back(std::move(entry));
    }
    for (plat::SerialDevice& device : plat::list_serial_devices()) {
        // This device is already listed under its COM number.
        if (mapped.count(same_file_key(device.path)) != 0) continue;
        ports.push_back({std::move(device.path), 0, device.kind, std::move(device.label)});
    }
    return ports;
}

std::string port_text(const Resources& resources, const PortEntry& entry) {
    if (entry.com != 0) return "COM" + std::to_string(entry.com) + " (" + entry.device + ")";
    std::string name = entry.label;
    // A by-id device keeps its readable label; the other kinds get a generic text from the
    // resources.
    switch (entry.kind) {
        case plat::SerialDeviceKind::by_id:
            break;
        case plat::SerialDeviceKind::usb:
            name = resources.text(Text::usb_adapter);
            break;
        case plat::SerialDeviceKind::acm:
            name = resources.text(Text::usb_modem);
            break;
        case plat::SerialDeviceKind::builtin:
            name = resources.text(Text::builtin_port);
            break;
    }
    return name + " (" + entry.device + ")";
}

std::string permission_problem(const Resources& resources, const PortEntry& entry) {
    const plat::SerialAccessCheck check =
        plat::check_serial_access(plat::serial_port_path(entry.port_name()));
    // Every other access result, a missing port included, gives an empty text.
    if (check.access != plat::SerialAccess::no_permission) return {};
    return knt::format_text(
        resources.text(Text::no_permission),
        {port_text(resources, entry), check.group, plat::join_group_command(check.group)});
}

}  // namespace config
