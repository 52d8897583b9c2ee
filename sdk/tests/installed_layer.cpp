// A device layer as someone outside the suite would write it, built against the installed kit
// alone: a line device on a serial port that sends "M tx ty tz rx ry rz" and "B buttons", each
// ended by a carriage return. The port's input handle is the server's wait handle.
#include <knt/layer_kit.h>
#include <knt/layers.h>
#include <knt/status.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {
KntKitHandle port = 0;
KntKitHandle input = 0;
std::string pending;
std::uint32_t buttons = 0;
UdDeviceInfo opened{};

// One line as an event; false for a line this device does not send.
bool parse_line(const std::string& line, KntEvent& event) {
    std::memset(&event, 0, sizeof event);
    int v[6];
    unsigned mask = 0;
    if (std::sscanf(line.c_str(), "M %d %d %d %d %d %d", &v[0], &v[1], &v[2], &v[3], &v[4],
                    &v[5]) == 6) {
        event.type = MX_MOTION_EVENT;
        event.tx = v[0], event.ty = v[1], event.tz = v[2];
        event.rx = v[3], event.ry = v[4], event.rz = v[5];
        event.period = 16;
        return true;
    }
    if (std::sscanf(line.c_str(), "B %x", &mask) == 1) {
        event.type = MX_BUTTON_EVENT;
        event.buttonLast = buttons;
        event.buttonCurrent = mask;
        event.buttonPressed = mask & ~buttons;
        event.buttonReleased = buttons & ~mask;
        buttons = mask;
        return true;
    }
    return false;
}
}  // namespace

KNT_EXPORT UdDevLayerInfo* UdDevGetInfo(UdDevLayerInfo* info) {
    info->supportedTypes = 1u << 20;
    std::snprintf(info->familyName, sizeof info->familyName, "Line device");
    return info;
}

KNT_EXPORT std::int32_t UdDevInit(const UdCtlTable*, const UdDriverVersion*, const char* const*) {
    return UD_OK;
}

KNT_EXPORT std::int32_t UdDevOpen(UdDeviceInfo* info) {
    port = KntKitOpenPort(info->portName, 9600);
    if (port == 0) return UD_NOT_OPEN;
    input = KntKitPortInputHandle(port);
    info->deviceType = 20;
    info->numButtons = 2;
    info->numDof = 6;
    std::snprintf(info->deviceName, sizeof info->deviceName, "Line device");
    std::snprintf(info->firmware, sizeof info->firmware, "1.0");
    info->versionMajor = 1;
    info->orientation = 1;
    info->waitHandle = input;
    opened = *info;
    return UD_OK;
}

KNT_EXPORT std::int32_t UdDevGetCurrentDeviceInfo(UdDeviceInfo* info) {
    *info = opened;
    return port != 0 ? UD_OK : UD_NOT_OPEN;
}

KNT_EXPORT std::int32_t UdDevParse(KntEvent* event) {
    for (;;) {
        if (auto end = pending.find('\r'); end != std::string::npos) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            return parse_line(line, *event) ? UD_IS_EVENT : UD_SKIP_EVENT;
        }
        char bytes[256];
        const std::int32_t n = KntKitReadPort(port, bytes, sizeof bytes);
        if (n < 0) return KntKitPortLost(port) ? UD_NOT_OPEN : UD_ERROR;
        if (n == 0) return UD_OK;
        pending.append(bytes, static_cast<std::size_t>(n));
    }
}

KNT_EXPORT std::int32_t UdDevClose() {
    if (input != 0) KntKitCloseHandle(input);
    if (port != 0) KntKitClosePort(port);
    port = input = 0;
    return UD_OK;
}

KNT_EXPORT std::int32_t UdDevTerm() {
    return UD_OK;
}
KNT_EXPORT std::int32_t UdDevReset() {
    return UD_OK;
}
KNT_EXPORT std::int32_t UdDevBeep(const char*) {
    return UD_UNSUPPORTED;
}
KNT_EXPORT std::int32_t UdDevRezero() {
    return UD_OK;
}
KNT_EXPORT std::int32_t UdDevOutOfBand(const void*) {
    return UD_UNSUPPORTED;
}
