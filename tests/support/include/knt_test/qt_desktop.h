// The private X server and the Qt application that a windowed test program shares.
#pragma once

#include "knt_test/xvfb.h"

class QApplication;

namespace knt_test {

struct QtDesktop {
    Xvfb display;
    QApplication* application = nullptr;  // null when the display could not be started
};

// Started on first use and kept for the whole run: Qt keeps its display connection for life, so
// the application is left to the process's end (destroying it after the platform's own
// exit-time clean-up crashes); the display ends with the process.
QtDesktop& qt_desktop();

}  // namespace knt_test
