// motiond: the background driver server, one per user.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>

#include "plat/program_options.h"
#include "server.h"

namespace {

// Options marked true take a value; the list is handed to answer_command_line with case ignored.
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

}  // namespace

int main(int argc, char** argv) {
    // A value means answer_command_line has handled the command line itself and the process ends
    // with that code; otherwise Server::run reads the same argc and argv.
    if (std::optional<int> answered = plat::answer_command_line(
            argc, argv,
            {.name = "motiond", .usage = kUsage, .options = kOptions, .ignore_case = true}))
        return *answered;
    try {
        // Lives as long as the process: the layers' threads may still run while it ends.
        static motiond::Server* server = new motiond::Server;
        return server->run(argc, argv);
    } catch (const std::exception& error) {
        // An exception escaping run ends the process with EXIT_FAILURE after one line on standard
        // error.
        std::fprintf(stderr, "motiond: stopped by an unexpected error: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "motiond: stopped by an unexpected error\n");
    }
    return EXIT_FAILURE;
}
