#include "device_watch.h"

#include <filesystem>

#include "plat/serial.h"

namespace velmo {

DeviceWatch::DeviceWatch(std::string port, std::function<void(bool present)> changed)
    : port_(std::move(port)),
      changed_(std::move(changed)),
      present_(plat::serial_port_present(port_)) {
    // The port map's folder (its link comes and goes) and the device's own folder (the node
    // comes and goes with the adapter).
    for (const std::string& path :
         {plat::serial_port_map_entry(port_), plat::serial_port_path(port_)}) {
        const std::string folder = std::filesystem::path(path).parent_path().string();
        std::error_code error;
        if (!folder.empty() && std::filesystem::is_directory(folder, error))
            watcher_.addPath(QString::fromStdString(folder));
    }
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { check(); });
}

void DeviceWatch::check() {
    const bool now = plat::serial_port_present(port_);
    if (now == present_) return;
    present_ = now;
    changed_(now);
}

}  // namespace velmo
