// Removals from the window folder, told by inotify: a window file deleted (its window destroyed,
// its owner found dead, the folder emptied by a cleaner) or the folder itself gone. What lets a
// thread notice windows that go away without polling the folder.
#pragma once

#include <memory>
#include <string>

#include "unique_fd.h"

namespace plat::detail {

class WindowFolderWatch {
  public:
    // nullptr (last_error set) when the folder cannot be watched (no inotify instance left).
    static std::unique_ptr<WindowFolderWatch> open(const std::string& folder);

    explicit WindowFolderWatch(UniqueFd fd) : fd_(std::move(fd)) {}
    int fd() const { return fd_.get(); }

    // Reads what is queued; true when a window file or the folder went away, or when the
    // kernel dropped notifications (then anything may have gone).
    bool take_removals();

  private:
    UniqueFd fd_;
};

}  // namespace plat::detail
