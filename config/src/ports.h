// The port table: which of COM1 to COM12 the port map names and can be opened now.
#pragma once

#include <array>
#include <string>

namespace config {

inline constexpr int kPortCount = 12;

// Entry i is "COM<i+1>" when that port is present, else empty.
using PortTable = std::array<std::string, kPortCount>;

// A port is present when the port map has an entry for it and it opens exclusively; it is
// closed again at once. Ports the map does not name are not touched.
PortTable probe_ports();

bool any_port(const PortTable& ports);

}  // namespace config
