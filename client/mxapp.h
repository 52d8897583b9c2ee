// The client binding compiled into the suite's programs. It offers every function of the client
// input library mxappdll under the same name, but loads the library at run time: when the
// library is missing or incomplete each function still returns, with its fallback result and
// the status MX_NO_LIBRARY (16), so a program runs on without the controller.
//
// The first call of any function binds and initialises the library; MxTerminate releases it and
// a later call binds again. Not thread-safe: call from the program's user-interface thread.
#pragma once

#include <cstdint>

#include "knt/records.h"
#include "knt/status.h"
#include "mxappdll.h"

extern "C" {
// The library's status of the last call, copied after every call (KntErrorString excepted);
// 16 after a call that found no library (where the fallback table says so).
extern std::int32_t mxErrorVal;
}

// The suite's programs keep the driver version in the shared record; this passes it on
// unchanged (the layouts are the same).
static_assert(sizeof(MxDriverInfo) == sizeof(UdDriverVersion));
static_assert(offsetof(MxDriverInfo, version) == offsetof(UdDriverVersion, name));
static_assert(offsetof(MxDriverInfo, date) == offsetof(UdDriverVersion, date));
static_assert(UD_NO_LIBRARY == MX_NO_LIBRARY && UD_IS_EVENT == MX_IS_EVENT);

inline std::int32_t MxGetDriverInfo(UdDriverVersion* info) {
    return MxGetDriverInfo(reinterpret_cast<MxDriverInfo*>(info));
}

namespace mxapp {

// The binding's state: 0 not bound, 1 binding failed, 2 bound.
enum class BindState { unbound = 0, failed = 1, bound = 2 };
BindState bind_state();

// Where the library is looked for: "mxappdll.so" by the loader's search order, then beside the
// running program. Tests point the binding at a library of their own.
void set_library_path_for_testing(const char* path);

}  // namespace mxapp
