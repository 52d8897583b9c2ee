/*
 * Runs the windowless modes, each reporting on standard error with a "config:" prefix and
 * returning an exit status. Port choice checks the device path, the user's permission and the
 * driver's clients before changing anything, then loads the layers, stops the driver, detects,
 * records the choice, and finally unloads the layers and restarts the driver. The two machine
 * modes parse their argument and write it to the machine settings, telling a malformed or unknown
 * argument (2) apart from a failed write (1).
 */
#include "command_modes.h"

#include <cstdio>
#include <filesystem>

#include "administrator.h"
#include "device_layers.h"
#include "knt/locale_resources.h"
#include "knt/text_format.h"
#include "locale_choice.h"
#include "port_choice.h"
#include "ports.h"
#include "resources.h"
#include "server_control.h"
#include "settings.h"

namespace config {
namespace {

void say(const std::string& text) {
    std::fprintf(stderr, "config: %s\n", text.c_str());
}

// Compares by file identity, so a symbolic link and its target match; an error such as a missing
// path counts as no match.
bool same_file(const std::string& a, const std::string& b) {
    std::error_code error;
    return std::filesystem::equivalent(a, b, error);
}

// The listed port that is `device` (a map's COM number stays), else the device by itself.
PortEntry entry_for(const std::string& device) {
    for (PortEntry& entry : list_ports())
        if (same_file(entry.device, device)) return entry;
    // A device that no listed port matches gets COM number 0 and serves as its own port name.
    return PortEntry{device, 0, plat::SerialDeviceKind::builtin, device};
}

}  // namespace

int choose_port(const std::string& program_dir, const std::string& device, bool stop_driver) {
    const Resources resources = Resources::load(program_dir, knt::suite_locale().tag);
    auto text = [&](Text number, std::initializer_list<std::string_view> args = {}) {
        return knt::format_text(resources.text(number), args);
    };
    const PortEntry entry = entry_for(device);
    const std::string port = port_text(resources, entry);
    std::error_code error;
    if (!std::filesystem::exists(device, error)) {
        say(text(Text::nothing_on_port, {port}));
        return 1;
    }
    if (std::string problem = permission_problem(resources, entry); !problem.empty()) {
        say(problem);
        return 1;
    }
    ServerControl server;
    // Checked before anything is stopped: without stop_driver a driver serving programs is left
    // running and nothing changes.
    if (const int served = server.applications_served(); served > 0 && !stop_driver) {
        say(text(Text::driver_kept, {std::to_string(served)}));
        return 1;
    }
    DeviceLayers layers;
    std::vector<std::string> failed;
    layers.load(program_dir, failed);
    // Returns while the driver still runs, since no layer could detect anything.
    if (layers.empty()) {
        say(text(Text::no_layer_found));
        return 1;
    }
    // The driver is stopped only after every check has passed; every path from here ends with the
    // layers unloaded and the driver restarted.
    server.stop_if_running();
    const std::optional<Detected> found = layers.detect(entry.port_name());
    // Stays 1 unless the port choice was saved; a machine record that needs an administrator still
    // exits 0, with the hint.
    int status = 1;
    if (!found) {
        say(text(Text::nothing_on_port, {port}));
    } else {
        const std::string layer_name = layers.layer(found->layer).info.familyName;
        const ChoiceOutcome outcome =
            record_choice(program_dir, entry, layer_name, found->deviceType);
        if (!outcome.port_saved) {
            say(text(Text::port_not_saved, {outcome.port_entry, outcome.port_error}));
        } else {
            status = 0;
            say(text(Text::chosen,
                     {layer_name, plat::serial_port_label("COM" + std::to_string(outcome.com))}));
            // The hint is the sudo command that writes the same COM number, device type and layer
            // as a machine record.
            if (outcome.machine == MachineOutcome::needs_administrator) {
                say(text(Text::machine_hint,
                         {administrator_command(
                             program_dir, machine_record_arguments(outcome.com, found->deviceType,
                                                                   layer_name))}));
            }
        }
    }
    layers.unload();
    server.restart();
    return status;
}

int record_machine_device(const std::string& program_dir, const std::string& record) {
    const std::optional<MachineRecord> parsed = parse_machine_record(record);
    if (!parsed) {
        say("\"" + record + "\" is no device record (COM,TYPE,LAYER)");
        return 2;
    }
    if (!save_device(program_dir, static_cast<int>(parsed->com), parsed->layer_name,
                     parsed->type)) {
        say(kMachineNotWritable);
        return 1;
    }
    return 0;
}

int record_machine_locale(const std::string& tag) {
    const std::vector<InstalledLocale> locales = installed_locales();
    const InstalledLocale* locale = find_installed(locales, tag);
    if (!locale) {
        say("\"" + tag + "\" is no installed language");
        return 2;
    }
    if (!store_locale(locale->number)) {
        say(kMachineNotWritable);
        return 1;
    }
    return 0;
}

}  // namespace config
