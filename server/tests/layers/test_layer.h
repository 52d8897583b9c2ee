// What every test layer shares: its own file name, a settings file beside it, and a record
// of the calls it receives. The settings file is "<layer file>.conf" with "key=value" lines;
// the record is the file named by $KNT_TEST_RECORD, one line per call, each line starting
// with the layer's file name.
#pragma once

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

namespace test_layer {

inline std::string own_path() {
    Dl_info info{};
    static const int anchor = 0;
    if (::dladdr(&anchor, &info) == 0 || !info.dli_fname) return {};
    return info.dli_fname;
}

inline std::string own_name() {
    std::string path = own_path();
    return path.substr(path.rfind('/') + 1);
}

inline const std::map<std::string, std::string>& settings() {
    static const std::map<std::string, std::string> values = [] {
        std::map<std::string, std::string> out;
        std::ifstream in(own_path() + ".conf");
        for (std::string line; std::getline(in, line);) {
            auto eq = line.find('=');
            if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
        }
        return out;
    }();
    return values;
}

inline std::string setting(const std::string& key, const std::string& fallback = "") {
    auto it = settings().find(key);
    return it == settings().end() ? fallback : it->second;
}

inline long number(const std::string& key, long fallback) {
    std::string text = setting(key);
    return text.empty() ? fallback : std::strtol(text.c_str(), nullptr, 0);
}

// Appends one line, opening and closing the file so that a test reads it while the server runs.
inline void record(const std::string& text) {
    const char* path = std::getenv("KNT_TEST_RECORD");
    if (!path || !*path) return;
    int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    std::string line = own_name() + " " + text + "\n";
    [[maybe_unused]] auto written = ::write(fd, line.data(), line.size());
    ::close(fd);
}

}  // namespace test_layer
