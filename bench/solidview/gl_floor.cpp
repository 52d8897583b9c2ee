/*
 * Opens an X display, picks a double-buffered RGBA visual with a 24-bit depth buffer, maps a
 * window of that visual and makes a GLX context current on it, then sets projection, one light,
 * depth test and culling and compiles the scene's first entity into one display list. Frame
 * replays that list under the stored view matrix and swaps. Setup stops at the first step that
 * fails, leaving context_ null so ok() reports it; the destructor releases only what was obtained.
 */
#include "gl_floor.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <GL/glx.h>

namespace solidview_bench {

GlFloor::GlFloor(const solidview::GrScene& scene, int width, int height) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    display_ = display;
    int attributes[] = {
        GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8,   GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE,
        8,        GLX_DEPTH_SIZE,   24,           None};
    XVisualInfo* visual = glXChooseVisual(display, DefaultScreen(display), attributes);
    if (!visual) return;
    XSetWindowAttributes set{};
    set.colormap =
        XCreateColormap(display, RootWindow(display, visual->screen), visual->visual, AllocNone);
    window_ = XCreateWindow(display, RootWindow(display, visual->screen), 0, 0,
                            static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                            visual->depth, InputOutput, visual->visual, CWColormap, &set);
    XMapWindow(display, window_);
    GLXContext context = glXCreateContext(display, visual, nullptr, True);
    XFree(visual);
    if (!context) return;
    context_ = context;
    glXMakeCurrent(display, window_, context);

    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    // Near and far planes follow the scene's size: a radius of 10 gives near 1 and far 1022.
    gluPerspective(60, static_cast<double>(width) / height, 0.1 * scene.radius,
                   2.2 * scene.radius + 1000);
    glMatrixMode(GL_MODELVIEW);
    const GLfloat position[4] = {1, 1, 1, 1};
    // Set while the modelview matrix is still identity, so the light stays fixed relative to the
    // eye whatever view Frame loads later.
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    const solidview::GrEntity& entity = scene.entities[0];
    const solidview::GrMaterial& material = scene.materials[0];
    list_ = glGenLists(1);
    glNewList(list_, GL_COMPILE);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, material.ambient.data());
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, material.diffuse.data());
    glBegin(GL_TRIANGLES);
    // All primitives share one GL_TRIANGLES block, which groups vertices by threes across
    // primitive boundaries, so each primitive must have a multiple of three points.
    for (std::int32_t p = 0; p < entity.numPrimitives; ++p) {
        const solidview::GrPrimitive& prim = entity.primitives[static_cast<std::size_t>(p)];
        // One normal per primitive, taken from its first point, so each face is shaded flat.
        glNormal3fv(prim.points[0].normal.data());
        for (std::int32_t k = 0; k < prim.numPoints; ++k)
            glVertex3fv(prim.points[k].position.data());
    }
    glEnd();
    glEndList();
    view_ = scene.homeView;
}

GlFloor::~GlFloor() {
    auto* display = static_cast<Display*>(display_);
    // A null display means nothing else was created.
    if (!display) return;
    if (context_) {
        // The context is released from the thread before it is destroyed.
        glXMakeCurrent(display, None, nullptr);
        glXDestroyContext(display, static_cast<GLXContext>(context_));
    }
    if (window_) XDestroyWindow(display, window_);
    XCloseDisplay(display);
}

void GlFloor::Frame() {
    auto* display = static_cast<Display*>(display_);
    // Binds the context on every call rather than relying on the binding left by the constructor.
    glXMakeCurrent(display, window_, static_cast<GLXContext>(context_));
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Replaces the modelview matrix outright, so no transform builds up from frame to frame.
    glLoadMatrixf(view_.data());
    glCallList(list_);
    glXSwapBuffers(display, window_);
    glFinish();
}

}  // namespace solidview_bench
