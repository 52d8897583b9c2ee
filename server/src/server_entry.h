// How the motiond program reaches the server, which lives in a library beside it.
#pragma once

namespace motiond {

inline constexpr const char* kServerLibrary = "motiond_server.so";
inline constexpr const char* kServerEntry = "MotiondServe";

}  // namespace motiond

// Runs the server with the program's arguments; the program's exit code.
extern "C" int MotiondServe(int argc, char** argv);
using MotiondServeFunction = decltype(&MotiondServe);
