// The per-process table behind plat::Handle, for the platform's own handle kinds.
#pragma once

#include <memory>

#include "plat/handle.h"
#include "unique_fd.h"

namespace plat::detail {

// What a handle stands for. A handle is signalled while its descriptor is readable.
class WaitObject {
  public:
    virtual ~WaitObject() = default;
    virtual int fd() const = 0;
    // Called when a wait finds the descriptor readable: takes the object for this waiter
    // (an auto-reset event, a semaphore count). False when another waiter took it first.
    virtual bool claim() { return true; }
    // For objects whose state lives in shared memory, where the descriptor only wakes
    // sleepers: whether the object is signalled without its descriptor being readable, and
    // the bracket around a wait that may sleep on the descriptor (`woken`: it became readable).
    virtual bool signalled() const { return false; }
    virtual void begin_sleep() {}
    virtual void end_sleep(bool /*woken*/) {}
};

// A descriptor of its own that is readable while the object is signalled (a pipe of signals,
// another process's end).
class DescriptorObject : public WaitObject {
  public:
    explicit DescriptorObject(UniqueFd fd) : fd_(std::move(fd)) {}
    int fd() const override { return fd_.get(); }

  private:
    UniqueFd fd_;
};

// A new id, never reused while the process lives; kNoHandle when the table is full.
Handle insert_handle(std::shared_ptr<WaitObject> object);
std::shared_ptr<WaitObject> find_handle(Handle handle);

template <typename T>
std::shared_ptr<T> find_handle_as(Handle handle) {
    return std::dynamic_pointer_cast<T>(find_handle(handle));
}

}  // namespace plat::detail
