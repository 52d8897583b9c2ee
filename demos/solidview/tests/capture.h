// Collects the readers' diagnostic lines while a test runs.
#pragma once

#include <string>
#include <utility>

#include "solidview/diagnostics.h"

namespace solidview_test {

// While alive, the constructor's sink appends every diagnostic line to text_ and keeps the sink it
// replaced; the destructor restores that sink. Copying is deleted because the sink captures this.
class CaptureDiagnostics {
  public:
    CaptureDiagnostics()
        : previous_(
              solidview::SetDiagnosticSink([this](std::string_view line) { text_.append(line); })) {
    }
    ~CaptureDiagnostics() { solidview::SetDiagnosticSink(std::move(previous_)); }
    CaptureDiagnostics(const CaptureDiagnostics&) = delete;
    CaptureDiagnostics& operator=(const CaptureDiagnostics&) = delete;

    const std::string& text() const { return text_; }
    void clear() { text_.clear(); }

  private:
    // Declared before previous_, so it is constructed before the sink that appends to it is
    // installed.
    std::string text_;
    solidview::DiagnosticSink previous_;
};

}  // namespace solidview_test
