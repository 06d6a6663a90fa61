/*
 * Asks the OpenGL driver once, in a short-lived context, what it offers, and turns the answer into
 * the choice between the driver and the processor. Whichever of onProcessor() and softwareDriver()
 * is called first has theDriver() run the question; the answer is then kept for the life of the
 * process, so both go by the same one. The other functions keep nothing between calls and judge
 * only what they are given or what the current context says.
 */
#include "drawingpath.h"

#include "platform/rendererreport.h"

#include <QCoreApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace {

// What Qt says while the driver is asked: that a context could not be
// made. The one line of the choice says it.
void keepQuiet(QtMsgType, const QMessageLogContext &, const QString &)
{
}

// What the driver said of itself.
struct Driver
{
    QString lacks;      // why it cannot draw the flame; empty where it can
    // Stays true where no context can be made, so softwareDriver() then answers true as well.
    bool software = true;
};

Driver askDriver()
{
    // The handler is the whole process's: every path from here must reach the line that puts the
    // old one back, or Qt's later messages are lost too.
    const QtMessageHandler handler = qInstallMessageHandler(keepQuiet);
    Driver driver;
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (context.create() && context.makeCurrent(&surface)) {
        const QString missing = DrawingPath::missingFromDriver(context);
        if (!missing.isEmpty())
            driver.lacks = QStringLiteral("the OpenGL driver lacks ") + missing;
        const auto renderer = reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER));
        // Must come before doneCurrent(): the name is read from the current context. A null name
        // becomes an empty array, which isSoftware() can take.
        driver.software = DrawingPath::isSoftware(RendererReport::accelerated(), QByteArray(renderer));
        context.doneCurrent();
    } else {
        driver.lacks = QStringLiteral("no OpenGL context can be made");
    }
    qInstallMessageHandler(handler);
    return driver;
}

const Driver &theDriver()
{
    static const Driver driver = [] {
        Driver asked = askDriver();
        if (!asked.lacks.isEmpty())
            std::fprintf(stderr, "%s: %s: the flame is drawn on the processor\n",
                         qPrintable(QCoreApplication::applicationName()), qPrintable(asked.lacks));
        return asked;
    }();
    return driver;
}

} // namespace

bool DrawingPath::onProcessor()
{
    static const bool processor = choose(theDriver().lacks.isEmpty(), theDriver().software,
                                         qEnvironmentVariable("TARNWICK_DRAWING"));
    return processor;
}

bool DrawingPath::choose(bool driverCanDraw, bool softwareDriver, const QString &asked)
{
    // What the driver lacks outweighs the request: (false, false, "driver") still gives the
    // processor, while (true, true, "driver") gives the driver. Any other word, or none, leaves it
    // to softwareDriver.
    if (!driverCanDraw || asked == QLatin1String("processor"))
        return true;
    if (asked == QLatin1String("driver"))
        return false;
    return softwareDriver;
}

bool DrawingPath::softwareDriver()
{
    return theDriver().software;
}

// Mesa's software drivers name themselves llvmpipe, softpipe and swrast
// ("Software Rasterizer" in older releases); Windows' own OpenGL 1.1 is
// "GDI Generic". A driver without a name is taken for software too.
bool DrawingPath::isSoftware(std::optional<bool> accelerated, const QByteArray &renderer)
{
    // Tests whether there is a report, not what it says: a reported false returns true here, and
    // the name is not looked at.
    if (accelerated)
        return !*accelerated;
    if (renderer.trimmed().isEmpty())
        return true;
    static const char *const softwareNames[] = { "llvmpipe", "softpipe", "swrast", "software rasterizer",
                                                 "gdi generic" };
    const QByteArray name = renderer.toLower();
    return std::any_of(std::begin(softwareNames), std::end(softwareNames),
                       [&name](const char *software) { return name.contains(software); });
}

QString DrawingPath::missingFromDriver(const QOpenGLContext &context)
{
    const QPair<int, int> version = context.format().version();
    QStringList missing;
    // Pairs compare major version first: 1.4 and 2.0 fall short, 3.0 does not.
    if (context.isOpenGLES() || version < qMakePair(2, 1))
        missing << QStringLiteral("OpenGL 2.1 (it offers %1%2.%3)")
                       .arg(context.isOpenGLES() ? QStringLiteral("OpenGL ES ") : QString())
                       .arg(version.first)
                       .arg(version.second);
    // This check and the next ask the current context, not the argument, so the two must be the
    // same.
    if (!QOpenGLFramebufferObject::hasOpenGLFramebufferObjects())
        missing << QStringLiteral("framebuffer objects");
    if (!QOpenGLFramebufferObject::hasOpenGLFramebufferBlit())
        missing << QStringLiteral("framebuffer blits");
    return missing.join(QStringLiteral(", "));
}
