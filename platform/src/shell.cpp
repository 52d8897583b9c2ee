/*
 * Opens files or URLs with xdg-open and explains why a help page could not be opened. open_page
 * checks, in this order, that xdg-open exists and that a browser is likely installed. A browser
 * counts when $BROWSER is set, x-www-browser is found, or a desktop entry in an XDG applications
 * folder lists text/html. It then starts the opener without waiting for it, returning an empty
 * string on success and otherwise a message ending with the page path.
 */
#include "plat/shell.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "plat/directory.h"
#include "plat/handle.h"
#include "plat/process.h"

namespace plat {
namespace {

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The folders of desktop entries, as the XDG base directories name them.
std::vector<std::string> application_dirs() {
    // The user's folder comes first: XDG_DATA_HOME, or HOME/.local/share when that is unset.
    std::vector<std::string> dirs;
    std::string data_home = env("XDG_DATA_HOME");
    if (data_home.empty() && !env("HOME").empty()) data_home = env("HOME") + "/.local/share";
    if (!data_home.empty()) dirs.push_back(data_home + "/applications");
    std::string data_dirs = env("XDG_DATA_DIRS");
    if (data_dirs.empty()) data_dirs = "/usr/local/share:/usr/share";
    std::size_t start = 0;
    while (start <= data_dirs.size()) {
        std::size_t end = data_dirs.find(':', start);
        if (end == std::string::npos) end = data_dirs.size();
        // Empty and relative entries are skipped: "/opt/share::rel" yields only
        // /opt/share/applications. The <= bound lets the text after the last colon be read.
        if (end > start && data_dirs[start] == '/')
            dirs.push_back(data_dirs.substr(start, end - start) + "/applications");
        start = end + 1;
    }
    return dirs;
}

bool shows_web_pages(const std::string& entry) {
    std::ifstream file(entry);
    std::string line;
    while (std::getline(file, line)) {
        if (line.rfind("MimeType=", 0) != 0) continue;
        // Wrapping the list in ';' matches text/html only as a whole item: "text/html;image/png"
        // becomes ";text/html;image/png;".
        const std::string types = ";" + line.substr(9) + ";";
        if (types.find(";text/html;") != std::string::npos) return true;
    }
    return false;
}

bool has_browser() {
    if (!env("BROWSER").empty() || !find_program("x-www-browser").empty()) return true;
    for (const std::string& dir : application_dirs()) {
        for (const std::string& entry : list_directory(dir, "*.desktop", true))
            if (shows_web_pages(entry)) return true;
    }
    return false;
}

}  // namespace

bool shell_open(std::string_view target) {
    // An embedded NUL would silently cut the argument short once passed as a C string.
    if (target.empty() || target.find('\0') != std::string_view::npos) return false;
    const std::string opener = find_program("xdg-open");
    if (opener.empty()) return false;
    // A target starting with '-' would be read as an option of the opener.
    std::string argument = target.front() == '-' ? "./" + std::string(target) : std::string(target);
    // Closing the handle leaves the opener running; it is reaped when it ends, so the caller
    // never waits for it.
    const Handle process = spawn_process(opener, {argument}, {.null_input = true});
    if (process == kNoHandle) return false;
    // Returns true once the opener has started, whatever it later does with the target.
    close_handle(process);
    return true;
}

std::string open_page(std::string_view path) {
    const std::string where = "\n\nThe page is " + std::string(path) + ".";
    if (find_program("xdg-open").empty())
        return "The help page cannot be opened: xdg-open, which opens it in your browser, is not "
               "installed (Debian package xdg-utils)." +
               where;
    if (!has_browser())
        return "The help page cannot be opened: no web browser is installed (none is named by "
               "$BROWSER or x-www-browser, and no program is registered for web pages)." +
               where;
    if (!shell_open(path))
        return "The help page cannot be opened: xdg-open could not be started." + where;
    return "";
}

}  // namespace plat
