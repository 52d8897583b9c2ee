// The main of the layer's windowed tests: they run from a suite folder of their own
// (layer_host.h), on one display for the process's one Qt.
#include <gtest/gtest.h>

#include "knt_test/xvfb.h"
#include "layer_host.h"

int main(int argc, char** argv) {
    if (const int status = velmo_test::run_from_suite_folder(argc, argv); status >= 0)
        return status;
    ::testing::InitGoogleTest(&argc, argv);
    knt_test::Xvfb xvfb;
    return RUN_ALL_TESTS();
}
