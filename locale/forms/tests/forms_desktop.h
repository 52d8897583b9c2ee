// The display and application the loader's tests share.
#pragma once

#include <QApplication>

#include "knt_test/xvfb.h"

namespace forms_test {

// One display and one application for the whole run: Qt keeps its display connection for life,
// so the application is left to the process's end.
struct Desktop {
    knt_test::Xvfb display;
    QApplication* application = nullptr;
};
Desktop* desktop();

}  // namespace forms_test
