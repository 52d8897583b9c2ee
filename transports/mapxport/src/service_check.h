// The check of the server's service table at start-up: every entry the layer calls must be there.
#pragma once

#include "knt/layers.h"

namespace mapxport {

// Logs the initialisation line and, when entries are missing, the error lines naming each of
// them; true when every entry is there. UdCtlLog itself must not be null.
bool check_services(const UdCtlTable& services);

}  // namespace mapxport
