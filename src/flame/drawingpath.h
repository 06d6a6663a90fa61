#ifndef DRAWINGPATH_H
#define DRAWINGPATH_H

#include <QString>

class QOpenGLContext;

// Where this process draws its flames, chosen once, before the first view
// needs a driver: on the OpenGL driver where it offers what the shaders
// need (OpenGL 2.1 with framebuffer objects and their blit), or else on
// the processor (CpuFlame), which needs nothing beyond the display. A
// machine without a context at all, Windows' own OpenGL 1.1 or a smaller
// Mesa all get the flame.
class DrawingPath
{
public:
    // Whether the flames are drawn on the processor. The first call asks
    // the driver, in a context of its own, and where the answer is the
    // processor says so, and why, in one line on standard error.
    static bool onProcessor();
    // What the driver of the current context lacks of what the shaders
    // need; empty when it has it all. Asks nothing past OpenGL 1.1 first:
    // on Windows' own OpenGL every function past it is a null pointer.
    static QString missingFromDriver(const QOpenGLContext &context);
};

#endif // DRAWINGPATH_H
