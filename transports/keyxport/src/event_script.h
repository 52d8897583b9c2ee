// The keystroke script a keystroke event carries, when it may be played.
#pragma once

#include "knt/records.h"

namespace keyxport {

// The script at the event's data area, or nullptr when its flags are set or its count is 0 or
// more than the data area holds (TL_MAX_EVENT_KEYS).
const TlKeyboardEventHeader* playable_script(const KntEvent& event);

}  // namespace keyxport
