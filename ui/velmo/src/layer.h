// The layer's start-up, shutdown and application changes behind its exports.
#pragma once

#include <cstdint>

#include "knt/layers.h"

namespace velmo {

std::int32_t velmo_init(const UdCtlTable* services, const char* const* commandLine);
std::int32_t init_dll();
std::int32_t term_dll();
// 1 when nothing is left to ask before the layer ends; 0 while its exit questions are open.
std::int32_t ready_to_exit();
// A box of the server's, shown as one of the layer's without blocking.
void show_server_box(const VelmoBox& box);
// The server stopped waiting on the device, or waits on it again.
void set_device_connected(bool connected);
std::int32_t set_app(const UdAppHandle* app);
std::int32_t close_app(const UdAppHandle* app);
std::int32_t set_mode(std::int32_t mode);
// 1 while a panel in front keeps the device with the current application (the server asks).
std::int32_t is_foreground();
std::int32_t filter_event(KntEvent* event);

}  // namespace velmo
