/*
 * Builds the sudo command line that repeats the program's arguments, single-quoting empty words
 * and those with a space, quote, backslash, dollar or backtick.
 */
#include "administrator.h"

namespace config {
namespace {

std::string quoted(const std::string& word) {
    if (!word.empty() && word.find_first_of(" '\"\\$`") == std::string::npos) return word;
    std::string text = "'";
    // An inner quote closes the quoting, adds an escaped quote and reopens it: it's becomes
    // 'it'\''s'.
    for (char c : word) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return text + "'";
}

}  // namespace

std::string administrator_command(const std::string& program_dir,
                                  const std::vector<std::string>& args) {
    std::string command = "sudo " + quoted(program_dir + "/config");
    for (const std::string& arg : args) command += " " + quoted(arg);
    return command;
}

}  // namespace config
