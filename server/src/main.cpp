// motiond: the background driver server, one per user.
//
// The server itself is a library beside this program. A quiet stop (what the configuration
// program and the uninstaller ask for) is done here without loading it: most of such a short
// run's time went to loading the C++ runtime's and the suite's shared libraries, so this program
// carries what it needs of both inside it.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "command_line.h"
#include "plat/library.h"
#include "plat/runtime_dir.h"
#include "server_entry.h"
#include "server_identity.h"
#include "stop_server.h"

namespace {

// The loader's own exit code for a program whose libraries cannot be loaded.
constexpr int kExitNoServerLibrary = 127;

// The exit code, or nullopt when the server must decide (an unusable runtime folder, which it
// reports).
std::optional<int> stop_quietly() {
    if (plat::runtime_dir().empty()) return std::nullopt;
    const plat::Window running = plat::find_window(motiond::kServerWindowClass);
    if (running == plat::kNoWindow) return motiond::kExitNoServer;
    return motiond::exit_code(motiond::stop_running_server(running));
}

int serve(int argc, char** argv) {
    const std::string dir = plat::executable_dir();
    const std::string path = (dir.empty() ? std::string(".") : dir) + "/" + motiond::kServerLibrary;
    std::string error;
    // Never unloaded: the layers it loads, and their threads, run until the process ends.
    static const plat::Library* server =
        std::make_unique<plat::Library>(plat::Library::load(path, &error)).release();
    const auto entry = server->function<MotiondServeFunction>(motiond::kServerEntry);
    if (!entry) {
        std::fprintf(stderr, "motiond: the server cannot be loaded: %s\n",
                     error.empty() ? "no entry point" : error.c_str());
        return kExitNoServerLibrary;
    }
    return entry(argc, argv);
}

}  // namespace

int main(int argc, char** argv) {
    const motiond::Options options =
        motiond::parse_command_line(motiond::join_command_line(argc, argv));
    if (options.quiet && options.shutdown)
        if (std::optional<int> code = stop_quietly()) return *code;
    return serve(argc, argv);
}
