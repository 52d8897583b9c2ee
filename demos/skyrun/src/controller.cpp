/*
 * Holds skyrun's connection to the motion controller. open() initialises the library, creates a
 * platform window for the driver to post to and opens a handle through it, undoing each step and
 * returning nullptr on failure. take_messages drains the platform queue, and message_fd lets a
 * caller wait for it first.
 */
#include "controller.h"

#include "plat/message.h"
#include "plat/window.h"

namespace skyrun {
namespace {

constexpr char kName[] = "Skyrun";

}  // namespace

std::unique_ptr<Controller> Controller::open() {
    (void)MxInitialize();  // a failure shows in MxOpen's answer
    plat::register_window_class(kName, plat::default_window_proc);
    const plat::Window endpoint = plat::create_window(kName, kName);
    MxHandle handle = 0;
    if (endpoint != plat::kNoWindow) {
        MxOpenData data{};
        MxOpenWinInit(&data, endpoint);
        handle = MxOpen(kName, -1, 0, 1, &data);
    }
    // MxTerminate runs even if MxInitialize failed, since its result was discarded.
    if (handle == 0) {
        MxTerminate();
        if (endpoint != plat::kNoWindow) plat::destroy_window(endpoint);
        return nullptr;
    }
    MxSetUiMode(handle, -1);
    // Key is private, so only open() can build a Controller, though make_unique needs the
    // constructor public.
    return std::make_unique<Controller>(Key{}, endpoint, handle);
}

Controller::~Controller() {
    // The reverse of open(): the handle, then the library, then the window it was opened through.
    MxClose(handle_);
    MxTerminate();
    plat::destroy_window(endpoint_);
}

void Controller::beep() const {
    MxBeep(handle_, "cC");
}

int Controller::message_fd() const {
    return plat::message_queue_fd();
}

void Controller::take_messages(const std::function<void(const KntEvent&)>& on_event) const {
    plat::Message message;
    // Loops until the queue is empty, so one call takes every waiting message.
    while (plat::peek_message(message)) {
        MxMessageData data{};
        MxGetEventWinInit(&data, message.message, message.wparam, message.lparam);
        KntEvent event{};
        const std::int32_t result = MxGetEvent(handle_, 0, &data, &event);
        // Library events of other types are consumed and dropped, neither passed on nor
        // dispatched.
        if (result == MX_IS_EVENT) {
            if (event.type == MX_MOTION_EVENT || event.type == MX_BUTTON_EVENT) on_event(event);
        } else if (result == MX_NOT_EVENT) {
            plat::dispatch_message(message);
        }
    }
}

}  // namespace skyrun
