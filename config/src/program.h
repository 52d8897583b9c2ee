// The configuration program's run once administrator rights are established and the toolkit is
// up: stop the server, pick the language, detect the device, record it, restart the server.
#pragma once

#include <string>

namespace config {

struct Invocation {
    std::string program_dir;  // holds "UdDev", the locale folders and usually the server
    std::string arguments;    // the command line after the program's path
};

// The exit code: always 0; the outcome is left in "ConfigRetVal".
int run(const Invocation& invocation);

}  // namespace config
