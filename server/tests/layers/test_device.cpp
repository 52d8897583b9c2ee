// A device layer without a port: it reports the types and the device its settings name, can
// fail its init or open, and records every call. With "parse=<status>" its wait handle is
// always signalled and every parse answers that status; with "motion=<value>" it delivers one
// motion event of period 1 with every axis at that value. Built without UdDevGetCurrentDeviceInfo
// when TEST_OMIT_CURRENT_INFO is defined.
#include <cstdio>
#include <cstring>
#include <string>

#include "knt/layers.h"
#include "plat/event.h"
#include "test_layer.h"

namespace {
bool g_open = false;
bool g_motion_pending = false;
}  // namespace

KNT_EXPORT UdDevLayerInfo* UdDevGetInfo(UdDevLayerInfo* info) {
    info->supportedTypes = static_cast<std::uint32_t>(test_layer::number("types", 0x2006));
    std::snprintf(info->familyName, sizeof info->familyName, "%s",
                  test_layer::setting("name", "Test device layer").c_str());
    return info;
}

KNT_EXPORT std::int32_t UdDevInit(const UdCtlTable*, const UdDriverVersion* version,
                                  const char* const* commandLine) {
    test_layer::record("UdDevInit " + std::string(version->name) + " " +
                       (commandLine && *commandLine ? *commandLine : "(none)"));
    return test_layer::setting("fail") == "init" ? UD_ERROR : UD_OK;
}

KNT_EXPORT std::int32_t UdDevOpen(UdDeviceInfo* info) {
    test_layer::record("UdDevOpen " + std::string(info->portName));
    if (test_layer::setting("fail") == "open") return UD_NOT_OPEN;
    info->deviceType = static_cast<std::int32_t>(test_layer::number("type", 13));
    info->numButtons = 12;
    info->numDof = 6;
    info->canBeep = 1;
    std::snprintf(info->deviceName, sizeof info->deviceName, "Test device");
    std::snprintf(info->firmware, sizeof info->firmware, "test firmware 1.2");
    info->versionMajor = 1;
    info->versionMinor = 2;
    info->orientation = 1;
    if (!test_layer::setting("parse").empty()) info->waitHandle = plat::create_event(true, true);
    if (!test_layer::setting("motion").empty()) {
        info->waitHandle = plat::create_event(false, true);  // taken by the first wait
        g_motion_pending = true;
    }
    g_open = true;
    return UD_OK;
}

KNT_EXPORT std::int32_t UdDevClose() {
    test_layer::record("UdDevClose");
    g_open = false;
    return UD_OK;
}

KNT_EXPORT std::int32_t UdDevParse(KntEvent* event) {
    if (g_motion_pending) {
        g_motion_pending = false;
        const auto value = static_cast<std::int32_t>(test_layer::number("motion", 0));
        *event = KntEvent{};
        event->type = MX_MOTION_EVENT;
        event->tx = event->ty = event->tz = event->rx = event->ry = event->rz = value;
        event->period = 1;
        return UD_IS_EVENT;
    }
    return static_cast<std::int32_t>(test_layer::number("parse", UD_OK));
}
KNT_EXPORT std::int32_t UdDevReset() {
    return UD_OK;
}

KNT_EXPORT std::int32_t UdDevBeep(const char* pattern) {
    test_layer::record("UdDevBeep " + std::string(pattern));
    return g_open ? UD_OK : UD_NOT_OPEN;
}

KNT_EXPORT std::int32_t UdDevRezero() {
    return UD_OK;
}
KNT_EXPORT std::int32_t UdDevOutOfBand(const void*) {
    return UD_OK;
}

KNT_EXPORT std::int32_t UdDevTerm() {
    test_layer::record("UdDevTerm");
    return UD_OK;
}

#ifndef TEST_OMIT_CURRENT_INFO
KNT_EXPORT std::int32_t UdDevGetCurrentDeviceInfo(UdDeviceInfo*) {
    return UD_OK;
}
#endif
