#include "window_folder_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "plat/handle.h"

namespace plat::detail {
namespace {

// Only removals matter: a window file comes and goes by name, the folder by itself.
constexpr std::uint32_t kRemovals =
    IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

bool is_window_file(std::string_view name) {
    return name.size() == 9 && name[0] == 'w' &&
           name.find_first_not_of("0123456789abcdef", 1) == std::string_view::npos;
}

}  // namespace

std::unique_ptr<WindowFolderWatch> WindowFolderWatch::open(const std::string& folder) {
    UniqueFd fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!fd || ::inotify_add_watch(fd.get(), folder.c_str(), kRemovals) < 0) {
        set_last_error(errno);
        return nullptr;
    }
    return std::make_unique<WindowFolderWatch>(std::move(fd));
}

bool WindowFolderWatch::take_removals() {
    bool removed = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd_.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return removed;
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            if (at + static_cast<ssize_t>(sizeof event + event.len) > n) break;
            const char* name = buffer + at + sizeof event;
            const std::string_view file(name, event.len ? ::strnlen(name, event.len) : 0);
            if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_Q_OVERFLOW) ||
                is_window_file(file))
                removed = true;
            at += static_cast<ssize_t>(sizeof event + event.len);
        }
    }
}

}  // namespace plat::detail
