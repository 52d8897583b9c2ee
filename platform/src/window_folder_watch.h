// Removals from the window folder, told by inotify: a window file deleted (its window destroyed,
// its owner found dead, the folder emptied by a cleaner) or the folder itself gone. What lets a
// thread notice windows that go away without polling the folder. Also every change of its
// window files, as a waitable handle.
#pragma once

#include <memory>
#include <string>

#include "plat/handle.h"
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

// An auto-reset handle signalled when window files were added, renamed in or removed, or the
// folder itself went, since it was opened or last taken; kNoHandle (last_error set) when the
// folder cannot be watched.
Handle open_folder_changes(const std::string& folder);

}  // namespace plat::detail
