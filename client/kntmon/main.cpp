// kntmon: connects to the driver like an application and prints every event as one line as it
// arrives, as text or as one JSON object per line.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "event_format.h"
#include "mxapp.h"
#include "plat/handle.h"
#include "plat/message.h"
#include "plat/program_options.h"
#include "plat/window.h"

namespace {

// Printed by --help and after an unknown option, and also given to answer_command_line as the
// program's usage.
constexpr char kUsage[] = R"(Usage: kntmon [--json] [--count N] [--exclusive] [--no-wait]
Connects to the Kinetra driver like an application and prints every event of the motion
controller as one line as it arrives: motion (six axes and period), zero, buttons pressed and
released, orientation, exceptions.

  --json        one JSON object per line instead of text
  --count N     stop after N events
  --exclusive   keep the device even while another connected program is in front
                (by default kntmon receives events while no connected program is in front)
  --no-wait     end when the driver stops (by default kntmon says so, waits for a driver
                to serve again and goes on with it)
  --help        this text
  --version     the version

Exit status: 0 after N events; 1 on a usage or library error;
2 when no driver runs; 3 when the driver stopped while kntmon ran with --no-wait.
)";

// Statuses main returns; 0 covers both the end after N events and the message loop ending by
// itself.
constexpr int kExitError = 1;
constexpr int kExitNoDriver = 2;
constexpr int kExitDriverStopped = 3;

struct Options {
    kntmon::Format format = kntmon::Format::text;
    long long count = -1;  // -1: for ever
    bool exclusive = false;
    bool wait = true;  // for a driver to serve again after the driver stopped
};

// Reads the arguments left to right, so the last value of a repeated option wins. It returns false
// after printing the reason to stderr, and --help exits at once with status 0.
bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--json") {
            options.format = kntmon::Format::json;
        } else if (arg == "--exclusive") {
            options.exclusive = true;
        } else if (arg == "--no-wait") {
            options.wait = false;
        } else if (arg == "--count") {
            if (i + 1 == argc) {
                std::fprintf(stderr, "kntmon: --count needs a number of events; it is missing\n");
                return false;
            }
            std::string_view value = argv[++i];
            auto [end, error] =
                std::from_chars(value.data(), value.data() + value.size(), options.count);
            // The whole argument must be a number of at least 1: "5x" stops early and fails the
            // end check, and "0" fails the lower bound.
            if (error != std::errc{} || end != value.data() + value.size() || options.count < 1) {
                std::fprintf(stderr, "kntmon: --count needs a number of events above 0\n");
                return false;
            }
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else {
            std::fprintf(stderr, "kntmon: unknown option %s\n%s", argv[i], kUsage);
            return false;
        }
    }
    return true;
}

// Reports a failed call; the exit status it calls for.
int report(const char* what, std::int32_t status) {
    // Only these two statuses get their own message and exit code. Any other status is described
    // by KntErrorString, printed as empty if that returns null.
    if (status == MX_NO_LIBRARY) {
        std::fprintf(stderr, "kntmon: the client library mxappdll.so could not be loaded\n");
        return kExitError;
    }
    if (status == MX_NO_DRIVER) {
        std::fprintf(stderr, "kntmon: no Kinetra driver is running (start motiond first)\n");
        return kExitNoDriver;
    }
    const char* text = KntErrorString(status);
    std::fprintf(stderr, "kntmon: %s failed: %s (%d)\n", what, text ? text : "", status);
    return kExitError;
}

// The window must already exist: the connection is opened with it, and events arrive as window
// messages that MxGetEvent decodes.
int monitor(const Options& options, plat::Window window) {
    if (std::int32_t status = MxInitialize(); status != MX_OK)
        return report("MxInitialize", status);
    MxOpenData open{};
    MxOpenWinInit(&open, window);
    const MxHandle handle = MxOpen("kntmon", -1, 0, 1, &open);
    // On failure MxOpen returns 0, and its status is read from mxErrorVal.
    if (handle == 0) return report("MxOpen", mxErrorVal);
    MxSetUiMode(handle, -1);
    MxGrabDevice(handle, options.exclusive ? 1 : 0);  // refused while another program holds it

    int exitCode = 0;
    long long printed = 0;
    plat::Message message;
    MxMessageData data{};
    MxEvent event{};
    kntmon::ButtonTracker buttons;
    // Ends after count lines, when get_message returns false (status 0), or on a driver stop with
    // --no-wait. With the default count of -1 the first never happens, because printed only grows
    // from 0.
    while (printed != options.count && plat::get_message(message)) {
        // Every message is offered to MxGetEvent; the results MX_NOT_EVENT and MX_SKIP_EVENT are
        // passed over silently.
        MxGetEventWinInit(&data, message.message, message.wparam, message.lparam);
        const std::int32_t result = MxGetEvent(handle, 0, &data, &event);
        if (result == MX_IS_EVENT) {
            // Completed before formatting so that derived pressed and released masks appear in the
            // line; each line is flushed so a pipe reader sees it at once.
            buttons.complete(event);
            std::string line = kntmon::format_event(event, options.format) + "\n";
            std::fwrite(line.data(), 1, line.size(), stdout);
            std::fflush(stdout);
            ++printed;
        } else if (result == MX_NO_DRIVER) {
            // The library tells it, whether the driver shut down or died; it opens the
            // connection again by itself when a driver serves again.
            if (!options.wait) {
                std::fprintf(stderr, "kntmon: the driver stopped\n");
                exitCode = kExitDriverStopped;
                break;
            }
            std::fprintf(stderr, "kntmon: driver stopped, waiting for it\n");
        } else if (result == MX_DRIVER_BACK) {
            std::fprintf(stderr, "kntmon: driver back\n");
        } else if (result != MX_NOT_EVENT && result != MX_SKIP_EVENT) {
            // Other results are reported but do not end the loop, and the status report returns is
            // dropped.
            report("MxGetEvent", result);
        }
    }
    // The handle is closed only on a normal end; after a driver stop with --no-wait the function
    // returns 3 without MxClose.
    if (exitCode == 0) MxClose(handle);
    return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
    // A value means answer_command_line has handled the command line itself, and that value is the
    // exit status.
    if (std::optional<int> answered =
            plat::answer_command_line(argc, argv, {.name = "kntmon", .usage = kUsage}))
        return *answered;
    Options options;
    if (!parse(argc, argv, options)) return kExitError;
    constexpr char kClass[] = "Kinetra Monitor";
    // This window receives the driver's messages; monitor passes it to MxOpenWinInit.
    plat::register_window_class(kClass, plat::default_window_proc);
    const plat::Window window = plat::create_window(kClass, "kntmon");
    if (window == plat::kNoWindow) {
        std::fprintf(stderr, "kntmon: could not create its message window: %s\n",
                     std::strerror(plat::last_error()));
        return kExitError;
    }
    const int exitCode = monitor(options, window);
    // Runs after monitor whatever it returned, and before the window is destroyed.
    MxTerminate();
    plat::destroy_window(window);
    return exitCode;
}
