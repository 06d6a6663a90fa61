/*
 * Decides once per process whether the flame is drawn by the OpenGL driver or on the processor. A
 * trial context is made and examined, and an empty reason means the driver will do; any other
 * reason is printed and selects the processor.
 */
#include "drawingpath.h"

#include <QCoreApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QStringList>

#include <cstdio>

namespace {

// What Qt says while the driver is asked: that a context could not be
// made. The one line of the choice says it.
void keepQuiet(QtMsgType, const QMessageLogContext &, const QString &)
{
}

// Why the driver cannot draw the flame; empty where it can.
QString askDriver()
{
    // The handler is process-wide, so every path below must reach the call that puts the old one
    // back.
    const QtMessageHandler handler = qInstallMessageHandler(keepQuiet);
    QString why;
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (context.create() && context.makeCurrent(&surface)) {
        const QString missing = DrawingPath::missingFromDriver(context);
        if (!missing.isEmpty())
            why = QStringLiteral("the OpenGL driver lacks ") + missing;
        context.doneCurrent();
    } else {
        why = QStringLiteral("no OpenGL context can be made");
    }
    qInstallMessageHandler(handler);
    return why;
}

bool choose()
{
    const QString why = askDriver();
    if (why.isEmpty())
        return false;
    std::fprintf(stderr, "%s: %s: the flame is drawn on the processor\n",
                 qPrintable(QCoreApplication::applicationName()), qPrintable(why));
    return true;
}

} // namespace

bool DrawingPath::onProcessor()
{
    // A static local is initialised once, even with several threads calling, so the driver is
    // asked and the line printed at most once.
    static const bool processor = choose();
    return processor;
}

QString DrawingPath::missingFromDriver(const QOpenGLContext &context)
{
    const QPair<int, int> version = context.format().version();
    QStringList missing;
    // Pairs compare major version first: 1.4 and 2.0 fall short, 3.0 passes. OpenGL ES is refused
    // at any version.
    if (context.isOpenGLES() || version < qMakePair(2, 1))
        missing << QStringLiteral("OpenGL 2.1 (it offers %1%2.%3)")
                       .arg(context.isOpenGLES() ? QStringLiteral("OpenGL ES ") : QString())
                       .arg(version.first)
                       .arg(version.second);
    // These checks look at the current context, so the one passed in must be current.
    if (!QOpenGLFramebufferObject::hasOpenGLFramebufferObjects())
        missing << QStringLiteral("framebuffer objects");
    if (!QOpenGLFramebufferObject::hasOpenGLFramebufferBlit())
        missing << QStringLiteral("framebuffer blits");
    return missing.join(QStringLiteral(", "));
}
