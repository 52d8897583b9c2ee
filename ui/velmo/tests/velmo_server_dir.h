// The real UI layer in a test's server folder, with default profiles of the test's own: the
// shipped ones take no part.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "knt_test/server_fixture.h"

namespace velmo_test {

inline constexpr char kAnyProfile[] =
    "[VERSION]\nVERSION = 5.1\nAPPLICATION_NUMBER = 1.0\nFILE_REVISION_NUMBER = 1.0\n"
    "[IDENTIFICATION]\nAPPLICATION_NAME = \"Any\"\nOWNER = CORILAN\nPLATFORM = XWINDOWS\n"
    "LEVEL = BEGINNER\nORIENTATION = HORIZONTAL\n[CONFIGURATION]\nEXECUTABLES = { \"*.*\" }\n";

// `profiles`: the file name and the text of each default profile.
inline void add_velmo(server_test::ServerDir& server,
                      const std::vector<std::pair<std::string, std::string>>& profiles) {
    namespace fs = std::filesystem;
    const std::string en = server.dir() + "/en_us";
    fs::remove(en);
    fs::create_directories(en + "/profiles/default");
    fs::create_symlink(knt_test::suite_dir() + "/en_us/motiond.so", en + "/motiond.so");
    for (const auto& [name, text] : profiles)
        std::ofstream(en + "/profiles/default/" + name) << text;
    fs::create_symlink(knt_test::suite_dir() + "/Velmo/velmo.so", server.dir() + "/Velmo/velmo.so");
}

}  // namespace velmo_test
