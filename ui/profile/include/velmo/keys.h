// Key texts: the key sequences of button-character entries as written in profiles.
#pragma once

#include <string>
#include <string_view>

#include "velmo/effects.h"
#include "velmo/profile.h"

namespace velmo {

inline constexpr std::uint32_t TL_VK_SHIFT = 16;
inline constexpr std::uint32_t TL_VK_CONTROL = 17;
inline constexpr std::uint32_t TL_VK_MENU = 18;       // Alt
inline constexpr std::uint32_t TL_PAUSE_SHOWN = 500;  // the one pause the display names

// Parses a key text: "+n[:m]" press, "-n[:m]" release, "!n" pause, "fN[:m]" function item
// (N 1..32); '[' ends the sequence; anything else is skipped.
TlKeySequence TlParseKeyText(std::string_view text);

// The writer's form: "\"\"" for a missing, invalid or empty sequence, else the items in
// double quotes, each after a blank.
std::string TlWriteKeyText(const TlKeySequence* sequence);

// The display text of a sequence for the panels (modifiers in angle brackets joined by '+').
std::string TranslateTlKeyboardEvent(const TlKeySequence* sequence, TlEffects& effects);

// Fills a keystroke event with the sequence, cut to TL_MAX_EVENT_KEYS entries.
void TlBuildKeystrokeEvent(const TlKeySequence& sequence, KntEvent& event);

}  // namespace velmo
