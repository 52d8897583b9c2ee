// Feeds arbitrary bytes to both JND readers; every scene they build must hold together.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "check_scene.h"
#include "solidview/diagnostics.h"
#include "solidview/jnd.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace solidview;
    if (size < 1) return 0;
    SetDiagnosticSink([](std::string_view) {});
    const int version = (data[0] & 1) + 1;
    TextInput input(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    JndArrays arrays;
    if (!DatReadScene(version, input, arrays)) return 0;
    // A file that reads cleanly may still be refused: nothing to draw, or too big to allocate.
    GrScenePtr scene = BuildJndScene(version, arrays);
    if (!scene) return 0;
    solidview_fuzz::CheckScene(*scene);
    return 0;
}
