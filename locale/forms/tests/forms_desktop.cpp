/*
 * Creates the run's single QApplication lazily, once the shared display reports ok.
 */
#include "forms_desktop.h"

namespace forms_test {

Desktop* desktop() {
    static Desktop shared;
    if (!shared.application && shared.display.ok()) {
        // static because QApplication keeps referring to argc and argv for its whole life.
        static int argc = 1;
        static char name[] = "forms_test";
        static char* argv[] = {name, nullptr};
        shared.application = new QApplication(argc, argv);
    }
    return &shared;
}

}  // namespace forms_test
