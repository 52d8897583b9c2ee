// The configuration program without windows: a port chosen on the command line, and the device
// or the language recorded for every user (what an administrator runs, through pkexec or sudo).
#pragma once

#include <string>

namespace config {

// Detects the device on `device` and records the choice as the dialog does. A driver that
// serves programs is stopped only with `stop_driver`. Messages go to standard error; the exit
// status is 0 once the choice is recorded, 1 otherwise.
int choose_port(const std::string& program_dir, const std::string& device, bool stop_driver);

// Records "COM,TYPE,LAYER" as the device of the machine settings, with the program's folder as
// their home directory: 0, or 1 (2 for a malformed record) with the reason on standard error.
int record_machine_device(const std::string& program_dir, const std::string& record);

// Records the installed locale `tag` ("de_de") as the language of the machine settings: 0, or 1
// (2 for a tag that is not installed) with the reason on standard error.
int record_machine_locale(const std::string& tag);

}  // namespace config
