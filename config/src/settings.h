// What the configuration program reads from and writes to the settings store.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace config {

// "ConfigRetVal" under the machine's base key, for an installer: 0 detection started, -1
// failure, -2 cancelled.
enum class Result { started = 0, failed = -1, cancelled = -2 };
void write_result(Result result);

// Records the detected device as slot 1 (and nothing else as a device) and the program's folder
// as the home directory. False when the store could not be written.
bool save_device(const std::string& program_dir, int port_number, const std::string& layer_name,
                 std::int32_t device_type);

// The tag of the locale the store keeps ("DE_DE"); nullopt when it keeps none.
std::optional<std::string> stored_locale_tag();
// False when the machine settings cannot be written (an ordinary user on an installed system).
bool store_locale(std::uint32_t number);

// The store's home directory; empty when it has none.
std::string home_directory();

}  // namespace config
