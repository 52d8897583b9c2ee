/*
 * Turns one MxEvent into a single line, either space-separated name=value text or a flat JSON
 * object. format_event starts a Line with the event's type name and appends the fields that type
 * carries, using buttons, quoted and data_text so the same values are valid in both formats.
 * ButtonTracker keeps the last button mask between calls, so it must see every event in arrival
 * order before that event is formatted.
 */
#include "event_format.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace kntmon {
namespace {

// Upper bound on the bytes strnlen scans, so a text without a NUL is cut at 256 characters.
constexpr std::size_t kMaxDataText = 256;

// Bit numbers of a button mask: "1,3", or "-" in text and [] in JSON when none is set.
std::string buttons(std::uint32_t mask, Format format) {
    std::string out;
    // Lowest bit first: mask 0xA gives "1,3" in text and "[1,3]" in JSON, and mask 0 gives "-" or
    // "[]".
    for (int bit = 0; bit < 32; ++bit) {
        if (!(mask & (1u << bit))) continue;
        if (!out.empty()) out += ',';
        out += std::to_string(bit);
    }
    if (format == Format::json) return "[" + out + "]";
    return out.empty() ? "-" : out;
}

// The text an exception or out-of-band event carries from offset 4, up to its first NUL.
std::string_view data_text(const MxEvent& event) {
    const char* data = reinterpret_cast<const char*>(&event.buttonLast);
    return std::string_view(data, strnlen(data, kMaxDataText));
}

// Quoted, with control characters, quotes and backslashes escaped (valid in JSON too).
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (byte < 0x20 || byte >= 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

const char* type_name(std::int32_t type) {
    switch (type) {
        case MX_BUTTON_EVENT:
            return "button";
        case MX_MOTION_EVENT:
            return "motion";
        case MX_COMBO_EVENT:
            return "combo";
        case MX_ZERO_EVENT:
            return "zero";
        case MX_EXCEPTION_EVENT:
            return "exception";
        case MX_OUT_OF_BAND:
            return "out-of-band";
        case MX_ORIENTATION_EVENT:
            return "orientation";
        case MX_KEYSTROKE_EVENT:
            return "keystroke";
        default:
            return "unknown";
    }
}

// Collects "name=value" pairs (text) or "\"name\":value" members (JSON).
class Line {
  public:
    Line(Format format, std::int32_t type)
        : format_(format),
          text_(format == Format::json ? "{\"type\":" + quoted(type_name(type))
                                       : std::string(type_name(type))) {
        // A type outside the range from MX_BUTTON_EVENT to MX_KEYSTROKE_EVENT also records its
        // number: type 99 gives "unknown code=99" in text, or a "code":99 member in JSON.
        if (type < MX_BUTTON_EVENT || type > MX_KEYSTROKE_EVENT) add("code", std::to_string(type));
    }
    // The value is appended as is, so callers pass digits, a button list or an already quoted
    // string to keep the JSON valid.
    Line& add(const char* name, const std::string& value) {
        text_ += format_ == Format::json ? std::string(",\"") + name + "\":"
                                         : std::string(" ") + name + "=";
        text_ += value;
        return *this;
    }
    Line& add(const char* name, std::int32_t value) { return add(name, std::to_string(value)); }
    std::string done() { return format_ == Format::json ? text_ + "}" : text_; }

  private:
    Format format_;
    std::string text_;
};

}  // namespace

std::string format_event(const MxEvent& e, Format format) {
    Line line(format, e.type);
    const auto axes = [&] {
        line.add("tx", e.tx).add("ty", e.ty).add("tz", e.tz);
        line.add("rx", e.rx).add("ry", e.ry).add("rz", e.rz).add("period", e.period);
    };
    // Keystroke events and unrecognised types get no fields beyond the type (and the code).
    switch (e.type) {
        case MX_MOTION_EVENT:
            axes();
            break;
        case MX_COMBO_EVENT:
            axes();
            line.add("buttons", buttons(e.buttonCurrent, format));
            break;
        case MX_ZERO_EVENT:
            line.add("period", e.period);
            break;
        case MX_BUTTON_EVENT:
            line.add("pressed", buttons(e.buttonPressed, format))
                .add("released", buttons(e.buttonReleased, format))
                .add("buttons", buttons(e.buttonCurrent, format));
            break;
        case MX_ORIENTATION_EVENT:
            // A buttonLast of 1 prints right; any other value prints left.
            line.add("hand", quoted(e.buttonLast == 1 ? "right" : "left"));
            break;
        case MX_EXCEPTION_EVENT:
        case MX_OUT_OF_BAND:
            line.add("data", quoted(data_text(e)));
            break;
        default:
            break;
    }
    return line.done();
}

void ButtonTracker::complete(MxEvent& event) {
    if (event.type != MX_BUTTON_EVENT) return;
    // Derived only when the event carries neither mask: with last_ 0b011 and current 0b110,
    // pressed becomes 0b100 and released 0b001.
    if (event.buttonPressed == 0 && event.buttonReleased == 0) {
        event.buttonPressed = event.buttonCurrent & ~last_;
        event.buttonReleased = last_ & ~event.buttonCurrent;
    }
    // Updated on every button event, including those that arrived with their own masks, so the
    // next derivation compares against the latest state.
    last_ = event.buttonCurrent;
}

}  // namespace kntmon
