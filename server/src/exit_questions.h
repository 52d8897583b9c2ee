// A shutdown that waits for the user-interface layer's questions (unsaved changes, the save
// dialog) while the server keeps serving, bounded so that an unattended stop still ends.
#pragma once

#include <chrono>

#include "knt/layers.h"
#include "server_identity.h"

namespace motiond {

inline constexpr std::chrono::milliseconds kExitAnswerBound{kShutdownAnswerMs};

class ExitQuestions {
  public:
    using Clock = std::chrono::steady_clock;
    enum class State { none, open, answered, unanswered };

    // Asks the layer (nullptr: a layer without questions); open when the server is to wait.
    State begin(VelmoReadyToExitFn ready, Clock::time_point now);
    // After a round of the loop while open: answered, unanswered (the bound ran out) or open.
    State poll(Clock::time_point now);
    bool open() const { return ready_ != nullptr; }
    // The loop's wait, shortened to the bound while open.
    int wait_ms(int timeoutMs, Clock::time_point now) const;

  private:
    VelmoReadyToExitFn ready_ = nullptr;
    Clock::time_point deadline_{};
};

}  // namespace motiond
