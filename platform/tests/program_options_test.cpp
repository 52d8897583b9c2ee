/*
 * Tests answer_command_line, which scans argv once. It returns nullopt so the program goes on, or
 * an exit status after printing: 0 for help or version, and 2 for an unknown option, which also
 * prints the usage to standard error. run() places "prog" in front of the case's arguments and
 * captures both output streams around the call. The option list and ProgramUsage decide which
 * arguments count as options, whether one takes a value, and whether case matters.
 */
#include "plat/program_options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// -com takes a value, so the argument after it is skipped whatever it looks like.
constexpr plat::ProgramOption kOptions[] = {{"-quiet"}, {"-com", true}, {"--json"}};

struct Case {
    std::vector<const char*> arguments;  // after the program's name
    std::optional<int> status = std::nullopt;
    const char* out = "";  // what standard output begins with
    const char* err = "";  // what standard error begins with
};

std::optional<int> run(const Case& c, const plat::ProgramUsage& usage, std::string& out,
                       std::string& err) {
    // Puts "prog" in front as argv[0].
    std::vector<const char*> argv{"prog"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    // Captures stdout and stderr until the matching GetCaptured calls below.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    std::optional<int> status =
        plat::answer_command_line(static_cast<int>(argv.size()), argv.data(), usage);
    out = testing::internal::GetCapturedStdout();
    err = testing::internal::GetCapturedStderr();
    return status;
}

TEST(ProgramOptions, AnswersHelpVersionAndUnknownOptionsFirstComeFirst) {
    const plat::ProgramUsage usage{
        .name = "prog", .usage = "Usage: prog [-quiet]", .options = kOptions};
    // Scanning stops at the first argument that decides. "-quiet -h --bogus" gives 0 because -h
    // comes before --bogus. "-bogus --help" gives 2. "-com --help" gives nullopt because --help is
    // the value of -com.
    const Case cases[] = {
        {{}, std::nullopt, "", ""},
        {{"-quiet", "-com", "3", "file"}, std::nullopt, "", ""},
        {{"-"}, std::nullopt, "", ""},           // standard input, not an option
        {{"-com", "-5"}, std::nullopt, "", ""},  // a value, whatever it looks like
        {{"-com"}, std::nullopt, "", ""},        // the value missing is the program's to tell
        {{"--help"}, 0, "Usage: prog [-quiet]\n", ""},
        {{"-quiet", "-h", "--bogus"}, 0, "Usage: prog", ""},
        {{"--version"}, 0, "prog (Kinetra for Linux) ", ""},
        {{"-bogus", "--help"}, 2, "", "prog: unknown option -bogus\nUsage: prog [-quiet]\n"},
        {{"-QUIET"}, 2, "", "prog: unknown option -QUIET"},  // case counts unless told
        {{"-com", "--help"}, std::nullopt, "", ""},          // "--help" is the port here
    };
    for (const Case& c : cases) {
        std::string out, err;
        EXPECT_EQ(run(c, usage, out, err), c.status) << c.arguments.size() << " arguments";
        // rfind(prefix, 0) == 0 means out begins with the expected text.
        EXPECT_EQ(out.rfind(c.out, 0), 0u) << out;
        EXPECT_EQ(err.rfind(c.err, 0), 0u) << err;
        // An empty expectation requires exactly no output, not just any prefix.
        if (!*c.out) {
            EXPECT_EQ(out, "");
        }
        if (!*c.err) {
            EXPECT_EQ(err, "");
        }
    }
}

TEST(ProgramOptions, IgnoresCaseWhenToldAndLeavesOptionsToProgramsWithoutAList) {
    std::string out, err;
    const plat::ProgramUsage folding{
        .name = "prog", .usage = "Usage", .options = kOptions, .ignore_case = true};
    // With ignore_case, -QUIET and -Com match, and "1" is taken as the value of -Com.
    EXPECT_EQ(run({{"-QUIET", "-Com", "1"}}, folding, out, err), std::nullopt);

    // Without an option list, unknown options pass through to the program.
    const plat::ProgramUsage unchecked{.name = "tool", .usage = "Usage: tool FILE"};
    EXPECT_EQ(run({{"-anything", "x"}}, unchecked, out, err), std::nullopt);
    // --version is still answered after an unrecognized option.
    EXPECT_EQ(run({{"-anything", "--version"}}, unchecked, out, err), 0);
    EXPECT_EQ(out.rfind("tool (Kinetra for Linux) ", 0), 0u);
    EXPECT_EQ(out.back(), '\n');
    // The only newline is the last character, so the version is exactly one line.
    EXPECT_EQ(out.find('\n'), out.size() - 1);  // one line
}

}  // namespace
