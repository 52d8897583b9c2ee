// The uninstaller's entry points: stop the server, remove the machine settings.
#include <filesystem>

#include "plat/process.h"
#include "regstore.h"
#include "store.h"

using namespace regstore;

namespace {

// Generous: the server only has to pass the shutdown message on and end.
constexpr int kShutdownTimeoutMs = 60000;

}  // namespace

extern "C" {

int32_t UninstInitialize(void*, void*, void*) {
    return guarded(-1, [&] {
        auto base = open_base(plat::kRegLocalMachine, plat::RegAccess::read);
        const std::string home = read_text(base.get(), "Home Directory").value_or("");
        // Only an absolute home directory: a relative one would run whatever lies in the
        // installer's working directory.
        if (home.empty() || home.front() != '/') return -1;
        const std::filesystem::path server = std::filesystem::path(home) / "motiond";
        std::error_code error;
        if (!std::filesystem::is_regular_file(server, error)) return -1;
        const plat::Handle process = plat::spawn_process(server.string(), {"-shutdown", "-quiet"});
        if (process == plat::kNoHandle) return -1;
        const auto exit_code = plat::wait_for_process(process, kShutdownTimeoutMs);
        plat::close_handle(process);
        return exit_code ? 0 : -1;
    });
}

int32_t UninstUnInitialize(void*, void*, void*) {
    return guarded(UD_OK, [&] {
        auto base = open_base(plat::kRegLocalMachine, plat::RegAccess::full);
        if (!base.get()) return UD_OK;
        delete_subkeys(base.get());  // what cannot go stays; the uninstaller goes on
        base.reset();
        for (const auto& [parent, child] :
             {std::pair{"SOFTWARE\\Norvik", "Kinetra"}, std::pair{"SOFTWARE", "Norvik"}}) {
            plat::UniqueRegKey key;
            if (plat::reg_open_key(plat::kRegLocalMachine, parent, plat::RegAccess::full,
                                   key.out()) == plat::RegStatus::ok)
                plat::reg_delete_key(key.get(), child);
        }
        return UD_OK;
    });
}

}  // extern "C"
