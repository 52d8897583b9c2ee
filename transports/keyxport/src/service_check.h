// The check of the server's service table at initialisation, with one log line per missing
// entry.
#pragma once

#include "knt/layers.h"

namespace keyxport {

// Logs the layer's initialisation line, then what is missing, or that the table is complete.
// False when an entry is missing; with no log service at all nothing can be said.
bool check_services(const UdCtlTable& services);

}  // namespace keyxport
