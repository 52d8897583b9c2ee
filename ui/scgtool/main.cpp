// scgtool: checks, rewrites and tries out ".scg" profiles for people who edit them by hand.
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "plat/program_options.h"
#include "velmo/filter.h"
#include "velmo/keys.h"
#include "velmo/reader.h"
#include "velmo/writer.h"

namespace {

constexpr char kUsage[] = R"(Usage: scgtool check FILE
       scgtool rewrite IN OUT
       scgtool filter FILE SECTION TX TY TZ RX RY RZ
       scgtool keys TEXT
Checks, rewrites and tries out the Kinetra driver's ".scg" profiles.

  check FILE      the reader's result code on the first line, its meaning on the second;
                  exit status 0 only when the profile reads
  rewrite IN OUT  reads IN and writes it to OUT as the panels write profiles
  filter ...      the six values the motion filter makes of the raw axes TX to RZ with
                  device section SECTION (0 to 3) of the profile FILE
  keys TEXT       the key text as the profile writer writes it
  --help          this text
  --version       the version
)";

// Status 2 marks a bad command line, apart from 1 for a profile that cannot be read or written.
int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

// True only when the whole text is one decimal number within [min, max]. Empty text or "12x"
// leaves r.ptr short of the end and fails, and from_chars takes no leading "+" or space. When the
// number parses but lies outside the range, out still holds it, so use out only after true.
bool parse_int(std::string_view text, long min, long max, long& out) {
    auto r = std::from_chars(text.data(), text.data() + text.size(), out);
    return r.ec == std::errc() && r.ptr == text.data() + text.size() && out >= min && out <= max;
}

// Failures are reported on stderr with the code and its text. The reader's code is returned
// unchanged for the caller to compare with TL_READ_OK.
int read_profile(const char* path, velmo::TlConfig& config) {
    const int result = velmo::TlReadConfigFile(&config, path);
    if (result != velmo::TL_READ_OK)
        std::fprintf(stderr, "scgtool: cannot read %s: %d %s\n", path, result,
                     velmo::TlReadResultText(result));
    return result;
}

// Reads directly rather than through read_profile, so the two lines go to stdout on success and
// failure alike, with no stderr message.
int check(const char* path) {
    velmo::TlConfig config;
    const int result = velmo::TlReadConfigFile(&config, path);
    std::printf("%d\n%s\n", result, velmo::TlReadResultText(result));
    return result == velmo::TL_READ_OK ? 0 : 1;
}

// Nothing is written to OUT when reading IN fails.
int rewrite(const char* in, const char* out) {
    velmo::TlConfig config;
    if (read_profile(in, config) != velmo::TL_READ_OK) return 1;
    const int result = velmo::TlWriteConfigFile(&config, out);
    if (result != velmo::TL_WRITE_OK) {
        std::fprintf(stderr, "scgtool: cannot write %s (result %d)\n", out, result);
        return 1;
    }
    return 0;
}

// args starts at argv[2]: args[0] is FILE, args[1] SECTION and args[2..7] the axes TX to RZ. All
// numbers are checked before the profile is read, so a bad number exits with 2 without opening
// FILE.
int filter(char** args) {
    long section = 0;
    long axes[velmo::kAxes];
    if (!parse_int(args[1], 0, velmo::kSections - 1, section)) {
        std::fprintf(stderr, "scgtool: SECTION must be 0 to 3, not '%s'\n", args[1]);
        return 2;
    }
    for (int k = 0; k < velmo::kAxes; ++k) {
        // Axis values must fit the signed 16-bit range.
        if (!parse_int(args[2 + k], -32768, 32767, axes[k])) {
            std::fprintf(stderr, "scgtool: axis values are -32768 to 32767, not '%s'\n",
                         args[2 + k]);
            return 2;
        }
    }
    velmo::TlConfig config;
    if (read_profile(args[0], config) != velmo::TL_READ_OK) return 1;
    // Value-initialised, so every field other than type and the six axes is zero when filtered.
    KntEvent event{};
    event.type = MX_MOTION_EVENT;
    // Lists the axis fields in command-line order so one loop can fill them.
    std::int32_t* members[velmo::kAxes] = {&event.tx, &event.ty, &event.tz,
                                           &event.rx, &event.ry, &event.rz};
    for (int k = 0; k < velmo::kAxes; ++k) *members[k] = static_cast<std::int32_t>(axes[k]);
    // Filters the event in place; the line below prints what it leaves.
    velmo::TlFilterMotionEvent(event, config, static_cast<int>(section));
    std::printf("%d %d %d %d %d %d\n", event.tx, event.ty, event.tz, event.rx, event.ry, event.rz);
    return 0;
}

}  // namespace

// If plat::answer_command_line returns a value, that value is the exit status. Otherwise each
// command needs an exact argument count, and anything else gets the usage text with status 2, for
// example "scgtool check a b".
int main(int argc, char** argv) {
    if (std::optional<int> answered =
            plat::answer_command_line(argc, argv, {.name = "scgtool", .usage = kUsage}))
        return *answered;
    if (argc < 2) return usage();
    const std::string_view command = argv[1];
    if (command == "check" && argc == 3) return check(argv[2]);
    if (command == "rewrite" && argc == 4) return rewrite(argv[2], argv[3]);
    // Ten arguments: program, command, FILE, SECTION and six axes.
    if (command == "filter" && argc == 10) return filter(argv + 2);
    if (command == "keys" && argc == 3) {
        // Parsing and then writing back shows the text as the profile writer would store it.
        const velmo::TlKeySequence sequence = velmo::TlParseKeyText(argv[2]);
        std::printf("%s\n", velmo::TlWriteKeyText(&sequence).c_str());
        return 0;
    }
    return usage();
}
