// The viewer's settings and the command line that sets them. Every option is found as a plain
// substring of the whole command line, in a fixed order where a later test overrides an earlier
// one; so "-nocull" works because it is tested after "-cull", and "-smoothnorm" also selects
// smooth shading.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace solidview {

struct ViewerSettings {
    int wireframe = 0;
    int culling = 1;
    int lighting = 1;
    int smoothShading = 1;
    int keepInView = 1;
    int beeping = 1;
    int depthFunc = 1;    // 0 LESS, 1 LEQUAL, 2 GEQUAL, 3 GREATER
    int antialias = 0;    // 0 off, 1 fast, 2 nice
    int controlMode = 0;  // 0 object control, 1 eyepoint control
    int selected = -1;    // an entity, or numEntities (or any value outside) for the whole scene
    int width = 256, height = 256;
    float fov = 60.0f;
    float zNear = 10.0f, zFar = 1000.0f;
    int fileType = 3;  // 1 DXF, 2 JND version 1, 3 JND version 2
    std::string fileName = "../data/widget.dat";
    std::string caption = "solidview";
    int invertNormals = 0, smoothNormals = 0, reverseOrder = 0;
};

// The program's arguments joined by single spaces, program name first.
std::string JoinCommandLine(int argc, const char* const* argv);

// Sets what the options found in `commandLine` name. A value that does not scan keeps the
// setting as it was.
void ApplyCommandLine(std::string_view commandLine, ViewerSettings& settings);

}  // namespace solidview
