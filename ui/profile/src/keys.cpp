/*
 * Converts key sequences between the profile's text form, readable descriptions and keystroke
 * events. TlParseKeyText reads '+n:m' and '-n:m' key down and up items, '!n' pauses and 'fn:m'
 * function items into entries. TlWriteKeyText writes the same entries back as a quoted string.
 * TranslateTlKeyboardEvent renders a sequence for display, joining held Shift, Alt and Control to
 * the keys pressed with them. TlBuildKeystrokeEvent packs a header and the entries into an event's
 * data block.
 */
#include "velmo/keys.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

namespace velmo {
namespace {

bool is_digit(std::string_view text, std::size_t p) {
    return p < text.size() && text[p] >= '0' && text[p] <= '9';
}

// An unsigned decimal number at p (which holds a digit); saturates at the 32-bit maximum.
std::uint32_t read_number(std::string_view text, std::size_t& p) {
    // n * 10 + 9 with n at the 32-bit maximum still fits in 64 bits, so clamping at each step is
    // enough; e.g. "4294967296" reads as 4294967295.
    std::uint64_t n = 0;
    while (is_digit(text, p)) {
        n = std::min<std::uint64_t>(n * 10 + static_cast<std::uint64_t>(text[p] - '0'),
                                    std::numeric_limits<std::uint32_t>::max());
        ++p;
    }
    return static_cast<std::uint32_t>(n);
}

// ":m" after a token, or 0.
std::uint32_t read_suffix(std::string_view text, std::size_t& p) {
    // A ':' with no digit after it is left in place, and the parser then skips it as an unknown
    // character.
    if (p < text.size() && text[p] == ':' && is_digit(text, p + 1)) {
        ++p;
        return read_number(text, p);
    }
    return 0;
}

bool is_white(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

void append_number(std::string& out, std::uint32_t n) {
    // A 32-bit value has at most ten decimal digits, so the buffer has room.
    char buf[16];
    auto r = std::to_chars(buf, buf + sizeof buf, n);
    out.append(buf, r.ptr);
}

}  // namespace

TlKeySequence TlParseKeyText(std::string_view text) {
    TlKeySequence seq;
    // Each entry begins at one of these characters, so their count is the most entries the text
    // can yield.
    const auto limit = static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return c == '[' || c == '+' || c == '-' || c == '!' || c == 'f' || c == 'F';
    }));
    std::size_t p = 0;
    while (p < text.size() && seq.entries.size() < limit) {
        const char c = text[p];
        if (is_white(c)) {
            ++p;
            continue;
        }
        // '[' ends the sequence; anything after it is ignored.
        if (c == '[') break;
        TlKeyEntry e{};
        // A sign, '!' or 'f' counts only when a digit follows; otherwise that single character is
        // skipped like any other.
        if ((c == '+' || c == '-') && is_digit(text, p + 1)) {
            ++p;
            e.kind = c == '+' ? TL_KEY_DOWN : TL_KEY_UP;
            e.value = read_number(text, p);
            e.keyData = read_suffix(text, p);
            seq.entries.push_back(e);
        } else if (c == '!' && is_digit(text, p + 1)) {
            ++p;
            e.kind = TL_KEY_PAUSE;
            e.value = read_number(text, p);
            seq.entries.push_back(e);
        } else if ((c == 'f' || c == 'F') && is_digit(text, p + 1)) {
            ++p;
            const std::uint32_t n = read_number(text, p);
            e.value = read_suffix(text, p);
            // Only function items 1..32 exist; f0 would otherwise alias a pause.
            if (n >= 1 && n <= TL_KEY_FUNCTION_LAST - 4u) {
                // E.g. "f3:9" stores kind 7 with value 9.
                e.kind = static_cast<std::uint8_t>(n + 4);
                seq.entries.push_back(e);
            }
        } else {
            ++p;
        }
    }
    return seq;
}

std::string TlWriteKeyText(const TlKeySequence* sequence) {
    // A null, flagged or empty sequence is written as an empty quoted string.
    if (sequence == nullptr || sequence->flags != 0 || sequence->entries.empty()) return "\"\"";
    std::string out = "\"";
    for (const TlKeyEntry& e : sequence->entries) {
        // Each item is preceded by a space. Key data is written only when nonzero, and parsing
        // restores 0 when it is absent; e.g. a down item 65 with key data 30 gives " +65:30".
        // Kinds not handled here are dropped.
        if (e.kind == TL_KEY_UP || e.kind == TL_KEY_DOWN) {
            out += e.kind == TL_KEY_UP ? " -" : " +";
            append_number(out, e.value);
            if (e.keyData != 0) {
                out += ':';
                append_number(out, e.keyData);
            }
        } else if (e.kind == TL_KEY_PAUSE) {
            out += " !";
            append_number(out, e.value);
        } else if (e.kind >= TL_KEY_FUNCTION_FIRST && e.kind <= TL_KEY_FUNCTION_LAST) {
            out += " f";
            append_number(out, e.kind - 4u);
            out += ':';
            append_number(out, e.value);
        }
    }
    out += '"';
    return out;
}

// Modifier presses are held back, and each other key down prints the held modifiers as "<name>+"
// before its own name. A modifier released without having been printed, as when it is pressed and
// released alone, is printed then along with any others still held. Releases of other keys print
// nothing, and only pauses whose value is TL_PAUSE_SHOWN appear.
std::string TranslateTlKeyboardEvent(const TlKeySequence* sequence, TlEffects& effects) {
    if (sequence == nullptr || sequence->flags != 0) {
        effects.log("Velmo->TranslateTlKeyboardEvent: Keyboard event invalid.\n");
        return {};
    }
    struct Modifier {
        std::uint32_t vk;
        std::string name;
        bool down = false;
        bool shown = false;
    };
    // Shift, Alt, Control, named by their scan codes.
    Modifier mods[3] = {{TL_VK_SHIFT, effects.key_name(0x2Au << 16)},
                        {TL_VK_MENU, effects.key_name(0x38u << 16)},
                        {TL_VK_CONTROL, effects.key_name(0x1Du << 16)}};
    auto find = [&](std::uint32_t vk) -> Modifier* {
        for (Modifier& m : mods)
            if (m.vk == vk) return &m;
        return nullptr;
    };
    std::string out;
    auto show_down = [&](const Modifier* except) {
        for (Modifier& m : mods) {
            if (&m == except || !m.down) continue;
            out += "<" + m.name + ">+";
            m.shown = true;
        }
    };
    for (const TlKeyEntry& e : sequence->entries) {
        Modifier* mod = find(e.value);
        if (e.kind == TL_KEY_DOWN) {
            if (mod != nullptr) {
                mod->down = true;
                mod->shown = false;
                continue;
            }
            show_down(nullptr);
            const std::string name = effects.key_name(e.keyData);
            // Names longer than one character go in angle brackets.
            out += name.size() > 1 ? "<" + name + ">" : name;
            out += ' ';
        } else if (e.kind == TL_KEY_UP && mod != nullptr) {
            mod->down = false;
            if (!mod->shown) {
                show_down(mod);
                out += "<" + mod->name + "> ";
            }
        } else if (e.kind == TL_KEY_PAUSE && e.value == TL_PAUSE_SHOWN) {
            out += effects.text(62) + " ";
        }
    }
    return out;
}

void TlBuildKeystrokeEvent(const TlKeySequence& sequence, KntEvent& event) {
    // The event is zeroed first, so the bytes after the copied entries are zero.
    std::memset(&event, 0, sizeof event);
    event.type = MX_KEYSTROKE_EVENT;
    TlKeyboardEventHeader header{};
    header.flags = sequence.flags;
    // Entries beyond TL_MAX_EVENT_KEYS are dropped.
    header.count = static_cast<std::uint32_t>(
        std::min<std::size_t>(sequence.entries.size(), TL_MAX_EVENT_KEYS));
    auto data = knt_event_data(event);
    std::memcpy(data.data(), &header, sizeof header);
    if (header.count != 0)  // an empty sequence's entries may be a null pointer
        std::memcpy(data.data() + sizeof header, sequence.entries.data(),
                    header.count * sizeof(TlKeyEntry));
}

}  // namespace velmo
