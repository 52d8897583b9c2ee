#include "stop_server.h"

#include "plat/message.h"
#include "server_identity.h"

namespace motiond {

StopResult stop_running_server(plat::Window running) {
    const plat::MessageId message = plat::register_message(kShutdownMessage);
    if (message == 0) return StopResult::no_message;
    for (int attempt = 0; attempt < 5; ++attempt) {
        const auto answer = plat::send_message(running, message, 0, 0, 5000);
        // A server asking its user first ends within its bound for the answers.
        const int wait = answer == kShutdownAwaitsAnswers ? kShutdownAnswerMs + 5000 : 1000;
        // Woken by the old server's process ending (its connection hangs up), not by polling.
        if (plat::wait_window_owner_gone(running, wait)) return StopResult::stopped;
        running = plat::find_window(kServerWindowClass);
        if (running == plat::kNoWindow) return StopResult::stopped;
    }
    plat::destroy_window(running);
    return StopResult::failed;
}

int exit_code(StopResult result) {
    switch (result) {
        case StopResult::stopped:
            return kExitOk;
        case StopResult::no_message:
            return kExitNoStopMessage;
        case StopResult::failed:
            break;
    }
    return kExitStopFailed;
}

}  // namespace motiond
