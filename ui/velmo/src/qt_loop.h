// Qt on the server's thread: the application object is made the first time the layer starts,
// lives as long as the process (a library that links Qt is never unloaded) and its events
// are served from the server's own wait, which asks for Qt's sources every round.
#pragma once

#include <cstdint>

#include "knt/layers.h"

namespace velmo {

// Creates the QApplication when there is none (Qt's offscreen platform when no display can
// be opened). False when Qt cannot start.
bool start_qt();

// One round of the server's wait (VelmoWaitSources, VelmoDispatchSources).
std::int32_t qt_wait_sources(VelmoWaitSource* sources, std::int32_t capacity,
                             std::int32_t* timeoutMs);
void qt_dispatch_sources(const VelmoWaitSource* sources, std::int32_t count, bool run);

}  // namespace velmo
