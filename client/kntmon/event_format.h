// One line of text or one JSON object per event, as kntmon prints them.
#pragma once

#include <string>

#include "mxapp.h"

namespace kntmon {

enum class Format { text, json };

std::string format_event(const MxEvent& event, Format format);

// Fills in the buttons that went down and up from the previous button event's state when a
// button event arrives without them (the driver's filter derives them; not every one does).
class ButtonTracker {
  public:
    void complete(MxEvent& event);

  private:
    std::uint32_t last_ = 0;
};

}  // namespace kntmon
