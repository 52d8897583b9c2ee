// The configuration program's numbered texts and dialogs, with the built-in English texts that
// stand in when its resource library lacks an entry.
#pragma once

#include <string_view>

namespace config {

enum class Text : int {
    caption = 203,
    layer_not_loaded = 207,
    no_layer_found = 208,
    no_locales_found = 209,
    select_port = 218,
    no_device_name = 219,
    no_device_found = 220,
    detecting_on = 221,          // "%s %s..." with the port name
    found_on = 222,              // "%s %s" with the port name
    detecting = 223,             // shown as "...%s..."
    stop_driver_question = 250,  // "%s" the number of programs the driver serves
    no_serial_port = 251,
    no_permission = 252,  // "%s %s %s": the port, its group, the command that helps
    usb_adapter = 253,
    usb_modem = 254,
    builtin_port = 255,
    machine_needs_administrator = 256,
    machine_hint = 257,     // "%s": the command an administrator runs
    port_not_saved = 258,   // "%s %s": the port map's entry, why
    driver_kept = 259,      // "%s" the number of programs the driver serves
    nothing_on_port = 260,  // "%s" the port
    chosen = 261,           // "%s %s": the device, the port
    locale_needs_administrator = 262,
    locale_hint = 263,  // "%s": the command an administrator runs
};

inline constexpr int kDetectionDialog = 117;
inline constexpr int kLanguageDialog = 119;

// Controls of the forms, by id.
inline constexpr int kLanguageCombo = 1006;
inline constexpr int kLanguageHelp = 1005;
inline constexpr int kPortCombo = 1032;
inline constexpr int kDeviceText = 1035;
inline constexpr int kStatusText = 1036;
inline constexpr int kDetectionHelp = 1010;

std::string_view fallback_text(Text number);

// The fixed message boxes (caption "CONFIG").
inline constexpr std::string_view kFixedCaption = "CONFIG";
inline constexpr std::string_view kResdllFailed = "Config failed on resdll initialization";
inline constexpr std::string_view kLocaleFailed = "Config failed on locale initialization";
inline constexpr std::string_view kResourcesFailed = "Config failed loading resources";
inline constexpr std::string_view kComportFailed = "Config failed on comport initialization";

}  // namespace config
