/*
 * Turns a loaded scene into OpenGL display lists and draws them with fixed-function state.
 * GrBuildDisplayLists must run first: it sets up the lights, reserves the list ids and compiles
 * each entity through GrCompileEntity. GrCompileEntity sorts the primitives when needed and sends
 * them through a VertexEmitter, which skips repeated material and normal calls. DrawScene then
 * only loads matrices and calls the stored lists. Each Apply function maps one viewer setting to
 * GL state on its own.
 */
#include "render.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>

#include "solidview/diagnostics.h"
#include "solidview/matrix.h"
#include "solidview/sort_primitives.h"

namespace solidview {

namespace {

// Only the first three scene lights are used, as GL_LIGHT0 to GL_LIGHT2; any more are ignored.
constexpr int kMaxLights = 3;

// Plain table lookup, so the type must lie in [0, kPrimitiveTypes); GrCompileEntity passes only 1
// and up.
GLenum ModeOf(std::int32_t type) {
    static constexpr GLenum kModes[kPrimitiveTypes] = {
        GL_POINTS,    GL_POINTS,         GL_LINES,        GL_LINE_STRIP, GL_LINE_LOOP, GL_POLYGON,
        GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN, GL_QUADS,      GL_QUAD_STRIP};
    return kModes[type];
}

// Emits material and normal changes only when they differ from what is current.
class VertexEmitter {
  public:
    // Puts GL into the state the cached emission_ and shininess_ describe, so a first material
    // with black emission or zero shininess may rightly skip those calls.
    VertexEmitter() {
        const GLfloat black[4] = {0, 0, 0, 1};
        glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, black);
        glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 0);
    }
    void Emit(const GrPoint& point) {
        const GrMaterial* m = point.material;
        // A null material keeps the current one, and the same pointer twice costs no call; colour,
        // ambient, diffuse and specular are resent on each change, emission and shininess only
        // when their values differ.
        if (m && m != material_) {
            glColor4fv(m->color.data());
            glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, m->ambient.data());
            glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, m->diffuse.data());
            glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, m->specular.data());
            if (m->emission != emission_) {
                glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, m->emission.data());
                emission_ = m->emission;
            }
            if (m->shininess != shininess_) {
                glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, m->shininess);
                shininess_ = m->shininess;
            }
            material_ = m;
        }
        const Vec4& n = point.normal;
        // Only x, y and z are compared and sent; w plays no part in the normal.
        if (n[0] != normal_[0] || n[1] != normal_[1] || n[2] != normal_[2]) {
            glNormal3f(n[0], n[1], n[2]);
            normal_ = {n[0], n[1], n[2]};
        }
        glVertex4fv(point.position.data());
    }

  private:
    const GrMaterial* material_ = nullptr;
    Vec4 emission_{0, 0, 0, 1};
    float shininess_ = 0;
    Vec3 normal_{0, 0, 0};
};

// Relies on the primitives being grouped by type after sorting, with batchCount[t] giving the run
// length of type t. Types that IsBatchedType accepts share one glBegin/glEnd for their whole run;
// the others open one per primitive, because a strip, fan, loop or polygon must not join the next.
void GrCompileEntity(GrEntity& entity, const GrMaterial* materials) {
    VertexEmitter out;
    if (!entity.sorted) GrSortPrimitives(entity, materials);
    static constexpr const char* kBatchNames[kPrimitiveTypes] = {
        "", "Points", "Lines", "", "", "", "Triangles", "", "", "Quads", ""};
    // The empty primitives come first and are skipped: with batchCount[GR_EMPTY] = 2, drawing
    // starts at primitive 2.
    std::size_t at = static_cast<std::size_t>(entity.batchCount[GR_EMPTY]);
    for (std::int32_t type = 1; type < kPrimitiveTypes; ++type) {
        const std::int32_t count = entity.batchCount[static_cast<std::size_t>(type)];
        if (count <= 0) continue;
        const bool batched = IsBatchedType(type);
        if (batched) {
            Diagnostic("Batched %d %s\n", count, kBatchNames[type]);
            glBegin(ModeOf(type));
        }
        // The index runs on across types, so each type's run starts where the previous one ended.
        for (std::int32_t k = 0; k < count; ++k, ++at) {
            const GrPrimitive& p = entity.primitives[at];
            if (!batched) glBegin(ModeOf(type));
            for (std::int32_t v = 0; v < p.numPoints; ++v) out.Emit(p.points[v]);
            if (!batched) glEnd();
        }
        if (batched) glEnd();
    }
}

}  // namespace

// Each of the 8 corners gets one tick along each axis, pointing inward: +length from a min
// coordinate and -length from a max one. The fixed white material and normal make the ticks look
// the same whatever material the last entity left. All vertices take min's w.
void GrBuildBoxTicks(std::int32_t list, const Vec4& min, const Vec4& max, float length) {
    glNewList(static_cast<GLuint>(list), GL_COMPILE);
    const GLfloat white[4] = {1, 1, 1, 1};
    glLineWidth(2);
    glColor4fv(white);
    for (GLenum what :
         {GLenum{GL_AMBIENT}, GLenum{GL_DIFFUSE}, GLenum{GL_SPECULAR}, GLenum{GL_EMISSION}})
        glMaterialfv(GL_FRONT_AND_BACK, what, white);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 0);
    glNormal3f(1, 1, 1);
    glBegin(GL_LINES);
    const float w = min[3];
    for (float z : {min[2], max[2]}) {
        for (float y : {min[1], max[1]}) {
            for (float x : {min[0], max[0]}) {
                const float sx = x == min[0] ? length : -length;
                const float sy = y == min[1] ? length : -length;
                const float sz = z == min[2] ? length : -length;
                glVertex4f(x, y, z, w), glVertex4f(x + sx, y, z, w);
                glVertex4f(x, y, z, w), glVertex4f(x, y + sy, z, w);
                glVertex4f(x, y, z, w), glVertex4f(x, y, z + sz, w);
            }
        }
    }
    glEnd();
    // Restoring the width inside the list keeps later drawing at width 1 after each call of the
    // list.
    glLineWidth(1);
    glEndList();
}

// The identity model-view means light positions are used as given; the pop gives the caller its
// matrix back. With no lights, lighting is turned off instead.
bool GrBuildDisplayLists(GrScene& scene) {
    if (scene.numLights <= 0) {
        glDisable(GL_LIGHTING);
    } else {
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        const int lights = std::min(scene.numLights, kMaxLights);
        for (int i = 0; i < lights; ++i) {
            const GrLight& light = scene.lights[static_cast<std::size_t>(i)];
            const GLenum id = static_cast<GLenum>(GL_LIGHT0 + i);
            glLightfv(id, GL_POSITION, light.position.data());
            glLightfv(id, GL_AMBIENT, light.ambient.data());
            glLightfv(id, GL_DIFFUSE, light.diffuse.data());
            glLightfv(id, GL_SPECULAR, light.specular.data());
        }
        glPopMatrix();
        glEnable(GL_LIGHTING);
        for (int i = 0; i < lights; ++i) glEnable(static_cast<GLenum>(GL_LIGHT0 + i));
    }
    // With no entities no ids are reserved and the scene's list fields are left untouched.
    if (scene.numEntities <= 0) return true;
    // Entity i gets base+2i for drawing and base+2i+1 for its ticks, and the scene's ticks take
    // the last id; e.g. 3 entities at base 10 use 10 to 15, and 16 for the scene.
    const GLsizei count = 2 * scene.numEntities + 1;
    const GLuint base = glGenLists(count);
    if (base == 0) return false;
    const auto id = [&](std::int64_t offset) { return static_cast<std::int32_t>(base + offset); };
    scene.bboxList = id(2 * std::int64_t{scene.numEntities});
    for (std::int32_t i = 0; i < scene.numEntities; ++i) {
        GrEntity& e = scene.entities[static_cast<std::size_t>(i)];
        e.drawList = id(2 * std::int64_t{i});
        e.bboxList = id(2 * std::int64_t{i} + 1);
        glNewList(static_cast<GLuint>(e.drawList), GL_COMPILE);
        GrCompileEntity(e, scene.materials.get());
        glEndList();
        // Tick length is a tenth of the box's radius, e.g. radius 5 gives ticks 0.5 long.
        GrBuildBoxTicks(e.bboxList, e.bboxMin, e.bboxMax, 0.1f * e.radius);
    }
    GrBuildBoxTicks(scene.bboxList, scene.bboxMin, scene.bboxMax, 0.1f * scene.radius);
    return true;
}

// Each entity's model-view is loaded fresh as the product MatMultiply forms of obj2world and
// world2eye, so nothing builds up from one entity to the next. In object control (controlMode 0),
// a valid selection draws that entity's ticks; an out-of-range one such as -1 draws the scene's
// ticks under world2eye instead.
void DrawScene(const GrScene* scene, const ViewerSettings& s) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    if (scene) {
        const bool object_control = s.controlMode == 0;
        const bool whole = s.selected < 0 || s.selected >= scene->numEntities;
        Mat4 m;
        for (std::int32_t i = 0; i < scene->numEntities; ++i) {
            const GrEntity& e = scene->entities[static_cast<std::size_t>(i)];
            MatMultiply(m, e.obj2world, scene->world2eye);
            glLoadMatrixf(m.data());
            glCallList(static_cast<GLuint>(e.drawList));
            if (object_control && i == s.selected) glCallList(static_cast<GLuint>(e.bboxList));
        }
        if (object_control && whole) {
            glLoadMatrixf(scene->world2eye.data());
            glCallList(static_cast<GLuint>(scene->bboxList));
        }
    }
    glPopMatrix();
    // Blocks until GL has finished the frame.
    glFinish();
}

void ApplyAntialias(int mode) {
    // Mode 0 turns off point, line and polygon smoothing; 2 turns it on with the nicest hint; any
    // other value turns it on with the fastest.
    const GLenum hint = mode == 2 ? GL_NICEST : GL_FASTEST;
    using Pair = std::pair<GLenum, GLenum>;
    for (auto [what, hint_target] :
         {Pair{GL_POINT_SMOOTH, GL_POINT_SMOOTH_HINT}, Pair{GL_LINE_SMOOTH, GL_LINE_SMOOTH_HINT},
          Pair{GL_POLYGON_SMOOTH, GL_POLYGON_SMOOTH_HINT}}) {
        if (mode == 0) {
            glDisable(what);
        } else {
            glEnable(what);
            glHint(hint_target, hint);
        }
    }
}

void ApplyDepthFunc(int function) {
    static constexpr GLenum kFunctions[4] = {GL_LESS, GL_LEQUAL, GL_GEQUAL, GL_GREATER};
    glEnable(GL_DEPTH_TEST);
    // Out-of-range values clamp: -1 gives GL_LESS and 7 gives GL_GREATER.
    glDepthFunc(kFunctions[std::clamp(function, 0, 3)]);
}

void ApplyLighting(bool on, const GrScene* scene) {
    if (!on) {
        glDisable(GL_LIGHTING);
        return;
    }
    // Without a scene or lights, the lighting state is left as it was rather than switched on.
    if (!scene || scene->numLights <= 0) return;
    glEnable(GL_LIGHTING);
    // Only the enable flags are set again; the light parameters are the ones GrBuildDisplayLists
    // stored.
    for (int i = 0; i < std::min(scene->numLights, kMaxLights); ++i)
        glEnable(static_cast<GLenum>(GL_LIGHT0 + i));
}

void ApplyShading(bool smooth) {
    glShadeModel(smooth ? GL_SMOOTH : GL_FLAT);
}

void ApplyCulling(bool on) {
    if (on) {
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
    } else {
        glDisable(GL_CULL_FACE);
    }
}

void ApplyWireframe(bool on) {
    glPolygonMode(GL_FRONT_AND_BACK, on ? GL_LINE : GL_FILL);
}

void ApplyProjection(int width, int height, float fov, float zNear, float zFar) {
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // A client area of no height keeps the aspect of a square rather than dividing by zero.
    const double aspect = height > 0 ? static_cast<double>(width) / height : 1.0;
    gluPerspective(fov, aspect, zNear, zFar);
    glMatrixMode(GL_MODELVIEW);
    // DrawScene loads each entity's model-view itself, so starting from identity here is enough.
    glLoadIdentity();
}

}  // namespace solidview
