#include "plat/shell.h"

#include <string>

#include "plat/handle.h"
#include "plat/process.h"

namespace plat {

bool shell_open(std::string_view target) {
    if (target.empty() || target.find('\0') != std::string_view::npos) return false;
    const std::string opener = find_program("xdg-open");
    if (opener.empty()) return false;
    // A target starting with '-' would be read as an option of the opener.
    std::string argument = target.front() == '-' ? "./" + std::string(target) : std::string(target);
    // Closing the handle leaves the opener running; it is reaped when it ends, so the caller
    // never waits for it.
    const Handle process = spawn_process(opener, {argument}, {.null_input = true});
    if (process == kNoHandle) return false;
    close_handle(process);
    return true;
}

}  // namespace plat
