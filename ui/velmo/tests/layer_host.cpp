/*
 * The test process stands in for the server that hosts the layer. Each service function in kTable
 * records what the layer asked for in the single Host instance, which tests read and reset with
 * Host::clear. run_from_suite_folder builds a temporary suite folder and reruns the test program
 * from it. Layer::get then finds Velmo/velmo.so beside that copy, so it must only be called in the
 * rerun process. Layer::get loads the library once, binds each export by name, and aborts the run
 * if any export is missing.
 */
#include "layer_host.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "knt_test/isolated_env.h"
#include "plat/library.h"

namespace velmo_test {
namespace {

namespace fs = std::filesystem;

// All service functions write into Host::get(), because the table's plain function pointers carry
// no context; the ones that return a status always report UD_OK, so the layer sees every request
// succeed.
std::int32_t beep(const char*) {
    ++Host::get().beeps;
    return UD_OK;
}
std::int32_t device_info(UdDeviceInfo* info) {
    *info = Host::get().device;
    return UD_OK;
}
std::int32_t rezero() {
    ++Host::get().rezeros;
    return UD_OK;
}
void log_line(const char* text) {
    Host::get().log.emplace_back(text);
}
std::int32_t send_event(KntEvent* event) {
    Host::get().sent.push_back(*event);
    return UD_OK;
}
void shutdown() {
    ++Host::get().shutdowns;
}
// Keeps the value behind the pointer as the last rate, which Host::clear sets back to 0.
void set_flags(std::int32_t* rate) {
    Host::get().rate = *rate;
}

// Aggregate initialisation is positional, so each function must sit at its field's position in
// UdCtlTable; the null slots are services this host does not provide.
const UdCtlTable kTable{nullptr, nullptr,  beep,    device_info, nullptr,  nullptr,  nullptr,
                        rezero,  log_line, nullptr, send_event,  shutdown, set_flags};

// Aborts on a missing export so a mismatched layer stops the run at load, instead of leaving a
// null pointer to crash a later test.
template <typename Fn>
Fn bind(const plat::Library& library, const char* name) {
    Fn fn = library.function<Fn>(name);
    if (!fn) std::abort();
    return fn;
}

}  // namespace

// When dir/Velmo already exists this is the rerun copy (or a program already in a suite folder),
// so -1 tells the caller to go on with the tests.
int run_from_suite_folder(int, char** argv) {
    const std::string self = plat::executable_path();
    const fs::path dir = fs::path(self).parent_path();
    if (fs::exists(dir / "Velmo")) return -1;
    const fs::path suite = knt_test::suite_dir();
    char pattern[] = "/tmp/velmo-gui-XXXXXX";
    // mkdtemp replaces the XXXXXX in pattern in place, so pattern then names the created folder.
    if (!::mkdtemp(pattern)) return 1;
    const fs::path work = pattern;
    fs::copy_file(self, work / fs::path(self).filename());
    for (const char* name : {"en_us", "de_de", "fr_fr", "regstore.so", "libkntplatform.so"})
        fs::create_symlink(suite / name, work / name);
    fs::create_directory(work / "Velmo");
    fs::create_symlink(suite / "Velmo" / "velmo.so", work / "Velmo" / "velmo.so");
    const std::string copy = (work / fs::path(self).filename()).string();
    const pid_t pid = ::fork();
    // The child runs the copy with the same arguments; 127 is its exit status only when execv
    // fails.
    if (pid == 0) {
        ::execv(copy.c_str(), argv);
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The error_code overload keeps a failed cleanup from throwing and hiding the tests' status.
    std::error_code ignored;
    fs::remove_all(work, ignored);
    if (WIFSIGNALED(status))
        std::fprintf(stderr, "the tests ended by signal %d\n", WTERMSIG(status));
    // A signal ends as status 1 after the message; a normal exit passes its status through.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// A function-local static, built on first use and shared by every service function and test.
Host& Host::get() {
    static Host host;
    return host;
}

const UdCtlTable* Host::table() const {
    return &kTable;
}

bool Host::logged(const std::string& part) const {
    for (const std::string& line : log)
        if (line.find(part) != std::string::npos) return true;
    return false;
}

std::size_t Host::log_count(const std::string& part) const {
    std::size_t n = 0;
    // The bool from the comparison adds 1 for each line containing part.
    for (const std::string& line : log) n += line.find(part) != std::string::npos;
    return n;
}

// device is left as set, so a test's device info survives clearing the records.
void Host::clear() {
    log.clear();
    sent.clear();
    beeps = rezeros = shutdowns = rate = 0;
}

Layer& Layer::get() {
    static Layer layer = [] {
        const std::string dir = plat::executable_dir();
        std::string error;
        // The library is itself static so it stays loaded for the whole process, keeping the bound
        // function pointers valid.
        static plat::Library library = plat::Library::load(dir + "/Velmo/velmo.so", &error);
        if (!library) {
            std::fprintf(stderr, "cannot load the layer: %s\n", error.c_str());
            std::abort();
        }
        Layer l;
        l.init = bind<VelmoInitFn>(library, "VelmoInit");
        l.filter = bind<VelmoFilterFn>(library, "VelmoFilter");
        l.setMode = bind<VelmoSetModeFn>(library, "VelmoSetMode");
        l.isForeground = bind<VelmoIsForegroundFn>(library, "VelmoIsForeground");
        l.setAppHdl = bind<VelmoSetAppHdlFn>(library, "VelmoSetAppHdl");
        l.closeAppHdl = bind<VelmoCloseAppHdlFn>(library, "VelmoCloseAppHdl");
        l.term = bind<VelmoTermFn>(library, "VelmoTerm");
        return l;
    }();
    return layer;
}

}  // namespace velmo_test
