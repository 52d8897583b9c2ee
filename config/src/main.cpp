// config: finds the device, records it and the language in the settings store, and restarts the
// driver server around it.
#include <QApplication>
#include <cstring>
#include <optional>
#include <string>

#include "command_modes.h"
#include "knt/message_box.h"
#include "plat/display.h"
#include "plat/library.h"
#include "plat/msgbox.h"
#include "plat/program_options.h"
#include "program.h"

namespace {

// The toolkit's own options that take a value stay allowed.
constexpr plat::ProgramOption kOptions[] = {
    {"-install"},      {"-platform", true},        {"-display", true},        {"--port", true},
    {"--stop-driver"}, {"--machine-device", true}, {"--machine-locale", true}};
constexpr char kUsage[] = R"(Usage: config [-install] [en_us | de_de | fr_fr]
       config --port DEVICE [--stop-driver]
       config --machine-device COM,TYPE,LAYER
       config --machine-locale en_us | de_de | fr_fr
The Kinetra configuration program: lists the serial ports of this computer, detects the device
on the one you choose and records it for you (in your own port map, no administrator needed),
and the language of the driver's texts; it stops the driver around that and starts it again,
asking first when programs are connected to it.

  -install   preselect English in the language dialog
  en_us, de_de, fr_fr
             use this language without asking
  --port DEVICE
             no windows: detect the device on DEVICE (/dev/ttyUSB0,
             /dev/serial/by-id/...) and record it
  --stop-driver
             with --port: stop the driver even when programs are connected to it
  --machine-device COM,TYPE,LAYER
             record the device for every user of this computer (needs an administrator;
             the dialog and --port say when it is needed and what to type)
  --machine-locale LANGUAGE
             record the language of the driver's texts for every user of this computer
             (needs an administrator; the dialog says when it is needed)
  --help     this text
  --version  the version

Serial ports belong to a group (usually dialout): a user who is not in it is told so, and
"sudo usermod -aG dialout $USER" followed by a new login lets them in.
)";

// Gives the word after the first occurrence of `option`. An option given as the last argument has
// no value here and yields nullopt.
std::optional<std::string> value_of(int argc, char** argv, const char* option) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], option) == 0) return std::string(argv[i + 1]);
    return std::nullopt;
}

// Matches the option at any position, even where it stands as another option's value.
bool given(int argc, char** argv, const char* option) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], option) == 0) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // A code from answer_command_line ends the program before any mode runs.
    if (std::optional<int> answered = plat::answer_command_line(
            argc, argv, {.name = "config", .usage = kUsage, .options = kOptions}))
        return *answered;
    const std::string program_dir = plat::executable_dir();
    // Only the first of --machine-device, --machine-locale and --port found in this order runs.
    // These three modes return before any display check or QApplication.
    if (auto record = value_of(argc, argv, "--machine-device"))
        return config::record_machine_device(program_dir, *record);
    if (auto language = value_of(argc, argv, "--machine-locale"))
        return config::record_machine_locale(*language);
    if (auto device = value_of(argc, argv, "--port"))
        return config::choose_port(program_dir, *device, given(argc, argv, "--stop-driver"));
    // Checked before the QApplication is built; a code from it ends the program.
    if (std::optional<int> no_display = plat::require_display("config")) return *no_display;
    QApplication app(argc, argv);
    // From here plat's message boxes are shown by knt's handler, which needs the QApplication
    // above.
    plat::set_message_box_handler(knt::show_message_box);
    config::Invocation invocation;
    invocation.program_dir = program_dir;
    // Joins argv[1] onward with single spaces for parse_command_line. Example: "config -install
    // de_de" gives "-install de_de". After joining, an argument that contains a space can no
    // longer be told apart from two arguments.
    for (int i = 1; i < argc; ++i) {
        if (i > 1) invocation.arguments += ' ';
        invocation.arguments += argv[i];
    }
    return config::run(invocation);
}
