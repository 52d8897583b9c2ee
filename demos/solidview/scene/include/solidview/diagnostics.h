// Where the readers' lines go: the viewer's diagnostic output. Standard error by default.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace solidview {

using DiagnosticSink = std::function<void(std::string_view line)>;

// Replaces the sink (an empty one restores standard error); returns the previous one.
DiagnosticSink SetDiagnosticSink(DiagnosticSink sink);

// The text with every control byte but the line feed, and every byte that is not well-formed
// UTF-8, written as \xNN.
std::string EscapeControls(std::string_view text);

// Formats one message (the caller's text carries its own line end), escapes it as
// EscapeControls does and hands it to the sink.
void Diagnostic(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace solidview
