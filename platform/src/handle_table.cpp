#include "handle_table.h"

#include <cerrno>
#include <mutex>
#include <unordered_map>

namespace plat {
namespace {

struct Table {
    std::mutex mutex;
    std::unordered_map<Handle, std::shared_ptr<detail::WaitObject>> objects;
    Handle next = 1;
};

Table& table() {
    static Table* instance = new Table;  // never destroyed: handles may be closed during exit
    return *instance;
}

thread_local int t_last_error = 0;

}  // namespace

int last_error() {
    return t_last_error;
}
void set_last_error(int error) {
    t_last_error = error;
}

bool close_handle(Handle handle) {
    std::shared_ptr<detail::WaitObject> doomed;  // destroyed outside the lock
    Table& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.objects.find(handle);
    if (it == t.objects.end()) {
        set_last_error(EBADF);
        return false;
    }
    doomed = std::move(it->second);
    t.objects.erase(it);
    return true;
}

bool is_valid_handle(Handle handle) {
    return detail::find_handle(handle) != nullptr;
}

int handle_fd(Handle handle) {
    auto object = detail::find_handle(handle);
    return object ? object->fd() : -1;
}

namespace detail {

Handle insert_handle(std::shared_ptr<WaitObject> object) {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    if (t.next == 0) {  // all 2^32 - 1 ids used once
        set_last_error(EMFILE);
        return kNoHandle;
    }
    Handle id = t.next++;
    t.objects.emplace(id, std::move(object));
    return id;
}

std::shared_ptr<WaitObject> find_handle(Handle handle) {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.objects.find(handle);
    return it == t.objects.end() ? nullptr : it->second;
}

}  // namespace detail
}  // namespace plat
