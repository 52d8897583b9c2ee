/*
 * Drops privileges for tests only when the process runs as root; otherwise the helpers report that
 * no switch is possible or pass commands through unchanged. The in-process path forks and switches
 * IDs, while the spawned-program path prefixes setpriv. hand_to_ordinary_user gives a tree to the
 * same fixed ID so that either path can use it.
 */
#include "knt_test/other_user.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace knt_test {

namespace {
constexpr unsigned kNobody = 65534;
}

std::optional<unsigned> other_uid() {
    if (::geteuid() != 0) return std::nullopt;
    return kNobody;
}

int run_as_other_user(const std::function<int()>& body) {
    if (!other_uid()) return -1;
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        // Supplementary groups are cleared first and the group is set before the user, because
        // once the uid is dropped the process can no longer change its groups; exit 255 marks a
        // failed switch.
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(255);
        ::_exit(body());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return -1;
    // A body that returns 255 is therefore also reported as -1.
    if (WIFEXITED(status)) return WEXITSTATUS(status) == 255 ? -1 : WEXITSTATUS(status);
    return 128 + WTERMSIG(status);
}

std::optional<std::vector<std::string>> as_ordinary_user(const std::string& program,
                                                         std::vector<std::string> args) {
    if (!other_uid()) {
        args.insert(args.begin(), program);
        return args;
    }
    constexpr const char* kSetpriv = "/usr/bin/setpriv";
    if (::access(kSetpriv, X_OK) != 0) return std::nullopt;
    const std::string id = std::to_string(kNobody);
    std::vector<std::string> command{kSetpriv, "--reuid=" + id, "--regid=" + id, "--clear-groups",
                                     program};
    command.insert(command.end(), args.begin(), args.end());
    return command;
}

void hand_to_ordinary_user(const std::string& root) {
    if (!other_uid()) return;
    namespace fs = std::filesystem;
    std::error_code error;
    ::lchown(root.c_str(), kNobody, kNobody);
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
         it.increment(error))
        ::lchown(it->path().c_str(), kNobody, kNobody);
}

}  // namespace knt_test
