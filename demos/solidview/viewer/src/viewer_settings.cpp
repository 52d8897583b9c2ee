/*
 * Joins argv into one line and sets ViewerSettings from it through substring tests. Flags, choices
 * and value options all search the whole line, so an option name inside a file name or a longer
 * option also counts.
 */
#include "solidview/viewer_settings.h"

#include <charconv>
#include <cstdlib>
#include <string>

namespace solidview {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The blank-separated word that follows the first space after the option's name.
std::string_view ValueAfter(std::string_view line, std::size_t optionEnd) {
    // The value is taken after the first space at or after the option's end; "-width640 800" gives
    // "800". With no space after it the result is empty and the setting stays.
    std::size_t at = line.find(' ', optionEnd);
    if (at == std::string_view::npos) return {};
    while (at < line.size() && IsBlank(line[at])) ++at;
    std::size_t end = at;
    while (end < line.size() && !IsBlank(line[end])) ++end;
    return line.substr(at, end - at);
}

// Leading number of the word, as a scanf conversion would read it.
void ScanInt(std::string_view word, int& out) {
    // from_chars rejects a leading '+', which scanf accepts, so it is dropped here. Parsing stops
    // at the first non-digit ("640x" gives 640), and an out-of-range number leaves `out`
    // unchanged.
    if (!word.empty() && word[0] == '+') word.remove_prefix(1);
    int value = 0;
    if (std::from_chars(word.data(), word.data() + word.size(), value).ec == std::errc())
        out = value;
}

void ScanFloat(std::string_view word, float& out) {
    const std::string text(word);
    char* end = nullptr;
    // The copy is needed because strtof requires a terminated string. If nothing converts, end
    // equals the start and the setting stays.
    const float value = std::strtof(text.c_str(), &end);
    if (end != text.c_str()) out = value;
}

}  // namespace

std::string JoinCommandLine(int argc, const char* const* argv) {
    std::string line;
    for (int i = 0; i < argc; ++i) {
        if (i > 0) line += ' ';
        line += argv[i];
    }
    return line;
}

void ApplyCommandLine(std::string_view line, ViewerSettings& s) {
    // This also matches inside the program name or a file name; "-file my-cullfile" sets culling.
    auto found = [&](std::string_view name) { return line.find(name) != std::string_view::npos; };
    auto flag = [&](std::string_view on, std::string_view off, int& setting) {
        if (found(on)) setting = 1;
        if (found(off)) setting = 0;
    };
    // The value is read after the first occurrence of the name only.
    auto value = [&](std::string_view name) -> std::string_view {
        const std::size_t at = line.find(name);
        return at == std::string_view::npos ? std::string_view{}
                                            : ValueAfter(line, at + name.size());
    };
    auto choice = [&](std::string_view name, int& setting, int chosen) {
        if (found(name)) setting = chosen;
    };

    // A line with both the on and the off name gives 0. "-nokeepinview" holds "-keepinview" and
    // "-flatnorm" holds "-flat", so these also act on the shorter option.
    flag("-wireframe", "-shaded", s.wireframe);
    flag("-cull", "-nocull", s.culling);
    flag("-lit", "-unlit", s.lighting);
    flag("-smooth", "-flat", s.smoothShading);
    flag("-keepinview", "-nokeepinview", s.keepInView);
    flag("-beep", "-quiet", s.beeping);
    flag("-invertnorm", "-stdnorm", s.invertNormals);
    flag("-smoothnorm", "-flatnorm", s.smoothNormals);
    flag("-reverseorder", "-stdorder", s.reverseOrder);
    // "-selobject" contains "-object", so selecting an entity also chooses object control unless
    // "-eyepoint" is present.
    choice("-object", s.controlMode, 0);
    choice("-eyepoint", s.controlMode, 1);
    if (found("-selobject")) ScanInt(value("-selobject"), s.selected);
    choice("-jndv1", s.fileType, 2);
    choice("-jndv2", s.fileType, 3);
    // "-dxf" is tested last, so it wins over the JND choices.
    choice("-dxf", s.fileType, 1);
    if (found("-file")) {
        if (const std::string_view name = value("-file"); !name.empty()) s.fileName = name;
    }
    if (found("-name")) {
        if (const std::string_view name = value("-name"); !name.empty()) s.caption = name;
    }
    choice("-less", s.depthFunc, 0);
    choice("-lequal", s.depthFunc, 1);
    choice("-gequal", s.depthFunc, 2);
    choice("-greater", s.depthFunc, 3);
    choice("-fastantia", s.antialias, 1);
    choice("-niceantia", s.antialias, 2);
    // "-noantia" is tested last, so it overrides both antialias modes.
    choice("-noantia", s.antialias, 0);
    if (found("-width")) ScanInt(value("-width"), s.width);
    if (found("-height")) ScanInt(value("-height"), s.height);
    // "-3dfx" is tested after the width and height values, so it overrides them.
    if (found("-3dfx")) s.width = 640, s.height = 480;
    if (found("-fov")) ScanFloat(value("-fov"), s.fov);
    if (found("-znear")) ScanFloat(value("-znear"), s.zNear);
    if (found("-zfar")) ScanFloat(value("-zfar"), s.zFar);
}

}  // namespace solidview
