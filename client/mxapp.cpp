// The run-time binding of the client input library: one forwarding function per export.
#include "mxapp.h"

#include <string>

#include "plat/library.h"

extern "C" {
// The status copy that programs read in place of the library's KntErrorVal. copy_error refreshes
// it after each forwarded call, and forward sets it to UD_NO_LIBRARY when a fallback asks for
// that.
std::int32_t mxErrorVal = 0;
}

namespace mxapp {
namespace {

// The library's exports in the order the binding looks them up (KntErrorVal first).
struct Exports {
    // This points at the library's KntErrorVal variable, not at a function; copy_error reads
    // through it.
    std::int32_t* errorVal;
    decltype(&::MxBeep) beep;
    decltype(&::MxInitialize) initialize;
    decltype(&::MxTerminate) terminate;
    decltype(&::MxGetNumDevices) getNumDevices;
    decltype(&::MxGetDeviceID) getDeviceID;
    decltype(&::MxDeviceIndex) deviceIndex;
    decltype(&::MxDispatch) dispatch;
    decltype(&::MxOpenWinInit) openWinInit;
    decltype(&::MxOpen) open;
    decltype(&::MxClose) close;
    decltype(&::MxGetEventWinInit) getEventWinInit;
    decltype(&::MxIsKinetraEvent) isKinetraEvent;
    std::int32_t (*getEvent)(MxHandle, std::int32_t, const MxMessageData*, MxEvent*);
    decltype(&::MxRezero) rezero;
    decltype(&::MxGrabDevice) grabDevice;
    decltype(&::MxReleaseDevice) releaseDevice;
    std::int32_t (*buttonPressed)(const MxEvent*);
    std::int32_t (*buttonReleased)(const MxEvent*);
    decltype(&::MxSetUiMode) setUiMode;
    decltype(&::MxGetDevicePort) getDevicePort;
    // The type is spelled out because mxapp.h overloads MxGetDriverInfo for UdDriverVersion, so
    // &::MxGetDriverInfo would not name a single function for decltype.
    std::int32_t (*getDriverInfo)(MxDriverInfo*);
    decltype(&::MxGetLibraryInfo) getLibraryInfo;
    decltype(&::MxGetDeviceInfo) getDeviceInfo;
    decltype(&::KntErrorString) errorString;
};

// The process-wide binding: the loaded library, how far binding got, the looked-up exports, and a
// test path that replaces the normal search when it is not empty.
struct Binding {
    plat::Library library;
    BindState state = BindState::unbound;
    Exports exports{};
    std::string testPath;
};

// A function-local static, so the state is built on its first use.
Binding& binding() {
    static Binding instance;
    return instance;
}

// With a test path set, only that path is tried and nothing else follows if it fails. Otherwise
// the bare name goes through the loader's search, then the running program's directory is tried.
// An empty result is an unloaded library, which bind turns into BindState::failed.
plat::Library load_library() {
    Binding& b = binding();
    if (!b.testPath.empty()) return plat::Library::load(b.testPath);
    if (plat::Library library = plat::Library::load("mxappdll.so")) return library;
    const std::string dir = plat::executable_dir();
    if (dir.empty()) return {};
    return plat::Library::load(dir + "/mxappdll.so");
}

// Casts the symbol's address to the field's own type. A missing name leaves the field null and
// makes the result false.
template <typename Function>
bool look_up(const plat::Library& library, const char* name, Function& out) {
    out = reinterpret_cast<Function>(library.symbol(name));
    return out != nullptr;
}

// A library is loaded only when none is held, so after a failed lookup the same loaded library is
// searched again. The exports are zeroed first, so that no pointer from an earlier binding
// survives a partial lookup.
void bind() {
    Binding& b = binding();
    b.exports = {};
    if (!b.library) b.library = load_library();
    if (!b.library) {
        b.state = BindState::failed;
        return;
    }
    const plat::Library& l = b.library;
    Exports& e = b.exports;
    // Every name is looked up, so that a missing one does not hide the next.
    bool all = look_up(l, "KntErrorVal", e.errorVal);
    all &= look_up(l, "MxBeep", e.beep);
    all &= look_up(l, "MxInitialize", e.initialize);
    all &= look_up(l, "MxTerminate", e.terminate);
    all &= look_up(l, "MxGetNumDevices", e.getNumDevices);
    all &= look_up(l, "MxGetDeviceID", e.getDeviceID);
    all &= look_up(l, "MxDeviceIndex", e.deviceIndex);
    all &= look_up(l, "MxDispatch", e.dispatch);
    all &= look_up(l, "MxOpenWinInit", e.openWinInit);
    all &= look_up(l, "MxOpen", e.open);
    all &= look_up(l, "MxClose", e.close);
    all &= look_up(l, "MxGetEventWinInit", e.getEventWinInit);
    all &= look_up(l, "MxIsKinetraEvent", e.isKinetraEvent);
    all &= look_up(l, "MxGetEvent", e.getEvent);
    all &= look_up(l, "MxRezero", e.rezero);
    all &= look_up(l, "MxGrabDevice", e.grabDevice);
    all &= look_up(l, "MxReleaseDevice", e.releaseDevice);
    all &= look_up(l, "MxButtonPressed", e.buttonPressed);
    all &= look_up(l, "MxButtonReleased", e.buttonReleased);
    all &= look_up(l, "MxSetUiMode", e.setUiMode);
    all &= look_up(l, "MxGetDevicePort", e.getDevicePort);
    all &= look_up(l, "MxGetDriverInfo", e.getDriverInfo);
    all &= look_up(l, "MxGetLibraryInfo", e.getLibraryInfo);
    all &= look_up(l, "MxGetDeviceInfo", e.getDeviceInfo);
    all &= look_up(l, "KntErrorString", e.errorString);
    // An incomplete library stays loaded; the next call tries the names again.
    b.state = all ? BindState::bound : BindState::failed;
}

// Dereferences errorVal unchecked, so it may only run while the state is bound; every caller
// checks that first.
void copy_error() {
    mxErrorVal = *binding().exports.errorVal;
}

// Binds (and so initialises the library) when not bound; true when the library is usable.
bool ready() {
    // This goes through the exported MxInitialize rather than bind, so binding also runs the
    // library's own initialisation. A failed state is not final: every later call tries to bind
    // again.
    if (binding().state != BindState::bound) ::MxInitialize();
    return binding().state == BindState::bound;
}

// Calls a library function and copies its status; `fallback` when the library is missing.
template <typename Result, typename Function, typename... Args>
Result forward(Result fallback, bool fallbackSetsError, Function Exports::*function, Args... args) {
    // fallbackSetsError chooses, per function, whether a missing library shows in mxErrorVal. When
    // it is false, the previous status stays: MxBeep, for example, returns 16 but leaves
    // mxErrorVal as it was.
    if (!ready()) {
        if (fallbackSetsError) mxErrorVal = UD_NO_LIBRARY;
        return fallback;
    }
    // Calls through a pointer to a member of Exports, so one template serves every export. The
    // status is copied only after the library has run.
    Result result = (binding().exports.*function)(args...);
    copy_error();
    return result;
}

// Like forward, but with no result and no fallback status. Without a library the call does
// nothing, and mxErrorVal keeps its previous value.
template <typename Function, typename... Args>
void forward_void(Function Exports::*function, Args... args) {
    if (!ready()) return;
    (binding().exports.*function)(args...);
    copy_error();
}

}  // namespace

// Reads the state without binding, so it can be asked before any library call.
BindState bind_state() {
    return binding().state;
}

// Unloads the current library and returns to unbound, so the next call binds against `path`. A
// null or empty path restores the normal search.
void set_library_path_for_testing(const char* path) {
    Binding& b = binding();
    b.library.unload();
    b.library = {};
    b.state = BindState::unbound;
    b.testPath = path ? path : "";
}

}  // namespace mxapp

using mxapp::Exports;
using mxapp::forward;
using mxapp::forward_void;
// The common fallback result; mxapp.h asserts that it equals MX_NO_LIBRARY (16).
constexpr std::int32_t kNoLibrary = UD_NO_LIBRARY;

extern "C" {

// This is the one entry that binds directly instead of through ready(), because ready() itself
// calls it. When already bound, it only calls the library's initialisation again, without
// reloading.
std::int32_t MxInitialize(void) {
    mxapp::Binding& b = mxapp::binding();
    if (b.state != mxapp::BindState::bound) mxapp::bind();
    if (b.state != mxapp::BindState::bound) return kNoLibrary;
    std::int32_t result = b.exports.initialize();
    mxapp::copy_error();
    return result;
}

// Through ready(), an unbound binding is first bound and initialised, then terminated here. The
// state returns to unbound, so a later call loads and initialises the library again.
void MxTerminate(void) {
    mxapp::Binding& b = mxapp::binding();
    if (!mxapp::ready()) {
        mxErrorVal = kNoLibrary;
        return;
    }
    b.exports.terminate();
    mxapp::copy_error();
    // The status has already been copied, because copy_error reads through errorVal, which is
    // cleared here.
    b.exports = {};
    b.library.unload();
    b.library = {};
    b.state = mxapp::BindState::unbound;
}

// Fallbacks differ per function. Counts, ids, indexes and button numbers answer -1 with the status
// set. MxOpen answers handle 0 with the status set. MxDispatch and MxIsKinetraEvent answer 0, and
// the others return 16 themselves.
std::int32_t MxBeep(MxHandle handle, const char* pattern) {
    return forward(kNoLibrary, false, &Exports::beep, handle, pattern);
}
std::int32_t MxGetNumDevices(void) {
    return forward(-1, true, &Exports::getNumDevices);
}
std::int32_t MxGetDeviceID(std::int32_t index) {
    return forward(-1, true, &Exports::getDeviceID, index);
}
std::int32_t MxDeviceIndex(std::int32_t id) {
    return forward(-1, true, &Exports::deviceIndex, id);
}
std::int32_t MxDispatch(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    return forward(0, false, &Exports::dispatch, a, b, c, d);
}
void MxOpenWinInit(MxOpenData* data, MxWindow window) {
    forward_void(&Exports::openWinInit, data, window);
}
MxHandle MxOpen(const char* appName, std::int32_t deviceId, std::int32_t reserved,
                std::int32_t mode, const MxOpenData* data) {
    return forward(MxHandle{0}, true, &Exports::open, appName, deviceId, reserved, mode, data);
}
std::int32_t MxClose(MxHandle handle) {
    return forward(kNoLibrary, false, &Exports::close, handle);
}
void MxGetEventWinInit(MxMessageData* data, std::uint32_t message, std::uint32_t wparam,
                       std::uint32_t lparam) {
    forward_void(&Exports::getEventWinInit, data, message, wparam, lparam);
}
std::int32_t MxIsKinetraEvent(const MxMessageData* data, MxHandle handle) {
    return forward(0, false, &Exports::isKinetraEvent, data, handle);
}
std::int32_t MxGetEvent(MxHandle handle, std::int32_t flags, const MxMessageData* data,
                        MxEvent* event) {
    return forward(kNoLibrary, false, &Exports::getEvent, handle, flags, data, event);
}
std::int32_t MxRezero(MxHandle handle) {
    return forward(kNoLibrary, false, &Exports::rezero, handle);
}
std::int32_t MxGrabDevice(MxHandle handle, std::int32_t value) {
    return forward(kNoLibrary, false, &Exports::grabDevice, handle, value);
}
std::int32_t MxReleaseDevice(MxHandle handle) {
    return forward(kNoLibrary, false, &Exports::releaseDevice, handle);
}
std::int32_t MxButtonPressed(const MxEvent* event) {
    return forward(-1, true, &Exports::buttonPressed, event);
}
std::int32_t MxButtonReleased(const MxEvent* event) {
    return forward(-1, true, &Exports::buttonReleased, event);
}
std::int32_t MxSetUiMode(MxHandle handle, std::int32_t mode) {
    return forward(kNoLibrary, false, &Exports::setUiMode, handle, mode);
}
std::int32_t MxGetDevicePort(MxHandle handle, MxPortInfo* port) {
    return forward(kNoLibrary, false, &Exports::getDevicePort, handle, port);
}
std::int32_t MxGetDriverInfo(MxDriverInfo* info) {
    return forward(kNoLibrary, false, &Exports::getDriverInfo, info);
}
std::int32_t MxGetLibraryInfo(MxLibraryInfo* info) {
    return forward(kNoLibrary, false, &Exports::getLibraryInfo, info);
}
std::int32_t MxGetDeviceInfo(MxHandle handle, MxDeviceInfo* info) {
    return forward(kNoLibrary, false, &Exports::getDeviceInfo, handle, info);
}
// Unlike the other functions, this copies no status and answers null when the library is missing.
const char* KntErrorString(std::int32_t code) {
    if (!mxapp::ready()) return nullptr;
    return mxapp::binding().exports.errorString(code);
}

}  // extern "C"
