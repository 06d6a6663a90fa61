#ifndef GLCONTEXT_H
#define GLCONTEXT_H

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

// An OpenGL context of the default format on an offscreen surface, current
// from construction on, or again after makeCurrent(). Needs a platform with
// GL (xcb), not "offscreen".
class GLContext
{
public:
    GLContext();

    bool isValid() const { return valid; }
    void makeCurrent();
    QOpenGLContext &context() { return glContext; }
    QOpenGLFunctions &functions() const { return *glContext.functions(); }

private:
    QOffscreenSurface surface;
    QOpenGLContext glContext;
    bool valid = false;
};

#endif // GLCONTEXT_H
