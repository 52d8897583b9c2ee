// A child process started by a test, with its output captured to files.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace knt_test {

class Process {
  public:
    // Starts `program` with `args` (argv[1..]) and the current environment plus `extra_env`
    // ("NAME=value"). Standard output and error go to files read by stdout_text/stderr_text.
    Process(const std::string& program, const std::vector<std::string>& args,
            const std::vector<std::string>& extra_env = {});
    ~Process();  // kills the child if it still runs
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return pid_; }
    bool running();
    // The exit code (0-255, or 128+signal), or nullopt when it did not end within `timeout`.
    std::optional<int> wait(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    void kill(int signal = 9);
    std::string stdout_text() const;
    std::string stderr_text() const;

  private:
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::string out_path_, err_path_;
};

// Runs a program to its end and returns its exit code (or -1 when it hung past `timeout`).
int run(const std::string& program, const std::vector<std::string>& args,
        const std::vector<std::string>& extra_env = {},
        std::chrono::milliseconds timeout = std::chrono::seconds(30));

}  // namespace knt_test
