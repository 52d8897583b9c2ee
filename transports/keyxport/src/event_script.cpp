#include "event_script.h"

#include <cstring>

namespace keyxport {

const TlKeyboardEventHeader* playable_script(const KntEvent& event) {
    const auto data = knt_event_data(event);
    TlKeyboardEventHeader header;
    std::memcpy(&header, data.data(), sizeof header);
    // A larger count would make the synthesiser read past the event.
    if (header.flags != 0 || header.count == 0 || header.count > TL_MAX_EVENT_KEYS) return nullptr;
    return reinterpret_cast<const TlKeyboardEventHeader*>(data.data());
}

}  // namespace keyxport
