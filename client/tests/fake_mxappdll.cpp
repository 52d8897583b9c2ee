// A client input library for the binding's tests: every export appends its name to a record
// (FakeCalls) and leaves 40 + the number of calls so far in KntErrorVal. Built without
// KntErrorVal when FAKE_OMIT_ERROR_VAL is defined.
#define MXAPPDLL_BUILD
#include <string>

#include "mxappdll.h"

namespace {
std::string g_calls;
std::int32_t g_count = 0;
}  // namespace

extern "C" {

#ifndef FAKE_OMIT_ERROR_VAL
MXAPPDLL_API std::int32_t KntErrorVal = 0;
// After n recorded calls since the last reset, KntErrorVal holds 40 + n; the first call leaves 41.
#define FAKE_SET_ERROR() (KntErrorVal = 40 + g_count)
#else
#define FAKE_SET_ERROR() ((void)0)
#endif

// Appends the export's name and a space, counts the call, then sets KntErrorVal, so a test can
// check the order of calls and which call left the status.
#define FAKE_CALL(name)   \
    g_calls += #name " "; \
    ++g_count;            \
    FAKE_SET_ERROR()

// The pointer stays good only until the next recorded call or reset, since both change the string.
MXAPPDLL_API const char* FakeCalls() {
    return g_calls.c_str();
}
// Clears record and count, so the next recorded call sets KntErrorVal to 41.
MXAPPDLL_API void FakeReset() {
    g_calls.clear();
    g_count = 0;
}

MXAPPDLL_API std::int32_t MxBeep(MxHandle, const char*) {
    FAKE_CALL(MxBeep);
    // Each export returns a fixed value of its own, so a test can tell whose result came through.
    return 1;
}
MXAPPDLL_API std::int32_t MxInitialize(void) {
    FAKE_CALL(MxInitialize);
    return 0;
}
MXAPPDLL_API void MxTerminate(void) {
    FAKE_CALL(MxTerminate);
}
MXAPPDLL_API std::int32_t MxGetNumDevices(void) {
    FAKE_CALL(MxGetNumDevices);
    return 1;
}
MXAPPDLL_API std::int32_t MxGetDeviceID(std::int32_t) {
    FAKE_CALL(MxGetDeviceID);
    return 1;
}
MXAPPDLL_API std::int32_t MxDeviceIndex(std::int32_t) {
    FAKE_CALL(MxDeviceIndex);
    return 0;
}
MXAPPDLL_API std::int32_t MxDispatch(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {
    FAKE_CALL(MxDispatch);
    return 3;
}
MXAPPDLL_API void MxOpenWinInit(MxOpenData*, MxWindow) {
    FAKE_CALL(MxOpenWinInit);
}
MXAPPDLL_API MxHandle MxOpen(const char*, std::int32_t, std::int32_t, std::int32_t,
                             const MxOpenData*) {
    FAKE_CALL(MxOpen);
    return 77;
}
MXAPPDLL_API std::int32_t MxClose(MxHandle) {
    FAKE_CALL(MxClose);
    return 0;
}
MXAPPDLL_API void MxGetEventWinInit(MxMessageData*, std::uint32_t, std::uint32_t, std::uint32_t) {
    FAKE_CALL(MxGetEventWinInit);
}
MXAPPDLL_API std::int32_t MxIsKinetraEvent(const MxMessageData*, MxHandle) {
    FAKE_CALL(MxIsKinetraEvent);
    return 1;
}
MXAPPDLL_API std::int32_t MxGetEvent(MxHandle, std::int32_t, const MxMessageData*, MxEvent*) {
    FAKE_CALL(MxGetEvent);
    return MX_IS_EVENT;
}
MXAPPDLL_API std::int32_t MxRezero(MxHandle) {
    FAKE_CALL(MxRezero);
    return 0;
}
MXAPPDLL_API std::int32_t MxGrabDevice(MxHandle, std::int32_t) {
    FAKE_CALL(MxGrabDevice);
    return 0;
}
MXAPPDLL_API std::int32_t MxReleaseDevice(MxHandle) {
    FAKE_CALL(MxReleaseDevice);
    return 0;
}
MXAPPDLL_API std::int32_t MxButtonPressed(const MxEvent*) {
    FAKE_CALL(MxButtonPressed);
    return 4;
}
MXAPPDLL_API std::int32_t MxButtonReleased(const MxEvent*) {
    FAKE_CALL(MxButtonReleased);
    return 5;
}
MXAPPDLL_API std::int32_t MxSetUiMode(MxHandle, std::int32_t) {
    FAKE_CALL(MxSetUiMode);
    return 0;
}
MXAPPDLL_API std::int32_t MxGetDevicePort(MxHandle, MxPortInfo*) {
    FAKE_CALL(MxGetDevicePort);
    return 10;
}
MXAPPDLL_API std::int32_t MxGetDriverInfo(MxDriverInfo*) {
    FAKE_CALL(MxGetDriverInfo);
    return 0;
}
MXAPPDLL_API std::int32_t MxGetLibraryInfo(MxLibraryInfo*) {
    FAKE_CALL(MxGetLibraryInfo);
    return 0;
}
MXAPPDLL_API std::int32_t MxGetDeviceInfo(MxHandle, MxDeviceInfo*) {
    FAKE_CALL(MxGetDeviceInfo);
    return 0;
}
MXAPPDLL_API const char* KntErrorString(std::int32_t) {
    // Recorded in the list but not counted, and KntErrorVal is left as it was.
    g_calls += "KntErrorString ";
    return "fake text";
}

}  // extern "C"
