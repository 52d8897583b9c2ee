/*
 * Tests how plat::open_page explains a help page it cannot open. It first runs with no xdg-open on
 * PATH, then with a stub xdg-open but only a non-web desktop entry, and finally expects success
 * through the stub when a web desktop entry or a BROWSER name is present. The stub appends each
 * page it is given to a record file, so the record shows how many opens really launched it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "knt_test/isolated_env.h"
#include "knt_test/scoped_env.h"
#include "plat/shell.h"

namespace {

using knt_test::ScopedEnv;

// Missing parent folders are created first, so callers can name files deep in the temporary tree.
// The stream is a temporary closed at the end of its statement, so chmod applies to the finished
// file; 0755 makes a script runnable.
void write_file(const std::string& path, const std::string& text, mode_t mode = 0644) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
    ::chmod(path.c_str(), mode);
}

// A help page opens only when xdg-open and something that shows web pages are there; otherwise
// the user is told which is missing and where the page is.
TEST(OpenPage, TellsWhyAPageCannotBeOpened) {
    knt_test::TempDir dir;
    const std::string bin = dir.path() + "/bin", data = dir.path() + "/data";
    const std::string record = dir.path() + "/opened";
    const std::string page = "/suite/en_us/motiond.htm";
    // PATH holds only the temporary bin folder, so nothing installed on the machine is found, and
    // BROWSER is given nullptr so only desktop entries decide at first.
    ScopedEnv path("PATH", bin);
    ScopedEnv home("XDG_DATA_HOME", data + "/home");
    ScopedEnv dirs("XDG_DATA_DIRS", data + "/system");
    ScopedEnv browser("BROWSER", nullptr);

    std::string why = plat::open_page(page);
    EXPECT_NE(why.find("xdg-open"), std::string::npos) << why;
    EXPECT_NE(why.find(page), std::string::npos) << why;

    write_file(bin + "/xdg-open", "#!/bin/sh\necho \"$1\" >> '" + record + "'\n", 0755);
    write_file(data + "/system/applications/editor.desktop",
               "[Desktop Entry]\nMimeType=text/plain;\n");
    why = plat::open_page(page);
    EXPECT_NE(why.find("no web browser"), std::string::npos) << why;
    EXPECT_NE(why.find(page), std::string::npos) << why;
    // The refused attempt must not have run xdg-open at all.
    EXPECT_FALSE(std::filesystem::exists(record));

    const struct {
        const char* entry;  // a desktop entry in the system's folder, or none
        const char* browser;
    } ways[] = {{"MimeType=text/xml;text/html\n", nullptr}, {nullptr, "lynx"}};
    // Each way should open the page once; the web entry is removed after each round, so the second
    // way succeeds by BROWSER alone.
    for (const auto& way : ways) {
        if (way.entry) write_file(data + "/system/applications/web.desktop", way.entry);
        ScopedEnv named("BROWSER", way.browser);
        EXPECT_EQ(plat::open_page(page), "");
        std::filesystem::remove(data + "/system/applications/web.desktop");
    }
    // The record is polled because xdg-open may finish after open_page returns; two successes give
    // the page twice, one line each.
    ASSERT_TRUE(knt_test::wait_until(
        [&] { return knt_test::read_file(record) == page + "\n" + page + "\n"; }));
}

}  // namespace
