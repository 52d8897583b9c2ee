// The built-in pyramid and the choice of reader with its fallbacks.
#pragma once

#include <cstdint>
#include <string>

#include "solidview/scene.h"
#include "solidview/text_input.h"

namespace solidview {

enum SceneFileType : std::int32_t {
    SCENE_DXF = 1,
    SCENE_JNDV1 = 2,
    SCENE_JNDV2 = 3,
};

struct SceneLoadSettings {
    std::int32_t fileType = SCENE_JNDV2;
    std::string fileName;
    std::int32_t invertNormals = 0;
    std::int32_t smoothNormals = 0;
    std::int32_t reverseOrder = 0;
    TextInput::Progress progress;  // handed to every reader tried
};

// One entity of six coloured triangles around the origin.
GrScenePtr CreatePyramid();

// Reads the scene the settings name, else "solidview.dxf", else "solidview.dat" (both in the
// current folder), else the pyramid; then computes its bounds and sets the home view for
// `fov`, widening zNear/zFar. A `selected` outside 0..numEntities becomes numEntities.
// Returns nothing (after "Unable to find a scene, exiting.") when even the pyramid fails;
// the caller then quits. Display lists are the caller's to build.
GrScenePtr LoadScene(const SceneLoadSettings& settings, float fov, float& zNear, float& zFar,
                     std::int32_t& selected);

}  // namespace solidview
