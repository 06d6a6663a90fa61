#ifndef DRAWINGPATH_H
#define DRAWINGPATH_H

#include <QByteArray>
#include <QString>

#include <optional>

class QOpenGLContext;

// Where this process draws its flames, chosen once, before the first view
// needs a driver: on the OpenGL driver where it offers what the shaders
// need (OpenGL 2.1 with framebuffer objects and their blit), or else on
// the processor (CpuFlame), which needs nothing beyond the display. A
// machine without a context at all, Windows' own OpenGL 1.1 or a smaller
// Mesa all get the flame. The same question tells whether the driver draws
// on a GPU, or is software itself.
class DrawingPath
{
public:
    // Whether the flames are drawn on the processor. The first call asks
    // the driver, in a context of its own, and where the answer is the
    // processor says so, and why, in one line on standard error.
    static bool onProcessor();
    // Whether the driver draws on the processor itself (llvmpipe, softpipe,
    // swrast, Windows' GDI Generic): its frames are in the processor's
    // memory already. Asked with onProcessor(), in the same context.
    static bool softwareDriver();
    // Whether a driver is software by its own report: its flag where it
    // offers one (GLX_MESA_query_renderer), or else its renderer's name.
    static bool isSoftware(std::optional<bool> accelerated, const QByteArray &renderer);
    // What the driver of the current context lacks of what the shaders
    // need; empty when it has it all. Asks nothing past OpenGL 1.1 first:
    // on Windows' own OpenGL every function past it is a null pointer.
    static QString missingFromDriver(const QOpenGLContext &context);
};

#endif // DRAWINGPATH_H
