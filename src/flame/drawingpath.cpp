#include "drawingpath.h"

#include <QCoreApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QStringList>

#include <cstdio>

namespace {

QString askDriver()
{
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!context.create() || !context.makeCurrent(&surface))
        return QStringLiteral("an OpenGL context");
    const QString missing = DrawingPath::missingFromDriver(context);
    context.doneCurrent();
    return missing;
}

bool choose()
{
    const QString missing = askDriver();
    if (missing.isEmpty())
        return false;
    std::fprintf(stderr, "%s: the OpenGL driver lacks %s: the flame is drawn on the processor\n",
                 qPrintable(QCoreApplication::applicationName()), qPrintable(missing));
    return true;
}

} // namespace

bool DrawingPath::onProcessor()
{
    static const bool processor = choose();
    return processor;
}

QString DrawingPath::missingFromDriver(const QOpenGLContext &context)
{
    const QPair<int, int> version = context.format().version();
    QStringList missing;
    if (context.isOpenGLES() || version < qMakePair(2, 1))
        missing << QStringLiteral("OpenGL 2.1 (it offers %1%2.%3)")
                       .arg(context.isOpenGLES() ? QStringLiteral("OpenGL ES ") : QString())
                       .arg(version.first)
                       .arg(version.second);
    if (!QOpenGLFramebufferObject::hasOpenGLFramebufferObjects())
        missing << QStringLiteral("framebuffer objects");
    if (!QOpenGLFramebufferObject::hasOpenGLFramebufferBlit())
        missing << QStringLiteral("framebuffer blits");
    return missing.join(QStringLiteral(", "));
}
