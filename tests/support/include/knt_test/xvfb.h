// A private X server for tests that need a display; sets DISPLAY while it lives.
#pragma once

#include <string>

namespace knt_test {

class Xvfb {
  public:
    Xvfb();  // fails the current test (GTEST_SKIP is not used) when Xvfb cannot start
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;
    bool ok() const { return pid_ > 0; }
    const std::string& display() const { return display_; }

  private:
    int pid_ = -1;
    std::string display_;
    std::string saved_display_;
    bool had_display_ = false;
};

}  // namespace knt_test
