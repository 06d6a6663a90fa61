#ifndef DRAWINGPATH_H
#define DRAWINGPATH_H

#include <QByteArray>
#include <QString>

#include <optional>

class QOpenGLContext;

// Where this process draws its flames, chosen once, before the first view
// needs a driver: on the OpenGL driver where it draws on a GPU and offers
// what the shaders need (OpenGL 2.1 with framebuffer objects and their
// blit), or else on the processor (CpuFlame), which needs nothing beyond
// the display. A machine without a context at all, Windows' own OpenGL 1.1
// or a smaller Mesa all get the flame; and a software driver (llvmpipe,
// softpipe, swrast) draws it on the processor too, at half the speed of
// the processor's own march.
class DrawingPath
{
public:
    // Whether the flames are drawn on the processor. The first call asks
    // the driver, in a context of its own, and where the driver cannot
    // draw the flame says so, and why, in one line on standard error.
    // TARNWICK_DRAWING ("driver" or "processor") overrides the choice for
    // a driver that can draw it: the tests take either path on llvmpipe.
    static bool onProcessor();
    // The choice, for a driver that can draw the flame or not, is software
    // or not, and the path asked for (empty: none).
    static bool choose(bool driverCanDraw, bool softwareDriver, const QString &asked);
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
