// What other processes and callers know the server by: its window's class, the message that
// stops it, and the program's exit codes.
#pragma once

namespace motiond {

inline constexpr const char* kServerWindowClass = "Kinetra Driver Class";
inline constexpr const char* kShutdownMessage = "KinetraShutdown";
// The server's answer to that message while its user-interface layer asks the user first
// (unsaved changes): it ends once they are answered, at the latest after kShutdownAnswerMs.
inline constexpr int kShutdownAwaitsAnswers = 1;
inline constexpr int kShutdownAnswerMs = 40000;

// Exit codes of the server process.
enum ExitCode : int {
    kExitOk = 0,
    kExitNoServer = -1,
    kExitNoWindow = -2,
    kExitNoMessage = -3,
    kExitNoStopMessage = -4,
    kExitStopFailed = -5,
    kExitNoTransport = -6,
    kExitNoDevice = -11,
    kExitNoUi = -13,
    kExitNoResources = -14,
};

}  // namespace motiond
