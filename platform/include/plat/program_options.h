// What every program of the suite answers before it does anything else: --help, --version and
// an option it does not know. A static library of its own (knt_cli), so that programs which
// need nothing else of the platform do not load it for this.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace plat {

struct ProgramOption {
    std::string_view name;     // as typed: "-com", "--json"
    bool takes_value = false;  // the argument after it is its value, whatever it looks like
};

struct ProgramUsage {
    std::string_view name;   // the program's file name, "motiond"
    std::string_view usage;  // the whole usage text, starting with "Usage: "
    // The options the program knows besides --help and --version. Empty: the program checks
    // its own arguments, and only --help and --version are answered here.
    std::span<const ProgramOption> options = {};
    bool ignore_case = false;  // "-QUIET" is "-quiet"
};

// The exit status when the command line was answered here, nullopt when the program goes on.
// Arguments are looked at in order, and the first of these decides: --help or -h prints the
// usage on standard output (0); --version prints "NAME (Kinetra for Linux) VERSION" (0); with
// `options` given, an argument that starts with '-' (other than "-" alone) and is none of them
// prints "NAME: unknown option ..." and the usage on standard error (2).
std::optional<int> answer_command_line(int argc, const char* const* argv,
                                       const ProgramUsage& usage);

}  // namespace plat
