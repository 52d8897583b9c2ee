/*
 * Answers the standard command-line requests before a program starts its work. Arguments are
 * scanned in order, and the first "--help", "-h" or "--version" prints and returns 0. An unknown
 * dash option returns 2 with the usage on standard error, but only when the usage lists options.
 * nullopt tells the caller to go on.
 */
#include "plat/program_options.h"

#include <cstdio>

#include "plat/ascii.h"

namespace plat {
namespace {

void print(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    // Ends the output with a line feed unless the text already has one; empty text prints nothing.
    if (!text.empty() && text.back() != '\n') std::fputc('\n', stream);
}

const ProgramOption* find_option(const ProgramUsage& usage, std::string_view argument) {
    for (const ProgramOption& option : usage.options) {
        if (usage.ignore_case ? ascii_iequal(option.name, argument) : option.name == argument)
            return &option;
    }
    return nullptr;
}

}  // namespace

std::optional<int> answer_command_line(int argc, const char* const* argv,
                                       const ProgramUsage& usage) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            print(stdout, usage.usage);
            return 0;
        }
        if (argument == "--version") {
            std::printf("%.*s (Kinetra for Linux) %s\n", static_cast<int>(usage.name.size()),
                        usage.name.data(), KNT_SUITE_VERSION);
            return 0;
        }
        // Plain words and a lone "-" pass unchecked, as does every argument when no options are
        // listed.
        if (usage.options.empty() || argument.size() < 2 || argument.front() != '-') continue;
        const ProgramOption* option = find_option(usage, argument);
        if (!option) {
            std::fprintf(stderr, "%.*s: unknown option %s\n", static_cast<int>(usage.name.size()),
                         usage.name.data(), argv[i]);
            print(stderr, usage.usage);
            return 2;
        }
        // Skips the option's value so that a value beginning with '-' is not mistaken for an
        // option.
        if (option->takes_value) ++i;
    }
    return std::nullopt;
}

}  // namespace plat
