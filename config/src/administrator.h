// What needs an administrator: the machine settings, written for every user of the computer.
#pragma once

#include <string>
#include <vector>

namespace config {

// The program's arguments as a command an administrator types in a terminal:
// "sudo '/usr/lib/kinetra/config' ARGS...", each word quoted for the shell where it needs it.
std::string administrator_command(const std::string& program_dir,
                                  const std::vector<std::string>& args);

// Why a machine record from the command line was not written.
inline constexpr char kMachineNotWritable[] =
    "the machine settings could not be written; only an administrator may write them";

}  // namespace config
