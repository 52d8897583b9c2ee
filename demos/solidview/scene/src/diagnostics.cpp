/*
 * Formats diagnostic messages printf-style, escapes control bytes and malformed UTF-8 in them, and
 * passes the result to an installable sink, or to stderr when no sink is set. The sink is one
 * function-local static: SetDiagnosticSink swaps it and Diagnostic reads it on every call.
 * EscapeControls calls Utf8Length so that well-formed multi-byte characters pass through
 * unchanged, while everything else outside printable ASCII is written as hex.
 */
#include "solidview/diagnostics.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

namespace solidview {

namespace {

// A function-local static is built on first use, so a diagnostic written while another file's
// statics are being initialised still finds it.
DiagnosticSink& Sink() {
    static DiagnosticSink sink;
    return sink;
}

// Length of the well-formed UTF-8 sequence at `s`, or 0. C1 controls (U+0080 to U+009F) count
// as malformed: a terminal acts on them like on ESC.
std::size_t Utf8Length(std::string_view s) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = b(0);
    std::size_t n = 0;
    std::uint32_t min = 0, code = 0;
    // Lead bytes 0x80 to 0xC1 and 0xF5 to 0xFF fall through to the 0 return. `min` is the smallest
    // code point each length may carry, so overlong forms such as E0 80 80 fail the range check
    // below.
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2, min = 0xA0, code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3, min = 0x800, code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4, min = 0x10000, code = lead & 0x07u;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the text is refused, and its bytes are escaped one by
    // one.
    if (s.size() < n) return 0;
    for (std::size_t i = 1; i < n; ++i) {
        if ((b(i) & 0xC0) != 0x80) return 0;
        code = code << 6 | (b(i) & 0x3Fu);
    }
    // Example: C2 A0 gives 0x02 << 6 | 0x20 = 0xA0 and passes; C2 85 gives 0x85, which is below
    // min, so both bytes are escaped. Surrogates and values above 0x10FFFF are refused too.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return n;
}

}  // namespace

std::string EscapeControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Only the line feed and printable ASCII pass as they are; tab, carriage return and DEL
        // are escaped.
        if (c == '\n' || (c >= 0x20 && c < 0x7F)) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        if (const std::size_t n = c >= 0x80 ? Utf8Length(text.substr(i)) : 0; n > 0) {
            out.append(text.substr(i, n));
            i += n;
            continue;
        }
        // Each refused byte becomes four characters; ESC (0x1B), for example, becomes \x1b.
        static constexpr char kHex[] = "0123456789abcdef";
        out += "\\x";
        out += kHex[c >> 4];
        out += kHex[c & 15];
        ++i;
    }
    return out;
}

DiagnosticSink SetDiagnosticSink(DiagnosticSink sink) {
    // The previous sink is returned so that a caller can put it back later.
    return std::exchange(Sink(), std::move(sink));
}

void Diagnostic(const char* format, ...) {
    char small[512];
    std::va_list args;
    va_start(args, format);
    std::va_list again;
    // The first vsnprintf consumes `args`, so the copy is kept for a second pass when the text
    // needs more than 512 bytes.
    va_copy(again, args);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    std::string text;
    if (n >= 0 && static_cast<std::size_t>(n) >= sizeof small) {
        // n excludes the terminator, so one more byte is made room for and then dropped; a
        // formatting error (n < 0) leaves the text empty.
        text.resize(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        text.pop_back();
    } else if (n >= 0) {
        text.assign(small, static_cast<std::size_t>(n));
    }
    va_end(again);
    // Names and values from a model file end up here; none may drive the terminal or the window.
    text = EscapeControls(text);
    if (Sink())
        Sink()(text);
    else
        std::fputs(text.c_str(), stderr);
}

}  // namespace solidview
