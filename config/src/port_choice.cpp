/*
 * Records the port a user chose. record_choice links an unmapped device into the user's port map
 * under a COM number, then compares that number and the detected type with device slot 1 of the
 * machine settings. machine_device reads the slot, com_number_for picks the number, and
 * machine_record_fits tells whether the driver already finds the device through the slot. When the
 * slot cannot be written and does not fit, the outcome asks for an administrator. The record is
 * passed as "COM,TYPE,LAYER" by machine_record_arguments and read back by parse_machine_record.
 */
#include "port_choice.h"

#include <charconv>
#include <cstring>

#include "knt/records.h"
#include "plat/handle.h"
#include "regstore.h"
#include "settings.h"

namespace config {
namespace {

// Only the whole text as one number counts: "12x", "" and " 3" give nullopt, and for unsigned a
// leading '-' fails too.
template <typename Number>
std::optional<Number> number_of(std::string_view text) {
    Number value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<MachineDevice> machine_device() {
    std::int32_t port = 0, type = 0;
    char name[80] = {};
    // No devices, or a failing read of slot 1, means nothing is recorded.
    if (UdInitGetNumDevices() < 1 || UdInitGetDevInfo(1, &port, name, sizeof name, &type) != 0)
        return std::nullopt;
    return MachineDevice{port, type};
}

unsigned com_number_for(const PortEntry& entry, const std::optional<MachineDevice>& recorded) {
    // Example: a mapped COM3 gives 3. An unmapped device with slot port 2 gives 2. With slot port
    // 0 or 300, or no slot, it gives 1.
    if (entry.com != 0) return entry.com;
    if (recorded && recorded->port >= 1 && recorded->port <= 255)
        return static_cast<unsigned>(recorded->port);
    return 1;
}

bool machine_record_fits(const std::optional<MachineDevice>& recorded, unsigned com,
                         std::int32_t type) {
    if (!recorded) return com == 1;
    return recorded->port == static_cast<std::int32_t>(com) &&
           (recorded->type == KNT_DEVICE_DETECT || recorded->type == type);
}

ChoiceOutcome record_choice(const std::string& program_dir, const PortEntry& entry,
                            const std::string& layer_name, std::int32_t type) {
    ChoiceOutcome outcome;
    const std::optional<MachineDevice> recorded = machine_device();
    outcome.com = com_number_for(entry, recorded);
    // Only an unmapped device is linked; a mapped entry already has its map entry.
    if (entry.com == 0) {
        outcome.port_entry = plat::user_port_map_dir() + "/com" + std::to_string(outcome.com);
        // On failure the machine settings are left untouched and the outcome's machine stays
        // unchanged.
        if (!plat::set_user_port(outcome.com, entry.device)) {
            outcome.port_saved = false;
            outcome.port_error = std::strerror(plat::last_error());
            return outcome;
        }
    }
    const bool fits = machine_record_fits(recorded, outcome.com, type);
    // No record with COM1 means the driver detects by itself, so nothing is written.
    if (!recorded && fits) return outcome;  // nothing to keep up to date, the driver detects
    // A fitting record is still rewritten to keep it current. Its failure leaves the outcome
    // unchanged, and only a record that does not fit needs an administrator. Example: slot port 2
    // with automatic detection and com 2 fits, so a failed save stays unchanged.
    if (save_device(program_dir, static_cast<int>(outcome.com), layer_name, type))
        outcome.machine = MachineOutcome::written;
    else if (!fits)
        outcome.machine = MachineOutcome::needs_administrator;
    return outcome;
}

std::vector<std::string> machine_record_arguments(unsigned com, std::int32_t type,
                                                  const std::string& layer_name) {
    return {"--machine-device",
            std::to_string(com) + "," + std::to_string(type) + "," + layer_name};
}

std::optional<MachineRecord> parse_machine_record(const std::string& text) {
    const std::size_t first = text.find(',');
    const std::size_t second = first == std::string::npos ? first : text.find(',', first + 1);
    // Example: "2,13,Layer" has commas at 1 and 4, giving "2", "13" and "Layer". "2,13" and
    // "2,13," give nullopt. The layer name is everything after the second comma, commas included.
    if (second == std::string::npos || second + 1 == text.size()) return std::nullopt;
    const auto com = number_of<unsigned>(std::string_view(text).substr(0, first));
    const auto type =
        number_of<std::int32_t>(std::string_view(text).substr(first + 1, second - first - 1));
    // COM 0 or above 255 is rejected: the same range com_number_for accepts from the settings.
    if (!com || *com < 1 || *com > 255 || !type) return std::nullopt;
    return MachineRecord{*com, *type, text.substr(second + 1)};
}

}  // namespace config
