// solidview: shows a DXF or JND model and moves it with the motion controller, the mouse and
// the keyboard.
#include <QApplication>
#include <cstdio>
#include <cstring>
#include <optional>

#include "knt/locale_resources.h"
#include "plat/display.h"
#include "plat/library.h"
#include "plat/program_options.h"
#include "viewer_window.h"

namespace {

constexpr char kUsage[] =
    "Usage: solidview [OPTION]...\n"
    "Shows a DXF drawing or a JND model; the motion controller, the mouse and the keyboard\n"
    "move it (F1 in the window lists the keys). Options are found anywhere in the command line:\n"
    "  -dxf | -jndv1 | -jndv2     the file's format (default -jndv2)\n"
    "  -file NAME                 the model (default ../data/widget.dat; then solidview.dxf,\n"
    "                             solidview.dat, then a built-in pyramid)\n"
    "  -wireframe | -shaded       polygons as outlines or filled (default filled)\n"
    "  -cull | -nocull            back-face culling (default on)\n"
    "  -lit | -unlit              lighting (default on)\n"
    "  -smooth | -flat            shading (default smooth)\n"
    "  -keepinview | -nokeepinview  keep moved objects in the window (default on)\n"
    "  -beep | -quiet             confirmation beeps on the controller (default on)\n"
    "  -invertnorm | -stdnorm     DXF: turn the normals around\n"
    "  -smoothnorm | -flatnorm    DXF: average the normals of meshes\n"
    "  -reverseorder | -stdorder  DXF: reverse the corners of faces\n"
    "  -object | -eyepoint        the controller moves an object or the eye\n"
    "  -selobject N               the object selected first\n"
    "  -name WORD                 the window title and the name given to the driver\n"
    "  -less | -lequal | -gequal | -greater  the depth test (default -lequal)\n"
    "  -fastantia | -niceantia | -noantia    antialiasing (default none)\n"
    "  -width N  -height N  -3dfx  the window size (default 256 by 256; -3dfx 640 by 480)\n"
    "  -fov F  -znear F  -zfar F  the field of view in degrees and the depth range\n"
    "  --help, --version\n";

}  // namespace

int main(int argc, char** argv) {
    // Options are found by substring anywhere in the line, so any single-dash word may carry
    // one: the program checks its own arguments, and a double-dash word can only be a mistake.
    if (std::optional<int> answered =
            plat::answer_command_line(argc, argv, {.name = "solidview", .usage = kUsage}))
        return *answered;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--", 2) == 0) {
            std::fprintf(stderr, "solidview: unknown option '%s'\n%s", argv[i], kUsage);
            return 2;
        }
    }
    if (std::optional<int> no_display = plat::require_display("solidview")) return *no_display;
    solidview::ViewerSettings settings;
    solidview::ApplyCommandLine(solidview::JoinCommandLine(argc, argv), settings);

    QApplication app(argc, argv);
    const knt::LocaleResources locale = knt::LocaleResources::for_this_program();
    // Without its library the viewer still runs: its few texts have English fall-backs.
    const knt::ResourceLibrary resources = locale.library("solidview");
    if (!resources) std::fputs("solidview: no locale library found; texts in English.\n", stderr);

    solidview::ViewerWindow window(settings, resources, locale.help_page("solidview"));
    window.Start();
    return QApplication::exec();
}
