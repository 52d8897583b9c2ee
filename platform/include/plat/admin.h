// The administrator test.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace plat {

// Whether this process runs with administrator rights: effective uid 0, or membership of the
// group sudo, wheel or admin.
bool is_administrator();

// The rule itself, for an effective uid and the names of the process's groups.
bool is_administrator(std::uint32_t effective_uid, std::span<const std::string> group_names);

}  // namespace plat
