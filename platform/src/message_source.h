// How the wait learns about the calling thread's window-message queue.
#pragma once

namespace plat::detail {

struct MessageSource {
    int (*fd)();        // descriptor readable when messages may be waiting; -1 for none
    bool (*pending)();  // messages already queued for this thread
};

// Installed once by the window layer; without it a wait never reports messages.
void set_message_source(MessageSource source);
MessageSource message_source();

}  // namespace plat::detail
