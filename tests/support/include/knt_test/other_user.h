// Runs test code as another user, to show what a hostile local user can and cannot do.
#pragma once

#include <functional>
#include <optional>

namespace knt_test {

// The uid and gid a child drops to ("nobody"); nullopt when this process cannot switch users
// (it does not run as root), so the caller skips.
std::optional<unsigned> other_uid();

// Runs `body` in a forked child that has dropped to other_uid() and returns its exit code
// (body's result, or 128+signal); -1 when the child could not be started or switch users.
int run_as_other_user(const std::function<int()>& body);

}  // namespace knt_test
