#include "knt_test/other_user.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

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
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(255);
        ::_exit(body());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status) == 255 ? -1 : WEXITSTATUS(status);
    return 128 + WTERMSIG(status);
}

}  // namespace knt_test
