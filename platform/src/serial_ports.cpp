/*
 * Maps COM-style port names to Linux serial device nodes and lists the serial devices a user can
 * choose from. A port name resolves through the entry serial_port_map_entry returns, or to
 * /dev/ttyS(N-1) when there is none; set_user_port writes comN symlinks into the per-user map
 * folder. list_serial_devices scans serial/by-id links first, then ttyUSB, ttyACM and ttyS nodes,
 * skipping nodes already reached through a by-id link. check_serial_access tells whether a device
 * is missing or which group grants access to it.
 */
#include "plat/serial_ports.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "plat/handle.h"
#include "plat/serial.h"
#include "plat/user_config.h"

namespace plat {
namespace {

namespace fs = std::filesystem;

// An unset variable comes back as an empty string, so callers test emptiness for both unset and
// empty.
std::string env_value(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// "ttyS10" after "ttyS2": the names of one group by their number.
bool node_order(const std::string& a, const std::string& b) {
    auto digits = [](const std::string& s) { return s.find_first_of("0123456789"); };
    const std::size_t da = digits(a), db = digits(b);
    if (da != db || da == std::string::npos) return a < b;
    const std::string prefix_a = a.substr(0, da), prefix_b = b.substr(0, db);
    if (prefix_a != prefix_b) return a < b;
    // With the same prefix, a shorter digit tail is the smaller number, so "ttyS9" (tail length 1)
    // precedes "ttyS10" (length 2); equal lengths fall back to string order.
    if (a.size() - da != b.size() - db) return a.size() < b.size();
    return a < b;
}

std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code error;
    // An error opening or advancing the iterator ends the listing quietly, so a missing folder
    // gives an empty list.
    for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end(), node_order);
    return names;
}

std::string real_path(const std::string& path) {
    std::error_code error;
    fs::path resolved = fs::canonical(path, error);
    // When canonicalisation fails, for example on a dangling link, the path is returned
    // unresolved.
    return error ? path : resolved.string();
}

// The kernel creates ttyS nodes whether or not a UART is behind them; its "type" 0 says none is.
bool builtin_port_has_hardware(const std::string& node) {
    std::ifstream type("/sys/class/tty/" + node + "/type");
    int value = -1;
    // A missing or unreadable type file counts as hardware present; only a read value of exactly 0
    // hides the port.
    return !(type >> value) || value != 0;
}

}  // namespace

std::string user_port_map_dir() {
    if (std::string dir = env_value("KINETRA_USER_PORTS"); !dir.empty()) return dir;
    const std::string config = user_config_dir();
    // With no config folder the result is empty, which set_user_port rejects with EINVAL.
    return config.empty() ? config : config + "/ports";
}

std::string machine_port_map_dir() {
    std::string dir = env_value("KINETRA_PORTS");
    return dir.empty() ? "/etc/kinetra/ports" : dir;
}

std::string serial_port_device(std::string_view port_name) {
    const unsigned number = com_port_number(port_name);
    if (number == 0) return {};
    const std::string entry = serial_port_map_entry(port_name);
    // With no map entry, the port maps to the zero-based built-in node: port number 1 gives
    // /dev/ttyS0.
    if (entry.empty()) return "/dev/ttyS" + std::to_string(number - 1);
    std::error_code error;
    if (!fs::is_symlink(entry, error)) return entry;
    fs::path target = fs::read_symlink(entry, error);
    if (error) return entry;
    // Only one link level is read. A relative target is joined to the entry's folder:
    // /x/ports/com3 pointing to ../tty/ttyUSB0 gives /x/tty/ttyUSB0 after normalising.
    if (target.is_relative()) target = fs::path(entry).parent_path() / target;
    return target.lexically_normal().string();
}

std::string serial_port_label(std::string_view port_name) {
    const unsigned number = com_port_number(port_name);
    if (number == 0) return std::string(port_name);
    // Port number 3 with no map entry gives "COM3 (/dev/ttyS2)".
    return "COM" + std::to_string(number) + " (" + serial_port_device(port_name) + ")";
}

bool set_user_port(unsigned number, const std::string& device) {
    const std::string dir = user_port_map_dir();
    if (number < 1 || number > 255 || device.empty() || dir.empty()) {
        set_last_error(EINVAL);
        return false;
    }
    std::error_code error;
    fs::create_directories(dir, error);
    if (error) {
        set_last_error(error.value());
        return false;
    }
    ::chmod(dir.c_str(), 0700);
    // A new link renamed over the old one: the driver never finds the entry missing.
    const std::string entry = dir + "/com" + std::to_string(number);
    // The temporary name carries the pid, so two processes writing one entry use different links;
    // a leftover is unlinked first because symlink fails on an existing path.
    const std::string fresh = entry + ".new." + std::to_string(::getpid());
    ::unlink(fresh.c_str());
    if (::symlink(device.c_str(), fresh.c_str()) != 0 ||
        ::rename(fresh.c_str(), entry.c_str()) != 0) {
        // errno is saved first because the cleanup unlink may overwrite it.
        const int cause = errno;
        ::unlink(fresh.c_str());
        set_last_error(cause);
        return false;
    }
    return true;
}

// "usb-Maker_Adapter_42-if00-port0" loses "usb-" and everything from the last "-if", giving "Maker
// Adapter 42".
std::string by_id_label(std::string_view file_name) {
    std::string_view name = file_name;
    for (std::string_view bus : {"usb-", "pci-", "platform-"})
        if (name.substr(0, bus.size()) == bus) {
            name.remove_prefix(bus.size());
            break;
        }
    // "-if00-port0", "-if01": the adapter's interface, not part of its name.
    if (std::size_t at = name.rfind("-if"); at != std::string_view::npos && at > 0)
        name = name.substr(0, at);
    std::string label(name);
    std::replace(label.begin(), label.end(), '_', ' ');
    return label.empty() ? std::string(file_name) : label;
}

std::vector<SerialDevice> list_serial_devices() {
    // KINETRA_DEV_DIR replaces /dev; with it set, the sysfs hardware check is skipped, since sysfs
    // describes only the real /dev.
    const std::string own_root = env_value("KINETRA_DEV_DIR");
    const std::string root = own_root.empty() ? "/dev" : own_root;
    std::vector<SerialDevice> devices;
    std::set<std::string> named;  // the nodes behind the by-id links
    const std::string by_id = root + "/serial/by-id";
    for (const std::string& name : names_in(by_id)) {
        const std::string path = by_id + "/" + name;
        std::error_code error;
        if (!fs::exists(path, error)) continue;  // a link left behind by an unplugged adapter
        // The link's resolved node is remembered so the node scan below does not list the same
        // device twice.
        named.insert(real_path(path));
        devices.push_back({path, SerialDeviceKind::by_id, by_id_label(name)});
    }
    // The group order sets the output order after the by-id links: USB, then ACM, then built-in,
    // each sorted by node_order.
    const std::pair<std::string_view, SerialDeviceKind> groups[] = {
        {"ttyUSB", SerialDeviceKind::usb},
        {"ttyACM", SerialDeviceKind::acm},
        {"ttyS", SerialDeviceKind::builtin}};
    const std::vector<std::string> nodes = names_in(root);
    for (const auto& [prefix, kind] : groups) {
        for (const std::string& name : nodes) {
            // Accepts only the prefix followed by one or more digits: "ttyS0" passes, "ttyS" and
            // "ttyUSB0.lock" do not.
            if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
                name.find_first_not_of("0123456789", prefix.size()) != std::string::npos)
                continue;
            const std::string path = root + "/" + name;
            if (named.count(real_path(path)) != 0) continue;
            if (kind == SerialDeviceKind::builtin && own_root.empty() &&
                !builtin_port_has_hardware(name))
                continue;
            devices.push_back({path, kind, name});
        }
    }
    return devices;
}

SerialAccessCheck check_serial_access(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0) return {SerialAccess::missing, {}};
    if (::access(path.c_str(), R_OK | W_OK) == 0) return {};
    // Other failures, such as a read-only filesystem, are not reported as a permission problem.
    if (errno != EACCES && errno != EPERM) return {};
    // The numeric gid is kept when the group lookup fails or the entry does not fit the buffer.
    std::string group = std::to_string(info.st_gid);
    std::vector<char> buffer(16384);
    struct group entry {};
    struct group* found = nullptr;
    if (::getgrgid_r(info.st_gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        group = found->gr_name;
    return {SerialAccess::no_permission, group};
}

std::string join_group_command(const std::string& group) {
    // $USER is left for the shell to expand when the command is run.
    return "sudo usermod -aG " + group + " $USER";
}

}  // namespace plat
