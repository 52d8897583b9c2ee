/*
 * Starts the shared display once and builds a QApplication on it only if the display came up; argc
 * and argv stay static because QApplication keeps them.
 */
#include "knt_test/qt_desktop.h"

#include <QApplication>
#include <cerrno>

namespace knt_test {

QtDesktop& qt_desktop() {
    static QtDesktop shared;
    if (!shared.application && shared.display.ok()) {
        static int argc = 1;
        static char* argv[] = {program_invocation_short_name, nullptr};
        shared.application = new QApplication(argc, argv);
    }
    return shared;
}

}  // namespace knt_test
