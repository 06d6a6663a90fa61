#ifndef REPAINTSWITHOUTFLAME_H
#define REPAINTSWITHOUTFLAME_H

#include "flame/qtflame.h"
#include "flamepicture.h"

#include <QSignalSpy>
#include <QString>
#include <QTest>

// Shows a small flame view whose shaders cannot be used and waits for ten
// of its frames: a view without its program goes on repainting, without
// the flame. Returns what went wrong, or an empty string.
inline QString repaintsWithoutFlame()
{
    QtFlame view(nullptr);
    view.resize(160, 120);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        return QStringLiteral("the view was never exposed");
    QSignalSpy frames(&view, &QOpenGLWidget::frameSwapped);
    if (!QTest::qWaitFor([&] { return frames.count() >= 10; }, 20000))
        return QStringLiteral("%1 frames in 20 s: the view stopped repainting").arg(frames.count());
    const FlamePicture picture(view.grabFramebuffer());
    if (picture.isFlame())
        return QStringLiteral("the flame, drawn without its shaders: ") + picture.describe();
    return QString();
}

#endif // REPAINTSWITHOUTFLAME_H
