/*
 * Parses the upper-cased server command line by plain substring search: the switches for
 * handedness and beeping, and a rate read from the word that follows the rate option.
 */
#include "options.h"

#include <algorithm>
#include <cctype>

namespace velmo {
namespace {

// Bounds of a given rate, in events per second.
constexpr int kMinRate = 10;
constexpr int kMaxRate = 60;

// Matches anywhere in the text, including inside a longer word.
bool has(std::string_view text, std::string_view option) {
    return text.find(option) != std::string_view::npos;
}

bool blank(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// The word after the option word "-EPS..." starting at `at`, when it is all digits.
bool rate_after(std::string_view text, std::size_t at, int& rate) {
    while (at < text.size() && !blank(text[at])) ++at;
    while (at < text.size() && blank(text[at])) ++at;
    std::size_t end = at;
    while (end < text.size() && !blank(text[end])) ++end;
    const std::string_view word = text.substr(at, end - at);
    if (word.empty() || !std::all_of(word.begin(), word.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c)) != 0;
        }))
        return false;
    long value = 0;
    // The value is capped at 1000 while the digits are read, so a long digit string cannot
    // overflow. For example, "999999" becomes 1000 and then is clamped to 60, and "5" is clamped
    // to 10.
    for (char c : word) value = std::min<long>(value * 10 + (c - '0'), 1000);
    rate = static_cast<int>(std::clamp<long>(value, kMinRate, kMaxRate));
    return true;
}

}  // namespace

// Only ASCII a-z is changed.
std::string upper_command_line(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

LayerOptions read_options(std::string_view text, int handedness) {
    LayerOptions o;
    o.handedness = handedness;
    if (has(text, "-RIGHT") || has(text, "/RIGHT")) {
        o.handedness = 1;
        o.orientationLocked = true;
        o.logs.emplace_back(
            "Velmo->VelmoInit: UI Will remain in RIGHT orientation by command line -right\n");
    }
    // Checked after RIGHT, so when both are given LEFT wins, and both lines are logged.
    if (has(text, "-LEFT") || has(text, "/LEFT")) {
        o.handedness = 0;
        o.orientationLocked = true;
        o.logs.emplace_back(
            "Velmo->VelmoInit: UI Will remain in LEFT orientation by command line -left\n");
    }
    if (has(text, "-NOBEEP") || has(text, "/NOBEEP")) {
        o.beep = false;
        o.logs.emplace_back("Velmo->VelmoInit: UI Beeping disabled by command line -nobeep\n");
    }
    // "/EPS" is searched for only when no "-EPS" is present, and only the first occurrence counts.
    // A word that is not all digits, such as "-EPS FAST", leaves rateGiven false.
    std::size_t eps = text.find("-EPS");
    if (eps == std::string_view::npos) eps = text.find("/EPS");
    if (eps != std::string_view::npos) o.rateGiven = rate_after(text, eps, o.rate);
    return o;
}

}  // namespace velmo
