// A transport layer as someone outside the suite would write it, against the installed kit:
// it counts the events it is handed and delivers nothing.
#include <knt/layers.h>
#include <knt/status.h>

#include <cstring>

namespace {
const UdCtlTable* services = nullptr;
unsigned long eventsSeen = 0;
}  // namespace

KNT_EXPORT UdTransInfo* UdTransGetInfo(UdTransInfo* info) {
    if (!info) return nullptr;
    info->protocol = 99;
    info->group = 0;
    info->eventMask = 0xffffffffu;
    if (info->name) std::strncpy(info->name, "Counting transport", KNT_TRANSPORT_NAME_SIZE - 1);
    return info;
}

KNT_EXPORT KntHandle UdTransInit(const UdCtlTable* table, const UdDriverVersion*,
                                 const char* const*, std::uint32_t*, std::int32_t* failed) {
    services = table;
    if (failed) *failed = table ? 0 : 1;
    return 0;
}

KNT_EXPORT std::int32_t UdTransSendEvent(UdAppHandle*, KntEvent* event) {
    if (event) ++eventsSeen;
    return UD_OK;
}
