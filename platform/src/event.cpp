#include "plat/event.h"

#include <sys/eventfd.h>

#include <cerrno>
#include <cstdint>

#include "handle_table.h"
#include "unique_fd.h"

namespace plat {
namespace {

class Event final : public detail::WaitObject {
  public:
    Event(detail::UniqueFd fd, bool manual_reset) : fd_(std::move(fd)), manual_(manual_reset) {}
    int fd() const override { return fd_.get(); }
    bool claim() override { return manual_ || drain(); }

    bool set() {
        std::uint64_t one = 1;
        // A full counter (EAGAIN) is still signalled.
        return ::write(fd_.get(), &one, sizeof one) == sizeof one || errno == EAGAIN;
    }
    bool drain() {
        std::uint64_t value = 0;
        return ::read(fd_.get(), &value, sizeof value) == sizeof value;
    }

  private:
    detail::UniqueFd fd_;
    bool manual_;
};

}  // namespace

Handle create_event(bool manual_reset, bool initially_set) {
    detail::UniqueFd fd(::eventfd(initially_set ? 1 : 0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!fd) {
        set_last_error(errno);
        return kNoHandle;
    }
    return detail::insert_handle(std::make_shared<Event>(std::move(fd), manual_reset));
}

bool set_event(Handle handle) {
    auto event = detail::find_handle_as<Event>(handle);
    if (!event) {
        set_last_error(EBADF);
        return false;
    }
    if (!event->set()) {
        set_last_error(errno);
        return false;
    }
    return true;
}

bool reset_event(Handle handle) {
    auto event = detail::find_handle_as<Event>(handle);
    if (!event) {
        set_last_error(EBADF);
        return false;
    }
    event->drain();  // EAGAIN: already reset
    return true;
}

}  // namespace plat
