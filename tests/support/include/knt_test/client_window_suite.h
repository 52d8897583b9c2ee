// The suite fixture (mapxport_suite.h) for a test whose own process is the client program, its
// window shown on the tests' display: the client library is the build tree's, and the driver
// runs once SetUp is done.
#pragma once

#include <string>

#include "knt_test/mapxport_suite.h"

namespace mapxport_test {

struct ClientWindowSuite : SuiteFixture {
    // `ui_settings`: the test user-interface layer's settings file ("edges=1\n": it reports
    // which buttons went down and up, as the real one does).
    explicit ClientWindowSuite(std::string ui_settings = "");
    void SetUp() override;
    // Waits until the driver has accepted the open of `application` ("Name(program)").
    bool wait_for_client(const std::string& application) const;

  private:
    std::string ui_settings_;
};

}  // namespace mapxport_test
