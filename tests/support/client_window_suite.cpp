/*
 * Test fixture for client-window suites: SetUp requires the Qt desktop, points mxapp at the
 * suite's library, runs the base fixture, optionally writes UI settings, and only then starts the
 * driver.
 */
#include "knt_test/client_window_suite.h"

#include <fstream>
#include <utility>

#include "knt_test/qt_desktop.h"
#include "mxapp.h"

namespace mapxport_test {

ClientWindowSuite::ClientWindowSuite(std::string ui_settings)
    : ui_settings_(std::move(ui_settings)) {}

void ClientWindowSuite::SetUp() {
    ASSERT_TRUE(knt_test::qt_desktop().application);
    mxapp::set_library_path_for_testing((knt_test::suite_dir() + "/mxappdll.so").c_str());
    ASSERT_NO_FATAL_FAILURE(SuiteFixture::SetUp());
    // This runs after the base SetUp, which provides server.dir(), and before the driver starts;
    // empty settings write no file.
    if (!ui_settings_.empty()) std::ofstream(server.dir() + "/Velmo/ui.so.conf") << ui_settings_;
    ASSERT_NO_FATAL_FAILURE(start_driver());
}

bool ClientWindowSuite::wait_for_client(const std::string& application) const {
    // Waits for the server's log line saying it accepted this application's Open on protocol 30.
    return server.wait_for_log("UdCtl: Open accepted on protocol 30 for application: " +
                               application);
}

}  // namespace mapxport_test
