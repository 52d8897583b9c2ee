// Whether the device's port is there: a USB adapter pulled out, or the port map's link gone,
// is seen when it happens (the folders holding the port are watched, nothing is polled), so
// that the tray can tell the user.
#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <functional>
#include <string>

namespace velmo {

class DeviceWatch : public QObject {
  public:
    // `changed` gets the new state each time it changes.
    DeviceWatch(std::string port, std::function<void(bool present)> changed);

    bool present() const { return present_; }

  private:
    void check();

    std::string port_;
    std::function<void(bool)> changed_;
    QFileSystemWatcher watcher_;
    bool present_;
};

}  // namespace velmo
