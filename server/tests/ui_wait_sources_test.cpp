// The UI layer's toolkit in the server's wait: what is waited on, for how long, and who runs.
#include "ui_wait_sources.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using motiond::UiWaitSources;
using plat::WaitStatus;

// A toolkit stand-in behind the two exports.
struct Toolkit {
    std::vector<VelmoWaitSource> sources;
    // -1 means the toolkit has no deadline; any value from 0 up can only lower the caller's
    // timeout.
    std::int32_t deadline = -1;
    // Counts calls to wait_sources, so a test can tell whether the wait asked a second time.
    int asked = 0;
    std::vector<std::int32_t> runs;   // `run` of every dispatch
    std::vector<std::int16_t> ready;  // the answers handed back last
};
// The two exports take no context argument, so each test points this at its own local Toolkit
// before binding.
Toolkit* g_toolkit = nullptr;

// Reports the full count even when `capacity` is smaller, which lets the caller see it needs more
// room. The timeout is only lowered: deadline 15 against 2000 gives 15, deadline 5000 against 2000
// leaves 2000, and a negative (endless) timeout takes any deadline.
std::int32_t wait_sources(VelmoWaitSource* out, std::int32_t capacity, std::int32_t* timeoutMs) {
    ++g_toolkit->asked;
    const auto count = static_cast<std::int32_t>(g_toolkit->sources.size());
    for (std::int32_t i = 0; i < count && i < capacity; ++i)
        out[i] = g_toolkit->sources[static_cast<std::size_t>(i)];
    if (g_toolkit->deadline >= 0 && (*timeoutMs < 0 || g_toolkit->deadline < *timeoutMs))
        *timeoutMs = g_toolkit->deadline;
    return count;
}

// Records the run flag and the ready answers of exactly `count` sources, overwriting the previous
// round's answers.
void dispatch_sources(const VelmoWaitSource* sources, std::int32_t count, std::int32_t run) {
    g_toolkit->runs.push_back(run);
    g_toolkit->ready.clear();
    for (std::int32_t i = 0; i < count; ++i) g_toolkit->ready.push_back(sources[i].ready);
}

// The toolkit's sources are dispatched in every case, but run is 1 only when the wait woke on a
// toolkit descriptor or a timeout. end returns true only when the toolkit alone had cause to wake:
// a descriptor, or its own deadline of 15 beating 2000. The server's timeout of 2000 beating a
// deadline of 5000 still runs the toolkit but returns false.
TEST(UiWaitSources, TheToolkitRunsOnlyWhenNothingOfTheServersIsReady) {
    struct Case {
        const char* name;
        std::int32_t deadline;
        WaitStatus woke;
        int expectedTimeout;
        std::int32_t run;
        bool toolkitAlone;  // the server has nothing to serve
    };
    const Case cases[] = {
        {"a descriptor of the toolkit", -1, WaitStatus::descriptor, 2000, 1, true},
        {"the toolkit's deadline first", 15, WaitStatus::timeout, 15, 1, true},
        {"the server's timeout first", 5000, WaitStatus::timeout, 2000, 1, false},
        {"device input", 15, WaitStatus::signaled, 15, 0, false},
        {"a window message", -1, WaitStatus::message, 2000, 0, false},
        {"a failed wait", -1, WaitStatus::failed, 2000, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Toolkit toolkit;
        // Two sources, fds 7 and 9, neither ready yet.
        toolkit.sources = {{7, 1, 0}, {9, 1, 0}};
        toolkit.deadline = c.deadline;
        g_toolkit = &toolkit;
        UiWaitSources wait;
        wait.bind(wait_sources, dispatch_sources);
        EXPECT_EQ(wait.begin(2000), c.expectedTimeout);
        ASSERT_EQ(wait.descriptors().size(), 2u);
        EXPECT_EQ(wait.descriptors()[1].fd, 9);
        // Stands in for the wait marking fd 9 ready; the dispatch must hand back {0, 1} in every
        // case, including those with run 0.
        wait.descriptors()[1].ready = 1;
        EXPECT_EQ(wait.end(c.woke), c.toolkitAlone);
        EXPECT_EQ(toolkit.runs, std::vector<std::int32_t>{c.run});
        EXPECT_EQ(toolkit.ready, (std::vector<std::int16_t>{0, 1}));
    }
}

// 3 sources fit the first ask. 40 do not, so begin asks once more with room for all 40. 5000 are
// asked for only once, and only 16 descriptors are waited on.
TEST(UiWaitSources, ManySourcesAreAskedForAgainWithRoomAndBeliefHasALimit) {
    struct Case {
        std::size_t sources;
        int asked;
        std::size_t waited;
    };
    for (const Case c : {Case{3, 1, 3}, Case{40, 2, 40}, Case{5000, 1, 16}}) {
        SCOPED_TRACE(c.sources);
        Toolkit toolkit;
        // Every source shares fd 4: duplicates are kept, not merged.
        toolkit.sources.assign(c.sources, VelmoWaitSource{4, 1, 0});
        g_toolkit = &toolkit;
        UiWaitSources wait;
        wait.bind(wait_sources, dispatch_sources);
        wait.begin(100);
        EXPECT_EQ(toolkit.asked, c.asked);
        EXPECT_EQ(wait.descriptors().size(), c.waited);
        wait.end(WaitStatus::timeout);
        // The dispatch gets one answer for each descriptor that was waited on, not one for each
        // source the toolkit has.
        EXPECT_EQ(toolkit.ready.size(), c.waited);
    }
}

TEST(UiWaitSources, WithoutBothExportsOrAfterUnbindNothingIsAskedOrDispatched) {
    Toolkit toolkit;
    toolkit.sources = {{7, 1, 0}};
    toolkit.deadline = 5;
    g_toolkit = &toolkit;
    UiWaitSources wait;
    // Without the dispatch export the wait neither asks nor lowers the timeout, although the
    // toolkit's deadline of 5 would otherwise win.
    wait.bind(wait_sources, nullptr);
    EXPECT_EQ(wait.begin(2000), 2000);
    EXPECT_TRUE(wait.descriptors().empty());
    EXPECT_FALSE(wait.end(WaitStatus::timeout));
    wait.bind(wait_sources, dispatch_sources);
    wait.begin(2000);
    wait.unbind();  // the layer terminated within the round: it is not called again
    EXPECT_FALSE(wait.end(WaitStatus::descriptor));
    // Only the second begin asked; the first, bound with one export, never called the toolkit.
    EXPECT_EQ(toolkit.asked, 1);
    EXPECT_TRUE(toolkit.runs.empty());
}

}  // namespace
