// The per-user directory of windows ("windows" in the runtime directory): one file per window,
// one socket and one lock file per message endpoint, the window-id counter and the table of
// registered message names. See the README's design notes for the layout.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "unique_fd.h"
#include "window_record.h"

namespace plat::detail {

class RegistryDir {
  public:
    // The directory of the current runtime directory; nullptr (last_error set) without one.
    static std::shared_ptr<RegistryDir> current();

    RegistryDir(std::string path, UniqueFd fd) : path_(std::move(path)), fd_(std::move(fd)) {}
    const std::string& path() const { return path_; }
    int fd() const { return fd_.get(); }

  private:
    std::string path_;
    UniqueFd fd_;
};

// The name of a window's file in the directory: "w" and eight hex digits.
std::string window_file(std::uint32_t window);

// What a look-up learnt of a window that it returned no record for: it is proven absent (its
// file is gone or is no window record), or unknown (the file could not be read: out of
// descriptors, no memory). An unknown window is no evidence that a window went away.
enum class Lookup { found, absent, unknown };

// The window's record when its file exists and parses; says nothing about liveness.
std::optional<WindowRecord> read_window(const RegistryDir& dir, std::uint32_t window,
                                        Lookup* lookup = nullptr);

// Whether the endpoint's owner still holds the lock of its lock file: dead only when the lock
// is proven free (or its file is gone), unknown when the probe itself failed.
enum class EndpointState { alive, dead, unknown };
EndpointState endpoint_state(const RegistryDir& dir, std::string_view endpoint);

// The record of a live window, or of one whose liveness could not be probed. A window whose
// owner is proven dead is removed on the way. A window that could not be read is logged
// (limited in rate) and reported as Lookup::unknown.
std::optional<WindowRecord> live_window(const RegistryDir& dir, std::uint32_t window,
                                        Lookup* lookup = nullptr);

// Publishes a new window under a fresh id; 0 on failure (last_error set).
std::uint32_t add_window(const RegistryDir& dir, const WindowRecord& record);
bool replace_window(const RegistryDir& dir, std::uint32_t window, const WindowRecord& record);
void remove_window(const RegistryDir& dir, std::uint32_t window);

// Ids of every window file, ascending (live or not); nullopt when the directory could not be
// read (out of descriptors), which says nothing about the windows in it.
std::optional<std::vector<std::uint32_t>> list_windows(const RegistryDir& dir);

// The number of a registered message name (0xC000 + its line in the name table); 0 on failure.
std::uint32_t register_name(const RegistryDir& dir, std::string_view name);

// A message endpoint of this process: its lock (held while it lives) and listening socket.
struct Endpoint {
    std::shared_ptr<RegistryDir> dir;
    std::string name;
    UniqueFd lock;
    UniqueFd listener;
    ~Endpoint();
};
std::unique_ptr<Endpoint> create_endpoint(std::shared_ptr<RegistryDir> dir);

// The path of an endpoint's socket; empty when it does not fit a socket address.
std::string socket_path(const RegistryDir& dir, std::string_view endpoint);

}  // namespace plat::detail
