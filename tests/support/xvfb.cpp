/*
 * Runs a private Xvfb server for as long as the object lives, and points DISPLAY at it. The
 * constructor spawns Xvfb with -displayfd and reads back the display number the server reports
 * through a pipe. Only then does it store the pid and replace DISPLAY, saving any old value; the
 * destructor ends the server and restores or removes DISPLAY. Each failure is reported as a gtest
 * failure and returns before pid_ is set.
 */
#include "knt_test/xvfb.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

extern char** environ;

namespace knt_test {

Xvfb::Xvfb() {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) {
        ADD_FAILURE() << "pipe failed";
        return;
    }
    // Xvfb picks a free display itself and writes its number to the pipe once it listens.
    std::string fd_text = std::to_string(pipe_fds[1]);
    const char* argv[] = {"Xvfb",         "-displayfd", fd_text.c_str(), "-screen",  "0",
                          "1280x1024x24", "-nolisten",  "tcp",           "-noreset", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // After the spawn the parent closes its write end, so read sees end of file if Xvfb dies
    // without reporting.
    int rc = ::posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    if (rc != 0) {
        ::close(pipe_fds[0]);
        ADD_FAILURE() << "cannot start Xvfb";
        return;
    }
    // Reads byte by byte up to the newline and gives up on a 30 s silence, end of file or error;
    // "99\n" yields the display ":99".
    std::string number;
    pollfd pfd{pipe_fds[0], POLLIN, 0};
    char c = 0;
    while (::poll(&pfd, 1, 30000) > 0 && ::read(pipe_fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(pipe_fds[0]);
    // Xvfb is killed and reaped, so no server outlives the failed constructor.
    if (number.empty()) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        ADD_FAILURE() << "Xvfb did not report its display";
        return;
    }
    pid_ = pid;
    display_ = ":" + number;
    if (const char* old = std::getenv("DISPLAY")) {
        had_display_ = true;
        saved_display_ = old;
    }
    ::setenv("DISPLAY", display_.c_str(), 1);
}

Xvfb::~Xvfb() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    if (had_display_)
        ::setenv("DISPLAY", saved_display_.c_str(), 1);
    else
        ::unsetenv("DISPLAY");
}

}  // namespace knt_test
