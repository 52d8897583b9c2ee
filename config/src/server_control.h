// Stopping the driver server before the serial ports are probed, and starting it again after.
#pragma once

#include <string>

namespace config {

class ServerControl {
  public:
    // How many applications the running server serves; 0 when none runs.
    int applications_served() const;
    // Stops a running server: the program of the store's home directory, else the one that
    // owns the server's window. Waits until the stop has finished.
    void stop_if_running();
    // Starts the stopped server again with "-quiet", without waiting; nothing when none was
    // running. Safe to call more than once.
    void restart();
    bool was_running() const { return !program_.empty(); }

  private:
    std::string program_;  // the server that was stopped and must run again
};

}  // namespace config
