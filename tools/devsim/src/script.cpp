/*
 * Parses the simulator's script language, one line into one Command, and provides the escape and
 * display helpers that go with it. parse_command strips the comment and any trailing spaces, then
 * splits the line into words. It first looks the verb up in a table of numeric verbs with their
 * allowed value counts, then in a table of text verbs whose argument is decoded by unescape. Flag
 * verbs, firmware and quit are handled directly after that. printable works in the other direction
 * and turns received bytes into one readable line.
 */
#include "script.h"

#include <charconv>
#include <cstdio>

namespace devsim {

// parse_command accepts any int for these verbs, so the axis, period and button ranges stated here
// are not enforced while parsing.
const char* const kScriptHelp = R"(Script commands (one per line; '#' starts a comment):
  motion TX TY TZ RX RY RZ [PERIOD]  a motion report, axes -32768..32767, period 0..2047
                                     (default 16)
  zero [PERIOD]                      an all-zero motion report
  buttons [N ...]                    the buttons now held down (none: all released);
                                     1-10, and 11 and 12 on the 1400
  orientation left|right             1400: switch the grip (sends a button report)
  powerup [TEXT]                     a power-up report '@TEXT'
  lfpowerup [TEXT]                   1210/1310: a power-up report after a line feed
  firmware MAJOR.MINOR               send a firmware reply with this version and report it
                                     from now on (1210/1310 reclassification)
  raw TEXT                           bytes sent unchanged (\r \n \t \\ \" \xHH escapes)
  packet TEXT                        bytes escaped as the device does, then a carriage return
  pause MS                           wait, still answering the host
  await COMMAND                      wait until the host has sent COMMAND (escapes as raw)
  partial N                          answer the next identification query with N bytes only
  silent on|off                      stop or resume answering queries
  deaf on|off                        stop or resume reading what the host sends (its
                                     commands pile up in the line until the line is full)
  unplug MS                          hang up (the line's device goes away, its link dangles),
                                     then come back after MS on a new line under the same
                                     link (later lines wait for it)
  quit                               hang up the line and exit
TEXT may be quoted with double quotes.
)";

namespace {

// Runs of spaces or tabs produce no empty words; the views point into line, so line must outlive
// the result.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

// The whole word must be consumed, so "12x" fails; from_chars also rejects a leading '+' and
// values out of int range.
bool number(std::string_view word, int& value) {
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    return ec == std::errc() && end == word.data() + word.size();
}

// Returns -1 for any character that is not a hex digit, which unescape treats as a bad escape.
int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Quotes are stripped only when they are at both ends, so a lone quote stays as a literal;
// "\"ab\\x41\"" decodes to abA.
bool unescape(std::string_view text, std::string& out) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // A backslash as the last character has nothing to escape and fails.
        if (++i == text.size()) return false;
        switch (text[i]) {
            case 'r':
                out += '\r';
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case '\\':
                out += '\\';
                break;
            case '"':
                out += '"';
                break;
            case 'x': {
                // Each digit is read only when it lies inside text; "\x4" at the end gives -1 and
                // fails.
                int high = i + 1 < text.size() ? hex(text[i + 1]) : -1;
                int low = i + 2 < text.size() ? hex(text[i + 2]) : -1;
                if (high < 0 || low < 0) return false;
                out += static_cast<char>(high * 16 + low);
                i += 2;
                break;
            }
            default:
                return false;
        }
    }
    return true;
}

// Backslash is doubled so a literal backslash can't be mistaken for an escape; bytes 0x7F and
// above are hex-escaped like control bytes.
std::string printable(std::string_view bytes) {
    std::string out;
    for (char c : bytes) {
        auto b = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (b >= 0x20 && b < 0x7F) {
            out += c;
        } else {
            // Five bytes hold a backslash, an x, two hex digits and the terminating NUL.
            char code[5];
            std::snprintf(code, sizeof code, "\\x%02X", b);
            out += code;
        }
    }
    return out;
}

bool parse_command(std::string_view line, Command& command, std::string& error) {
    // Resetting first means a blank or comment-only line returns true with kind none and empty
    // fields.
    command = Command{};
    // A '#' starts a comment only when no double quote comes before it, so raw "a#b" keeps its
    // '#'.
    if (auto hash = line.find('#'); hash != std::string_view::npos && line.find('"') > hash)
        line = line.substr(0, hash);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    auto w = words(line);
    if (w.empty()) return true;
    std::string_view verb = w[0];
    // The verb is the first word and is preceded only by blanks, so its first occurrence is the
    // verb itself; rest keeps the raw text after it, inner spaces included.
    std::string_view rest = line.substr(line.find(verb) + verb.size());
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);

    using Kind = Command::Kind;
    struct Verb {
        const char* name;
        Kind kind;
        std::size_t min_numbers, max_numbers;
    };
    // Each entry gives the allowed count of values: "motion 1 2 3" has 3 of the required 6 to 7
    // and is rejected.
    constexpr Verb numeric[] = {
        {"motion", Kind::motion, 6, 7},    {"zero", Kind::zero, 0, 1},
        {"buttons", Kind::buttons, 0, 12}, {"pause", Kind::pause, 1, 1},
        {"partial", Kind::partial, 1, 1},  {"unplug", Kind::unplug, 1, 1},
    };
    for (const auto& v : numeric) {
        if (verb != v.name) continue;
        command.kind = v.kind;
        // Every word is checked as a number before the count, so "buttons 1 x" reports "not a
        // number: x" rather than a count error.
        for (std::size_t i = 1; i < w.size(); ++i) {
            int value = 0;
            if (!number(w[i], value)) {
                error = "not a number: " + std::string(w[i]);
                return false;
            }
            command.numbers.push_back(value);
        }
        if (command.numbers.size() < v.min_numbers || command.numbers.size() > v.max_numbers) {
            error = std::string(v.name) + ": wrong number of values";
            return false;
        }
        return true;
    }
    // The whole rest of the line is decoded, so unquoted text may contain spaces, and an empty
    // rest gives empty text.
    constexpr std::pair<const char*, Kind> textual[] = {
        {"powerup", Kind::power_up}, {"lfpowerup", Kind::lf_power_up}, {"raw", Kind::raw},
        {"packet", Kind::packet},    {"await", Kind::await},
    };
    for (const auto& [name, kind] : textual) {
        if (verb != name) continue;
        command.kind = kind;
        if (!unescape(rest, command.text)) {
            error = "bad escape in: " + std::string(rest);
            return false;
        }
        return true;
    }
    if (verb == "orientation" || verb == "silent" || verb == "deaf") {
        bool orientation = verb == "orientation";
        command.kind =
            orientation ? Kind::orientation : (verb == "silent" ? Kind::silent : Kind::deaf);
        // flag is true for right or on; any other word, or a missing or extra word, is an error.
        std::string_view yes = orientation ? "right" : "on", no = orientation ? "left" : "off";
        if (w.size() != 2 || (w[1] != yes && w[1] != no)) {
            error = std::string(verb) + ": expected " + std::string(yes) + " or " + std::string(no);
            return false;
        }
        command.flag = w[1] == yes;
        return true;
    }
    if (verb == "firmware") {
        command.kind = Kind::firmware;
        int major = 0, minor = 0;
        // The version must be exactly one word with a dot; "2.60" gives {2, 60}, and because the
        // minor part is parsed as an int, "2.06" gives {2, 6}.
        auto dot = w.size() == 2 ? w[1].find('.') : std::string_view::npos;
        if (dot == std::string_view::npos || !number(w[1].substr(0, dot), major) ||
            !number(w[1].substr(dot + 1), minor)) {
            error = "firmware: expected MAJOR.MINOR";
            return false;
        }
        command.numbers = {major, minor};
        return true;
    }
    // quit takes no arguments; "quit now" falls through to the unknown-command error.
    if (verb == "quit" && w.size() == 1) {
        command.kind = Kind::quit;
        return true;
    }
    // The error shows the line after its comment and trailing spaces were stripped.
    error = "unknown command: " + std::string(line);
    return false;
}

}  // namespace devsim
