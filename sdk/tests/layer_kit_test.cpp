// The layer kit's C functions: events a server can wait on, and bad use told by a status and
// an error number, never a crash.
#include <gtest/gtest.h>

#include <cerrno>

#include "knt/layer_kit.h"
#include "knt/status.h"
#include "plat/handle.h"
#include "plat/wait.h"

namespace {

// An event created with (1, 0) starts unsignalled and, as the checks below show, stays signalled
// through waits until it is reset.
TEST(LayerKit, AnEventIsAHandleTheServerCanWaitOn) {
    const KntKitHandle event = KntKitCreateEvent(1, 0);
    ASSERT_NE(event, 0u);
    // A timeout of 0 polls the handle without blocking.
    EXPECT_FALSE(plat::wait_for_handle(event, 0));
    EXPECT_EQ(KntKitSetEvent(event), UD_OK);
    EXPECT_TRUE(plat::wait_for_handle(event, 0));
    EXPECT_TRUE(plat::wait_for_handle(event, 0));  // manual reset: it stays signalled
    EXPECT_EQ(KntKitResetEvent(event), UD_OK);
    EXPECT_FALSE(plat::wait_for_handle(event, 0));
    EXPECT_EQ(KntKitCloseHandle(event), UD_OK);
    // Closing the same handle a second time fails with UD_ERROR and leaves EBADF as the last
    // error.
    EXPECT_EQ(KntKitCloseHandle(event), UD_ERROR);
    EXPECT_EQ(KntKitLastError(), EBADF);
}

TEST(LayerKit, BadUseIsToldNotACrash) {
    char buffer[8];
    struct Case {
        const char* what;
        std::int32_t result;
        std::int32_t expected;
    };
    // Every call runs while the array is being built, in order, before any check is made. The last
    // error left behind is therefore that of the final call in the table.
    const Case cases[] = {
        {"set an unknown event", KntKitSetEvent(4242), UD_ERROR},
        {"reset an unknown event", KntKitResetEvent(4242), UD_ERROR},
        {"open no port name", static_cast<std::int32_t>(KntKitOpenPort(nullptr, 9600)), 0},
        {"open a name that is no port", static_cast<std::int32_t>(KntKitOpenPort("LPT1", 9600)), 0},
        {"open at 0 baud", static_cast<std::int32_t>(KntKitOpenPort("COM1", 0)), 0},
        {"input of an unknown port", static_cast<std::int32_t>(KntKitPortInputHandle(4242)), 0},
        {"read an unknown port", KntKitReadPort(4242, buffer, sizeof buffer), -1},
        {"read into nothing", KntKitReadPort(4242, nullptr, 8), -1},
        {"write an unknown port", KntKitWritePort(4242, "x", 1), -1},
        {"an unknown port is lost", KntKitPortLost(4242), 1},
        {"close an unknown port", KntKitClosePort(4242), UD_ERROR},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.what;
    // The null-name open is repeated here so that EINVAL is read straight after it, with no later
    // call in between.
    EXPECT_EQ(KntKitOpenPort(nullptr, 9600), 0u);
    EXPECT_EQ(KntKitLastError(), EINVAL);
}

}  // namespace
