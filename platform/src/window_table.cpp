// The process's table of windows and window classes, shared by its threads.
#include <algorithm>
#include <map>
#include <mutex>
#include <unordered_map>

#include "message_queue.h"
#include "plat/handle.h"

namespace plat::detail {
namespace {

struct WindowTable {
    std::mutex mutex;
    std::unordered_map<Window, LocalWindow> windows;
    std::map<std::string, std::shared_ptr<WindowProc>, std::less<>> classes;
};

WindowTable& table() {
    static WindowTable* instance = new WindowTable;  // outlives every thread's queue
    return *instance;
}

}  // namespace

std::optional<LocalWindow> find_local(Window window) {
    WindowTable& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.windows.find(window);
    if (it == t.windows.end()) return std::nullopt;
    return it->second;
}

std::vector<Window> local_windows() {
    WindowTable& t = table();
    std::lock_guard lock(t.mutex);
    std::vector<Window> windows;
    for (const auto& [window, local] : t.windows) windows.push_back(window);
    std::sort(windows.begin(), windows.end());
    return windows;
}

ThreadQueue* local_owner(Window window) {
    WindowTable& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.windows.find(window);
    return it == t.windows.end() ? nullptr : it->second.owner;
}

std::shared_ptr<WindowProc> local_proc(Window window) {
    WindowTable& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.windows.find(window);
    return it == t.windows.end() ? nullptr : it->second.proc;
}

void insert_local(Window window, LocalWindow local) {
    WindowTable& t = table();
    std::lock_guard lock(t.mutex);
    t.windows[window] = std::move(local);
}

void erase_local(Window window) {
    WindowTable& t = table();
    std::lock_guard lock(t.mutex);
    t.windows.erase(window);
}

bool set_local_title(Window window, std::string title) {
    WindowTable& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.windows.find(window);
    if (it == t.windows.end()) return false;
    it->second.title = std::move(title);
    return true;
}

void erase_windows_of(const ThreadQueue* owner) {
    WindowTable& t = table();
    std::lock_guard lock(t.mutex);
    for (auto it = t.windows.begin(); it != t.windows.end();) {
        if (it->second.owner == owner) {
            remove_window(*it->second.dir, it->first);
            it = t.windows.erase(it);
        } else {
            ++it;
        }
    }
}

std::shared_ptr<WindowProc> class_proc(std::string_view class_name) {
    WindowTable& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.classes.find(class_name);
    return it == t.classes.end() ? nullptr : it->second;
}

}  // namespace plat::detail

namespace plat {

bool register_window_class(std::string_view class_name, WindowProc proc) {
    if (class_name.empty() || class_name.size() > detail::kMaxClassName ||
        class_name.find_first_of(std::string_view("\n\0", 2)) != std::string_view::npos || !proc) {
        set_last_error(EINVAL);
        return false;
    }
    auto& t = detail::table();
    std::lock_guard lock(t.mutex);
    if (!t.classes.emplace(std::string(class_name), std::make_shared<WindowProc>(std::move(proc)))
             .second) {
        set_last_error(EEXIST);
        return false;
    }
    return true;
}

bool unregister_window_class(std::string_view class_name) {
    auto& t = detail::table();
    std::lock_guard lock(t.mutex);
    auto it = t.classes.find(class_name);
    if (it == t.classes.end()) {
        set_last_error(ENOENT);
        return false;
    }
    t.classes.erase(it);
    return true;
}

}  // namespace plat
