/*
 * Builds the INI-style status text for request 0: fixed device lines plus the pulse period, eight
 * buttons with their names, and the button word in hex.
 */
#include "status_text.h"

#include <cstdio>

namespace velx {

std::string status_text(std::uint32_t pulsePeriod, std::uint32_t buttonWord) {
    constexpr const char* kFormat =
        "[VEZIDE]\nversion=1.00\ncreated=12:58:55 Sep  4 2000\navailableDevices=1\n"
        "configuredDevices=1\navailableMask=0x0001\nconfiguredMask=0x0001\n\n[Device 0]\n"
        "port=unknown\nmanufacturer=Norvik Inc.\nmodel=Gyrovista %s\npulsePeriod=%04u\n"
        "buttons=%02d\nbuttonNames=%s\nbuttonStatus=0x%08X\nzoomToTranslate=1.0";
    char text[512];
    // A button word of 5, for example, appears as buttonStatus=0x00000005.
    int length = std::snprintf(text, sizeof text, kFormat, "GENERIC", pulsePeriod, 8,
                               "1 2 3 4 5 6 7 8", buttonWord);
    return std::string(text, static_cast<std::size_t>(length));
}

}  // namespace velx
