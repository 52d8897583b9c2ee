// Event objects: signalled until reset (manual reset) or until one wait takes them (auto reset).
#pragma once

#include "plat/handle.h"

namespace plat {

// kNoHandle on failure (see last_error()).
Handle create_event(bool manual_reset, bool initially_set);
bool set_event(Handle event);
bool reset_event(Handle event);

}  // namespace plat
