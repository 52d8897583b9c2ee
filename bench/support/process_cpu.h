// CPU time a process has used, for benchmarks that measure another process's cost per event.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace bench {

// CPU time of every thread of the process in nanoseconds (the scheduler's own account, finer
// than the clock ticks of /proc/PID/stat).
inline std::int64_t cpu_ns(pid_t pid) {
    std::int64_t total = 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks)) {
        std::ifstream in(task.path() / "schedstat");
        std::int64_t ns = 0;
        in >> ns;
        total += ns;
    }
    return total;
}

}  // namespace bench
