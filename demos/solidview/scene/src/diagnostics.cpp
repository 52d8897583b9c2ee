#include "solidview/diagnostics.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>

namespace solidview {

namespace {

DiagnosticSink& Sink() {
    static DiagnosticSink sink;
    return sink;
}

}  // namespace

DiagnosticSink SetDiagnosticSink(DiagnosticSink sink) {
    return std::exchange(Sink(), std::move(sink));
}

void Diagnostic(const char* format, ...) {
    char small[512];
    std::va_list args;
    va_start(args, format);
    std::va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    std::string text;
    if (n >= 0 && static_cast<std::size_t>(n) >= sizeof small) {
        text.resize(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        text.pop_back();
    } else if (n >= 0) {
        text.assign(small, static_cast<std::size_t>(n));
    }
    va_end(again);
    if (Sink())
        Sink()(text);
    else
        std::fputs(text.c_str(), stderr);
}

}  // namespace solidview
