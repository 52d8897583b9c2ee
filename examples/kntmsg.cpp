// The C face of the platform's window messages, for programs written in C.
#include "kntmsg.h"

#include <chrono>

#include "plat/message.h"
#include "plat/wait.h"
#include "plat/window.h"

extern "C" {

uint32_t knt_register_message(const char* name) {
    try {
        return name ? plat::register_message(name) : 0;
    } catch (...) {
        return 0;
    }
}

knt_window knt_create_window(const char* class_name, const char* title) {
    try {
        if (!class_name || !title) return plat::kNoWindow;
        // The thread's loop ends with its window.
        plat::register_window_class(class_name, [](const plat::Message& message) {
            if (message.message == plat::msg::destroy) plat::post_quit_message(0);
            return plat::default_window_proc(message);
        });
        return plat::create_window(class_name, title);
    } catch (...) {
        return plat::kNoWindow;
    }
}

void knt_destroy_window(knt_window window) {
    try {
        plat::destroy_window(window);
    } catch (...) {
    }
}

knt_window knt_find_window(const char* class_name) {
    try {
        return class_name ? plat::find_window(class_name) : plat::kNoWindow;
    } catch (...) {
        return plat::kNoWindow;
    }
}

int knt_post_message(knt_window window, uint32_t message, uint32_t wparam, uint32_t lparam) {
    try {
        return plat::post_message(window, message, wparam, lparam) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

int knt_get_message(knt_message* out, int timeout_ms) {
    try {
        if (!out) return -1;
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
        plat::Message message;
        // A wake-up need not bring a message (a peer connecting, a message handled inside the
        // wait): wait again until one comes or the time is up.
        while (!plat::peek_message(message)) {
            int wait_ms = plat::kInfinite;
            if (timeout_ms >= 0) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
                if (left.count() <= 0) return 0;
                wait_ms = static_cast<int>(left.count());
            }
            if (plat::wait_for_handles({}, wait_ms, true).status == plat::WaitStatus::failed)
                return -1;
        }
        if (message.message == plat::msg::quit) return -1;
        plat::dispatch_message(message);
        *out = {message.window, message.message, message.wparam, message.lparam};
        return 1;
    } catch (...) {
        return -1;
    }
}

}  // extern "C"
