/*
 * Holds one pending shutdown question: begin keeps the layer's function only when it first answers
 * zero and sets a deadline, poll drops it once it answers nonzero or the deadline passes, and
 * wait_ms caps the loop's wait there.
 */
#include "exit_questions.h"

#include <algorithm>

namespace motiond {

ExitQuestions::State ExitQuestions::begin(VelmoReadyToExitFn ready, Clock::time_point now) {
    if (open()) return State::open;
    if (!ready || ready() != 0) return State::none;
    ready_ = ready;
    deadline_ = now + kExitAnswerBound;
    return State::open;
}

ExitQuestions::State ExitQuestions::poll(Clock::time_point now) {
    if (!open()) return State::none;
    State state = State::open;
    if (ready_() != 0)
        state = State::answered;
    else if (now >= deadline_)
        state = State::unanswered;
    if (state != State::open) ready_ = nullptr;
    return state;
}

int ExitQuestions::wait_ms(int timeoutMs, Clock::time_point now) const {
    if (!open()) return timeoutMs;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - now).count();
    // A deadline already past gives 0, so the loop polls at once.
    const int bound = static_cast<int>(std::max<decltype(left)>(left, 0));
    return timeoutMs < 0 ? bound : std::min(timeoutMs, bound);
}

}  // namespace motiond
