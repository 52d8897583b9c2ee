// Runs test code as another user, to show what a hostile local user can and cannot do.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace knt_test {

// The uid and gid a child drops to ("nobody"); nullopt when this process cannot switch users
// (it does not run as root), so the caller skips.
std::optional<unsigned> other_uid();

// Runs `body` in a forked child that has dropped to other_uid() and returns its exit code
// (body's result, or 128+signal); -1 when the child could not be started or switch users.
int run_as_other_user(const std::function<int()>& body);

// The program and arguments that run `program` as an ordinary user: unchanged when this process
// is no root, else through setpriv as other_uid() without supplementary groups; nullopt when
// it runs as root and setpriv is missing.
std::optional<std::vector<std::string>> as_ordinary_user(const std::string& program,
                                                         std::vector<std::string> args);

// Gives `root` and everything below it to other_uid(), so that a program run through
// as_ordinary_user can use it; nothing when this process is no root.
void hand_to_ordinary_user(const std::string& root);

}  // namespace knt_test
