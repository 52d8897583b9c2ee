#include "window_folder_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "handle_table.h"
#include "plat/handle.h"

namespace plat::detail {
namespace {

// For lost windows only removals matter: a window file goes by name, the folder by itself.
constexpr std::uint32_t kRemovals =
    IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// A window file is linked in whole when its window is made and renamed over when it changes.
constexpr std::uint32_t kChanges = kRemovals | IN_CREATE | IN_MOVED_TO;

bool is_window_file(std::string_view name) {
    return name.size() == 9 && name[0] == 'w' &&
           name.find_first_not_of("0123456789abcdef", 1) == std::string_view::npos;
}

UniqueFd open_watch(const std::string& folder, std::uint32_t events) {
    UniqueFd fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!fd || ::inotify_add_watch(fd.get(), folder.c_str(), events) < 0) {
        set_last_error(errno);
        return {};
    }
    return fd;
}

// Reads everything queued on the inotify descriptor; true when an event named a window file
// or the folder itself, or when the kernel dropped notifications (then anything may have
// happened). The files of endpoints and the atomic writer's temporary ones do not count.
bool take_window_file_events(int fd) {
    bool touched = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return touched;
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            if (at + static_cast<ssize_t>(sizeof event + event.len) > n) break;
            const char* name = buffer + at + sizeof event;
            const std::string_view file(name, event.len ? ::strnlen(name, event.len) : 0);
            if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_Q_OVERFLOW) ||
                is_window_file(file))
                touched = true;
            at += static_cast<ssize_t>(sizeof event + event.len);
        }
    }
}

// Signalled while changes are queued; a wait that finds it so takes them all.
class FolderChanges final : public DescriptorObject {
  public:
    using DescriptorObject::DescriptorObject;
    bool claim() override { return take_window_file_events(fd()); }
};

}  // namespace

std::unique_ptr<WindowFolderWatch> WindowFolderWatch::open(const std::string& folder) {
    UniqueFd fd = open_watch(folder, kRemovals);
    return fd ? std::make_unique<WindowFolderWatch>(std::move(fd)) : nullptr;
}

bool WindowFolderWatch::take_removals() {
    return take_window_file_events(fd_.get());
}

Handle open_folder_changes(const std::string& folder) {
    UniqueFd fd = open_watch(folder, kChanges);
    return fd ? insert_handle(std::make_shared<FolderChanges>(std::move(fd))) : kNoHandle;
}

}  // namespace plat::detail
