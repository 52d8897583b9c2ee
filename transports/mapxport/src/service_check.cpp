/*
 * Runs the shared table check with this layer's log prefix and its start-up line.
 */
#include "service_check.h"

#include "knt/service_check.h"

namespace mapxport {

bool check_services(const UdCtlTable& s) {
    return knt_check_services(s,
                              "mapxport: ", "mapxport: Initializing Kinetra 8.0 transport layer\n");
}

}  // namespace mapxport
