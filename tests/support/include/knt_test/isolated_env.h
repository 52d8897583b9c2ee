// A temporary directory holding everything the suite keeps on disk, with the suite's
// environment variables pointed into it for the lifetime of the object.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "knt_test/scoped_env.h"

namespace knt_test {

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// Runtime dir, both settings roots, both port maps and message-box log, all under one TempDir.
class IsolatedEnv {
  public:
    IsolatedEnv();
    ~IsolatedEnv();
    const std::string& root() const { return dir_.path(); }
    std::string runtime_dir() const { return root() + "/run"; }
    std::string machine_settings() const { return root() + "/machine.reg"; }
    std::string user_settings() const { return root() + "/user.reg"; }
    std::string ports_dir() const { return root() + "/ports"; }            // the machine's port map
    std::string user_ports_dir() const { return root() + "/user-ports"; }  // made on first use
    std::string dev_dir() const { return root() + "/dev"; }  // stands for /dev; empty at first
    std::string msgbox_log() const { return root() + "/msgbox.log"; }
    std::string user_profiles() const { return root() + "/profiles"; }

  private:
    TempDir dir_;
    std::vector<std::unique_ptr<ScopedEnv>> variables_;
};

// The build tree's suite folder (programs, "UdDev", "UdTrans", "Velmo", locales).
std::string suite_dir();

// Polls `condition` until it holds or `timeout` passes; true when it held.
bool wait_until(const std::function<bool()>& condition,
                std::chrono::milliseconds timeout = std::chrono::seconds(20));

std::string read_file(const std::string& path);

}  // namespace knt_test
