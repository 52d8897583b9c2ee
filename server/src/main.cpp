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
#include "plat/program_options.h"
#include "plat/runtime_dir.h"
#include "server_entry.h"
#include "server_identity.h"
#include "stop_server.h"

namespace {

constexpr plat::ProgramOption kOptions[] = {
    {"-quiet"},     {"-shutdown"},       {"-log"},   {"-com", true}, {"-dev", true},
    {"-eps", true}, {"-protocol", true}, {"-right"}, {"-left"},      {"-nobeep"}};
constexpr char kUsage[] =
    R"(Usage: motiond [-quiet] [-log] [-com N] [-eps N] [-protocol ID]... [-right | -left] [-nobeep]
       motiond -shutdown [-quiet]
The Kinetra driver: serves the motion controller to the programs of this user, with a tray
icon and panels. One runs per user; a second one started while it runs ends.

  -quiet        show no message boxes (a second driver then ends without a word)
  -log          write the log (also when DEBUG_KINETRA is set)
  -com N        use serial port COM N instead of the configured one
  -dev TYPE     the device type to expect instead of the configured one
  -eps N        motion events per second, 10 to 60
  -protocol ID  load only the transports of these protocol ids (may be repeated)
  -right, -left keep the panels in right- or left-handed orientation
  -nobeep       no beeps from the device
  -shutdown     stop the running driver
  --help        this text
  --version     the version

Settings, port map, runtime folder: see the environment variables in kinetra-driver(1).
)";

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
    if (std::optional<int> answered = plat::answer_command_line(
            argc, argv,
            {.name = "motiond", .usage = kUsage, .options = kOptions, .ignore_case = true}))
        return *answered;
    const motiond::Options options =
        motiond::parse_command_line(motiond::join_command_line(argc, argv));
    if (options.quiet && options.shutdown)
        if (std::optional<int> code = stop_quietly()) return *code;
    return serve(argc, argv);
}
