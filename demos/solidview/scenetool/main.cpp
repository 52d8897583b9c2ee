// scenetool: loads a model file as the viewer does and prints what it holds.
//   scenetool [-dxf | -jndv1 | -jndv2] [-invertnorm] [-smoothnorm] [-reverseorder] [-entities] FILE
// FILE "-" reads standard input. Without a type option a name ending in ".dxf" is read as
// DXF, any other as JND version 2. Exit status 0 when a scene was read, 1 otherwise.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "plat/program_options.h"
#include "solidview/diagnostics.h"
#include "solidview/dxf.h"
#include "solidview/jnd.h"
#include "solidview/load_scene.h"

namespace {

using namespace solidview;

// Shared with answer_command_line and printed by Usage on bad arguments.
constexpr char kUsage[] =
    R"(Usage: scenetool [-dxf | -jndv1 | -jndv2] [-invertnorm] [-smoothnorm] [-reverseorder] [-entities] FILE
Loads a model file and prints the reader's lines, the entity, primitive and point counts, the
scene's memory, bounds, centre and radius, or the message naming the line where reading
stopped (exit status 1). FILE "-" reads standard input.

  -dxf, -jndv1, -jndv2  the file's type (default: DXF for a name ending in ".dxf", else JND
                        version 2)
  -invertnorm           invert the normals (DXF)
  -smoothnorm           smooth the normals (DXF)
  -reverseorder         reverse the order of the vertices (DXF)
  -entities             counts and bounds of every entity too
  --help                this text
  --version             the version
)";

// Prints the usage to stderr and gives status 2, distinct from 1 for a file that yields no scene.
int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

// Compares the last four bytes case-insensitively, changing only ASCII capitals: "MODEL.DXF" and
// "a.Dxf" match, while "dxf" is too short to match.
bool EndsWithDxf(std::string_view name) {
    if (name.size() < 4) return false;
    std::string tail(name.substr(name.size() - 4));
    for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return tail == ".dxf";
}

// Prints x, y and z of each vector; w is left out.
void PrintBox(const char* label, const Vec4& lo, const Vec4& hi, const Vec4& center, float radius) {
    std::printf("%s: min (%g, %g, %g) max (%g, %g, %g) center (%g, %g, %g) radius %g\n", label,
                static_cast<double>(lo[0]), static_cast<double>(lo[1]), static_cast<double>(lo[2]),
                static_cast<double>(hi[0]), static_cast<double>(hi[1]), static_cast<double>(hi[2]),
                static_cast<double>(center[0]), static_cast<double>(center[1]),
                static_cast<double>(center[2]), static_cast<double>(radius));
}

}  // namespace

int main(int argc, char** argv) {
    // When this returns a value the command line has been answered on its own (the usage lists
    // --help and --version), and that value is the exit status.
    if (std::optional<int> answered =
            plat::answer_command_line(argc, argv, {.name = "scenetool", .usage = kUsage}))
        return *answered;
    SceneLoadSettings settings;
    // 0 means no type option was given; it is resolved from the file name after the loop.
    settings.fileType = 0;
    bool per_entity = false;
    const char* file = nullptr;
    // Options may come in any order and repeat, and a later type option overrides an earlier one.
    // The first argument that is "-", empty or not starting with '-' is the file. A second such
    // argument, or any unknown option, is a usage error.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-dxf")
            settings.fileType = SCENE_DXF;
        else if (arg == "-jndv1")
            settings.fileType = SCENE_JNDV1;
        else if (arg == "-jndv2")
            settings.fileType = SCENE_JNDV2;
        else if (arg == "-invertnorm")
            settings.invertNormals = 1;
        else if (arg == "-smoothnorm")
            settings.smoothNormals = 1;
        else if (arg == "-reverseorder")
            settings.reverseOrder = 1;
        else if (arg == "-entities")
            per_entity = true;
        else if (!file && (arg == "-" || arg.empty() || arg[0] != '-'))
            file = argv[i];
        else
            return Usage();
    }
    if (!file) return Usage();
    // For example, "part.DXF" is read as DXF, while "part.dat" and "-" are read as JND version 2.
    if (settings.fileType == 0) settings.fileType = EndsWithDxf(file) ? SCENE_DXF : SCENE_JNDV2;
    settings.fileName = file;

    // Diagnostics go to stdout in order with the report. The fflush below puts them out before the
    // error line written to stderr.
    SetDiagnosticSink(
        [](std::string_view line) { std::fwrite(line.data(), 1, line.size(), stdout); });
    // Standard input is wrapped in TextInput; the DXF reader is given "-" as the name its messages
    // quote.
    const bool from_stdin = std::strcmp(file, "-") == 0;
    GrScenePtr scene;
    if (settings.fileType == SCENE_DXF) {
        if (from_stdin) {
            TextInput input(stdin);
            scene = ReadDxf(input, "-", settings.invertNormals, settings.smoothNormals,
                            settings.reverseOrder);
        } else {
            scene = ReadDxf(settings.fileName, settings.invertNormals, settings.smoothNormals,
                            settings.reverseOrder);
        }
    } else {
        // Both JND versions go through DatReadScene and BuildJndScene, told apart by the version
        // number.
        const int version = settings.fileType == SCENE_JNDV1 ? 1 : 2;
        JndArrays arrays;
        int read = 0;
        if (from_stdin) {
            TextInput input(stdin);
            read = DatReadScene(version, input, arrays);
        } else {
            read = DatReadScene(version, settings.fileName, arrays);
        }
        // DatReadScene returns nonzero when it parsed the file; only for version 1 is a ReadJndv1
        // message added here on failure.
        if (read)
            scene = BuildJndScene(version, arrays);
        else if (version == 1)
            Diagnostic("jndv1.c: ReadJndv1, Unable to parse file\n");
    }
    std::fflush(stdout);
    if (!scene) {
        std::fprintf(stderr, "scenetool: no scene could be read from '%s'\n", file);
        return 1;
    }
    // Starting depth range, which GrSetHomeView adjusts to the scene radius for the 60 degree view
    // printed below.
    float z_near = 10, z_far = 1000;
    // Bounds come first because GrSetHomeView reads the scene centre and radius.
    GrComputeBounds(scene.get());
    GrSetHomeView(scene.get(), 60.0f, z_near, z_far, 1);
    const GrSceneCounts counts = GrCountScene(*scene);
    std::printf("entities: %lld\nprimitives: %lld\npoints: %lld\nscene bytes: %lld\n",
                static_cast<long long>(counts.entities), static_cast<long long>(counts.primitives),
                static_cast<long long>(counts.points), static_cast<long long>(counts.bytes));
    PrintBox("bounds", scene->bboxMin, scene->bboxMax, scene->center, scene->radius);
    std::printf("depth range at a 60 degree view: %g to %g\n", static_cast<double>(z_near),
                static_cast<double>(z_far));
    if (per_entity) {
        for (std::int32_t e = 0; e < scene->numEntities; ++e) {
            const GrEntity& entity = scene->entities[static_cast<std::size_t>(e)];
            // Prints numPoolPoints, the allocated pool size, which can differ from the sum of the
            // primitives' points in the totals above.
            std::printf("entity %d: %d primitives, %lld points\n", e, entity.numPrimitives,
                        static_cast<long long>(entity.numPoolPoints));
            PrintBox("  bounds", entity.bboxMin, entity.bboxMax, entity.center, entity.radius);
        }
    }
    return 0;
}
