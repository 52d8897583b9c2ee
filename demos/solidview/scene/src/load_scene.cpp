/*
 * Loads a scene for the viewer. It first tries the reader chosen by the settings' file type. If
 * that fails it tries solidview.dxf, then solidview.dat, and finally builds a pyramid, logging
 * each attempt through Diagnostic. Once a scene exists, its bounds are computed before the home
 * view is set, because GrSetHomeView reads the centre and radius that GrComputeBounds fills in.
 */
#include "solidview/load_scene.h"

#include "solidview/diagnostics.h"
#include "solidview/dxf.h"
#include "solidview/jnd.h"

namespace solidview {

GrScenePtr LoadScene(const SceneLoadSettings& s, float fov, float& zNear, float& zFar,
                     std::int32_t& selected) {
    // A flag prints On only when it is exactly 1; any other value, 2 included, prints Off.
    auto on_off = [](std::int32_t flag) { return flag == 1 ? "On" : "Off"; };
    Diagnostic("Invert Normals: %s\n", on_off(s.invertNormals));
    Diagnostic("Smooth Normals: %s\n", on_off(s.smoothNormals));
    Diagnostic("Reverse Polygon Order: %s\n", on_off(s.reverseOrder));
    GrScenePtr scene;
    // A file type matching none of the three branches leaves scene empty, so the fallbacks below
    // run.
    if (s.fileType == SCENE_DXF) {
        Diagnostic("Attempting to open DXF file: %s\n", s.fileName.c_str());
        scene = ReadDxf(s.fileName, s.invertNormals, s.smoothNormals, s.reverseOrder, s.progress);
    } else if (s.fileType == SCENE_JNDV1) {
        Diagnostic("Attempting to open JNDV1 file: %s\n", s.fileName.c_str());
        scene = ReadJndv1(s.fileName, s.progress);
    } else if (s.fileType == SCENE_JNDV2) {
        Diagnostic("Attempting to open JNDV2 file: %s\n", s.fileName.c_str());
        scene = ReadJndv2(s.fileName, s.progress);
    }
    if (!scene) {
        Diagnostic("Unable to open file.\nTrying solidview.dxf\n");
        scene =
            ReadDxf("solidview.dxf", s.invertNormals, s.smoothNormals, s.reverseOrder, s.progress);
    }
    if (!scene) {
        Diagnostic("Unable to open file.\nTrying solidview.dat\n");
        scene = ReadJndv2("solidview.dat", s.progress);
    }
    // Only the pyramid fallback overwrites zNear and zFar; loaded files keep the caller's values,
    // which GrSetHomeView then only tightens.
    if (!scene) {
        Diagnostic("Unable to open file.\nUsing default pyramid.\n");
        scene = CreatePyramid();
        zNear = 1.0f;
        zFar = 10.0f;
    }
    if (!scene) {
        Diagnostic("Unable to find a scene, exiting.\n");
        return nullptr;
    }
    Diagnostic("Scene successfully created.\n");
    // An out-of-range selection becomes numEntities, one past the last entity index; with 3
    // entities, -1 or 7 both become 3.
    if (selected < 0 || selected > scene->numEntities) selected = scene->numEntities;
    GrComputeBounds(scene.get());
    // reset 1 also copies the new home view into world2eye.
    GrSetHomeView(scene.get(), fov, zNear, zFar, 1);
    return scene;
}

}  // namespace solidview
