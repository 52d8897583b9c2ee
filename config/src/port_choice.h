// Recording the port the user chose: always in the user's own port map, in the machine settings
// only where the driver needs it there and this user may write them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ports.h"

namespace config {

struct MachineDevice {
    std::int32_t port;
    std::int32_t type;
};

// Device slot 1 of the machine settings; nullopt when none is recorded.
std::optional<MachineDevice> machine_device();

// The COM number a chosen port gets: its map's, else the one the machine settings record (the
// driver opens that one), else 1.
unsigned com_number_for(const PortEntry& entry, const std::optional<MachineDevice>& recorded);

// Whether the driver finds the device through what the machine settings hold: nothing recorded
// and the port is COM1 (the driver then detects on it), or the recorded port with automatic
// detection or the detected type.
bool machine_record_fits(const std::optional<MachineDevice>& recorded, unsigned com,
                         std::int32_t type);

enum class MachineOutcome { unchanged, written, needs_administrator };

struct ChoiceOutcome {
    bool port_saved = true;
    std::string port_entry;  // the user's map entry written, or that could not be written
    std::string port_error;  // why it could not
    unsigned com = 0;
    MachineOutcome machine = MachineOutcome::unchanged;
};

// Links the port into the user's map (unless a map names it already), then brings the machine
// settings up to date when they can be written, which an existing record always is.
ChoiceOutcome record_choice(const std::string& program_dir, const PortEntry& entry,
                            const std::string& layer_name, std::int32_t type);

// What an administrator gives the program to record the device for every user:
// "--machine-device" and "COM,TYPE,LAYER".
std::vector<std::string> machine_record_arguments(unsigned com, std::int32_t type,
                                                  const std::string& layer_name);

struct MachineRecord {
    unsigned com;
    std::int32_t type;
    std::string layer_name;
};
// "2,13,Gyrovista 1400 series"; nullopt when it is not of that form.
std::optional<MachineRecord> parse_machine_record(const std::string& text);

}  // namespace config
