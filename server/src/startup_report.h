// The lines the server logs about itself at start-up and shutdown.
#pragma once

#include <ctime>
#include <functional>
#include <optional>
#include <string>

#include "command_line.h"
#include "server_log.h"

struct KntEvent;

namespace motiond {

// Resource text by number, nullopt when the locale library lacks it (or there is none).
using TextSource = std::function<std::optional<std::string>(int)>;

// "Kinetra driver startup: ..." and the build line.
void log_startup_banner(ServerLog& log, const std::tm& now);

// One line per setting.
void log_settings(ServerLog& log, const Options& options, const TextSource& texts);

void log_shutdown_banner(ServerLog& log, const std::tm& now);

// An event as the server dumps it (one log write per line).
void log_event(ServerLog& log, const KntEvent* event);

}  // namespace motiond
