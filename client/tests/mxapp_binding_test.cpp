// The binding against a missing library, an incomplete one, and a recording stand-in.
#include <gtest/gtest.h>

#include <string>

#include "mxapp.h"
#include "plat/library.h"

namespace {

// Path of a test library in the directory the build passes as KNT_TEST_LIBRARY_DIR:
// "fake_mxappdll" gives "<dir>/fake_mxappdll.so".
std::string layer_path(const char* name) {
    return std::string(KNT_TEST_LIBRARY_DIR "/") + name + ".so";
}

struct MissingLibrary : ::testing::TestWithParam<const char*> {
    // Each parameter names the library the binding is pointed at before the test, so the first Mx
    // call binds against it.
    void SetUp() override { mxapp::set_library_path_for_testing(layer_path(GetParam()).c_str()); }
};

TEST_P(MissingLibrary, EveryCallFallsBack) {
    struct Case {
        const char* name;
        std::int64_t (*call)();
        std::int64_t result;
        bool setsError;  // mxErrorVal becomes 16; otherwise it keeps its value
    };
    // Static, so the capture-free lambdas below can reach them and still convert to the plain
    // function pointer `call`.
    static KntEvent event{};
    static MxOpenData open{};
    static MxMessageData message{};
    const Case cases[] = {
        {"MxInitialize", [] { return std::int64_t{MxInitialize()}; }, 16, false},
        {"MxOpen", [] { return std::int64_t{MxOpen("app", -1, 0, 1, &open)}; }, 0, true},
        {"MxGetEvent", [] { return std::int64_t{MxGetEvent(1, 0, &message, &event)}; }, 16, false},
        {"MxButtonPressed", [] { return std::int64_t{MxButtonPressed(&event)}; }, -1, true},
        {"MxButtonReleased", [] { return std::int64_t{MxButtonReleased(&event)}; }, -1, true},
        {"MxGetNumDevices", [] { return std::int64_t{MxGetNumDevices()}; }, -1, true},
        {"MxDeviceIndex", [] { return std::int64_t{MxDeviceIndex(1)}; }, -1, true},
        {"MxBeep", [] { return std::int64_t{MxBeep(1, "CcC")}; }, 16, false},
        {"MxDispatch", [] { return std::int64_t{MxDispatch(1, 2, 3, 4)}; }, 0, false},
        {"MxIsKinetraEvent", [] { return std::int64_t{MxIsKinetraEvent(&message, 1)}; }, 0, false},
        {"KntErrorString", [] { return std::int64_t{KntErrorString(0) == nullptr ? 0 : 1}; }, 0,
         false},
        {"MxTerminate",
         [] {
             // MxTerminate returns nothing, so this case yields 0 and only its effect on
             // mxErrorVal and the bind state is checked.
             MxTerminate();
             return std::int64_t{0};
         },
         0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 99 is a value no fallback writes, so a call that leaves the error alone shows 99 and one
        // that sets it shows 16.
        mxErrorVal = 99;
        EXPECT_EQ(c.call(), c.result);
        EXPECT_EQ(mxErrorVal, c.setsError ? 16 : 99);
        // The failed state holds after every case, so a failed binding is not retried by the calls
        // that follow.
        EXPECT_EQ(mxapp::bind_state(), mxapp::BindState::failed);
    }
}

// No file at all, and a library that has every function but not KntErrorVal.
INSTANTIATE_TEST_SUITE_P(Binding, MissingLibrary,
                         ::testing::Values("no_such_library", "fake_mxappdll_noerror"));

struct RecordingLibrary : ::testing::Test {
    // A handle of its own on the fake, so FakeCalls and FakeReset stay callable after MxTerminate
    // unloads the binding's handle.
    plat::Library keep = plat::Library::load(layer_path("fake_mxappdll"));  // outlives unloads
    const char* (*calls)() = keep.function<const char* (*)()>("FakeCalls");
    void (*reset)() = keep.function<void (*)()>("FakeReset");

    void SetUp() override {
        ASSERT_TRUE(calls && reset);
        mxapp::set_library_path_for_testing(layer_path("fake_mxappdll").c_str());
        // Clears the fake's record of calls, so each test sees only the calls it made.
        reset();
    }
};

TEST_F(RecordingLibrary, FirstCallBindsAndInitialisesAndTerminateUnbinds) {
    MxTerminate();  // as the very first call
    // The fake records each call as its name and a space; terminating before any binding first
    // binds and initialises, then terminates.
    EXPECT_STREQ(calls(), "MxInitialize MxTerminate ");
    // mxErrorVal follows the fake through the calls: 42 here, 44 after the rebind and MxGetEvent,
    // 45 after one more MxInitialize.
    EXPECT_EQ(mxErrorVal, 42);
    // Terminate unbinds, so the next call binds and initialises again, which is the second
    // MxInitialize in the record below.
    EXPECT_EQ(mxapp::bind_state(), mxapp::BindState::unbound);

    MxMessageData message{};
    KntEvent event{};
    EXPECT_EQ(MxGetEvent(77, 0, &message, &event), UD_IS_EVENT);
    EXPECT_STREQ(calls(), "MxInitialize MxTerminate MxInitialize MxGetEvent ");
    EXPECT_EQ(mxErrorVal, 44);
    EXPECT_EQ(mxapp::bind_state(), mxapp::BindState::bound);

    EXPECT_STREQ(KntErrorString(3), "fake text");
    EXPECT_EQ(mxErrorVal, 44);     // left alone
    EXPECT_EQ(MxInitialize(), 0);  // bound: the library's function runs again
    EXPECT_EQ(mxErrorVal, 45);
    EXPECT_EQ(MxButtonReleased(&event), 5);
    EXPECT_EQ(MxDispatch(1, 2, 3, 4), 3);
    // Ends unbound, so a later test's first call binds afresh.
    MxTerminate();
}

}  // namespace
