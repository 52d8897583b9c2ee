// Starts the device simulator from a test and drives it: script lines in, recorded commands out.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "knt_test/process.h"

namespace devsim {

class Runner {
  public:
    // Plays `model` as com<port> in the port map of the current environment ($KINETRA_PORTS,
    // as knt_test::IsolatedEnv sets it); `work_dir` holds the script FIFO and the record.
    Runner(const std::string& work_dir, const std::string& model = "1400",
           std::vector<std::string> extra_args = {}, int port = 1);
    ~Runner();
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;

    // Waits until the simulator has linked its line into the port map.
    bool ready(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Sends script lines (a newline is added when missing).
    void play(const std::string& lines);
    // Every command received so far, as recorded (carriage return removed, \xHH escapes).
    std::vector<std::string> commands() const;
    // Waits until the simulator has received `command` at least `count` times in all.
    bool wait_for_command(const std::string& command, std::size_t count = 1,
                          std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
    // Ends the simulator; the line hangs up.
    void stop();

  private:
    std::string fifo_, record_;
    int script_fd_ = -1;
    std::unique_ptr<knt_test::Process> process_;
};

}  // namespace devsim
