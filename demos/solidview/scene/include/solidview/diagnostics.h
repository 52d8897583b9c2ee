// Where the readers' lines go: the viewer's diagnostic output. Standard error by default.
#pragma once

#include <functional>
#include <string_view>

namespace solidview {

using DiagnosticSink = std::function<void(std::string_view line)>;

// Replaces the sink (an empty one restores standard error); returns the previous one.
DiagnosticSink SetDiagnosticSink(DiagnosticSink sink);

// Formats one message (the caller's text carries its own line end) and hands it to the sink.
void Diagnostic(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace solidview
