// Programs started from a benchmark as a shell starts them: posix_spawn with this process's
// environment, so that the time measured holds no fork of the benchmark's own memory.
#pragma once

#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

extern char** environ;

namespace bench {

// Starts `program` with `args`; its process id, -1 on failure.
inline pid_t spawn(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> text{program};
    text.insert(text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : text) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    return pid;
}

// Starts `program` and waits for its end; its exit code, -1 on failure.
inline int spawn_and_wait(const std::string& program, const std::vector<std::string>& args) {
    const pid_t pid = spawn(program, args);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace bench
