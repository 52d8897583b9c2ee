// A shutdown waiting for the UI layer's questions, bounded.
#include "exit_questions.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using motiond::ExitQuestions;
using State = ExitQuestions::State;
using namespace std::chrono_literals;

// ready_to_exit plays the layer: call n returns g_answers[n], and the last answer repeats once
// they run out. g_asked counts the calls.
std::vector<std::int32_t> g_answers;  // what the layer answers, call by call (then the last)
int g_asked = 0;

std::int32_t ready_to_exit() {
    const std::size_t i = static_cast<std::size_t>(g_asked++);
    return g_answers[std::min(i, g_answers.size() - 1)];
}

TEST(ExitQuestions, TheServerWaitsForTheAnswersAtMostTheBound) {
    struct Case {
        const char* name;
        std::vector<std::int32_t> answers;
        std::vector<std::chrono::milliseconds> pollsAt;  // after the request
        std::vector<State> states;                       // begin's, then each poll's
    };
    // begin asks once, and each poll asks again until an answer is nonzero. Unanswered questions
    // stay open up to 40s: the poll at exactly 40s reports unanswered once, and a later poll
    // reports none.
    const Case cases[] = {
        {"nothing to ask", {1}, {}, {State::none}},
        {"answered in two rounds",
         {0, 0, 1},
         {10ms, 20s},
         {State::open, State::open, State::answered}},
        {"nobody answers",
         {0},
         {39s, 40s, 41s},
         {State::open, State::open, State::unanswered, State::none}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_answers = c.answers;
        g_asked = 0;
        ExitQuestions questions;
        const auto start = ExitQuestions::Clock::time_point{} + 1h;
        std::vector<State> states{questions.begin(ready_to_exit, start)};
        for (auto at : c.pollsAt) states.push_back(questions.poll(start + at));
        EXPECT_EQ(states, c.states);
        EXPECT_FALSE(questions.open());
    }
}

TEST(ExitQuestions, TheWaitIsShortenedToTheBoundAndARepeatedRequestAsksNoMore) {
    g_answers = {0};
    g_asked = 0;
    ExitQuestions questions;
    const auto start = ExitQuestions::Clock::time_point{} + 1h;
    // With nothing open, the wait is passed through unchanged.
    EXPECT_EQ(questions.wait_ms(2000, start), 2000);
    EXPECT_EQ(questions.begin(nullptr, start), State::none);  // a layer without questions
    ASSERT_EQ(questions.begin(ready_to_exit, start), State::open);
    // A begin while questions are open asks nothing more and keeps the first start time.
    EXPECT_EQ(questions.begin(ready_to_exit, start + 1s), State::open);
    EXPECT_EQ(g_asked, 1);
    // The wait is cut to what is left of the 40s bound: 500ms at 39.5s, 39000ms at 1s for an
    // unlimited wait, and 0 once the bound has passed.
    EXPECT_EQ(questions.wait_ms(2000, start + 39500ms), 500);
    EXPECT_EQ(questions.wait_ms(-1, start + 1s), 39000);
    EXPECT_EQ(questions.wait_ms(2000, start + 50s), 0);
}

}  // namespace
