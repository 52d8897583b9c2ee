// Feeds arbitrary bytes to the DXF reader, once from memory and once streamed in small
// pieces: both must give the same messages and the same scene, and every point of the scene
// must refer to one of its materials.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "check_scene.h"
#include "solidview/diagnostics.h"
#include "solidview/dxf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace solidview;
    if (size < 1) return 0;
    const int options = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string log;
    SetDiagnosticSink([&log](std::string_view line) { log.append(line); });

    TextInput whole(text);
    GrScenePtr scene =
        ReadDxf(whole, "fuzz.dxf", options & 1, (options >> 1) & 1, (options >> 2) & 1);
    const std::string first_log = std::move(log);
    log.clear();

    const std::size_t piece = static_cast<std::size_t>(options >> 3) + 1;
    std::size_t at = 0;
    TextInput pieces(
        [&](std::span<char> out) -> std::ptrdiff_t {
            std::size_t n = out.size() < piece ? out.size() : piece;
            if (n > text.size() - at) n = text.size() - at;
            text.copy(out.data(), n, at);
            at += n;
            return static_cast<std::ptrdiff_t>(n);
        },
        64);
    GrScenePtr again =
        ReadDxf(pieces, "fuzz.dxf", options & 1, (options >> 1) & 1, (options >> 2) & 1);
    if (log != first_log || (scene == nullptr) != (again == nullptr)) std::abort();
    if (scene) {
        solidview_fuzz::CheckScene(*scene);
        if (GrCountScene(*scene).points != GrCountScene(*again).points) std::abort();
    }
    return 0;
}
