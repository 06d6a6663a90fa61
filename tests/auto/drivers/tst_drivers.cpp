// The flame on the smaller drivers and the other X servers the saver meets:
// OpenGL 2.1 with framebuffer objects, with or without floating-point
// render targets (for the noise's table) and multisample framebuffer
// objects; below that, where the flame is drawn on the processor; a server
// without GLX, and a screen of 16 bits. Mesa's llvmpipe plays each driver,
// told to offer only that much; the saver runs as users run it, in each of
// its three places.

#include "desktop.h"
#include "flamepicture.h"
#include "saverprocess.h"
#include "waituntil.h"
#include "x11host.h"
#include "xclient.h"
#include "xserver.h"

#include <QtTest>

#include <algorithm>

namespace {

// The flame view inside a dialog's picture: the black rectangle it draws
// on. The flame stands in its middle, so its columns at either side are
// black from its top to its bottom, where the dialog's own columns are light
// and its text short.
QRect blackArea(const QImage &image)
{
    QRect area;
    for (int x = 0; x < image.width(); ++x) {
        int start = 0;
        for (int y = 0; y <= image.height(); ++y) {
            if (y < image.height() && FlamePicture::brightest(image.pixel(x, y)) <= 24)
                continue;
            if (y - start > image.height() / 4)
                area |= QRect(x, start, 1, y - start);
            start = y + 1;
        }
    }
    return area;
}

// The program's arguments for a mode; the preview's host is this one.
QStringList argumentsFor(const QString &mode, const X11Host &host)
{
    QStringList arguments { mode };
    if (mode == QLatin1String("/p"))
        arguments.append(host.handleText());
    return arguments;
}

// Waits for the flame in this part of the server's screen (all of it, if
// none is given).
FlamePicture waitForFlame(const XClient &screen, const QRect &area = QRect())
{
    FlamePicture picture{ QImage() };
    waitUntil([&] { return (picture = FlamePicture(screen.grab(area))).isFlame(); }, 60000);
    return picture;
}

// The lines the program writes on standard error.
QStringList linesOf(const QString &text)
{
    return text.isEmpty() ? QStringList() : text.trimmed().split(QLatin1Char('\n'));
}

} // namespace

class tst_Drivers : public QObject
{
    Q_OBJECT

private slots:
    void showsTheFlame_data();
    void showsTheFlame();
};

void tst_Drivers::showsTheFlame_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QStringList>("server");       // Xvfb's own arguments
    QTest::addColumn<QString>("mode");
    // Why the flame is drawn on the processor, as the program says it; empty
    // where the driver draws it.
    QTest::addColumn<QString>("processorReason");

    const QStringList openGL21 { QStringLiteral("MESA_GL_VERSION_OVERRIDE=2.1"),
                                 QStringLiteral("MESA_GLSL_VERSION_OVERRIDE=120") };
    const QString noFloat = QStringLiteral("-GL_ARB_texture_float -GL_ARB_color_buffer_float");
    const QString noMultisample = QStringLiteral("-GL_ARB_framebuffer_object -GL_EXT_framebuffer_multisample");
    // Frames are then read upright through a blit.
    const QString noInvertedReads = QStringLiteral("-GL_MESA_pack_invert");
    // Below what the shaders need: the flame is drawn on the processor.
    const QStringList openGL14 { QStringLiteral("MESA_GL_VERSION_OVERRIDE=1.4"),
                                 QStringLiteral("MESA_GLSL_VERSION_OVERRIDE=110"),
                                 QStringLiteral("MESA_EXTENSION_OVERRIDE=-GL_ARB_framebuffer_object "
                                                "-GL_EXT_framebuffer_object -GL_EXT_framebuffer_blit "
                                                "-GL_EXT_framebuffer_multisample") };
    const QString lacking = QStringLiteral("the OpenGL driver lacks OpenGL 2.1 (it offers 1.4), framebuffer objects, "
                                           "framebuffer blits");
    const QStringList depth24 = XServer::xvfbScreens({ QStringLiteral("640x480x24") });
    const QStringList depth16 = XServer::xvfbScreens({ QStringLiteral("640x480x16") });
    // As some VNC servers run: Qt reaches the driver through EGL.
    const QStringList noGlx = QStringList{ QStringLiteral("-extension"), QStringLiteral("GLX") } + depth24;
    const struct {
        const char *name;
        QStringList environment;
        QStringList server;
        QString processorReason;
    } drivers[] = {
        { "OpenGL 2.1 with float targets and multisample", openGL21, depth24, QString() },
        { "no float render targets", openGL21 + QStringList{ QStringLiteral("MESA_EXTENSION_OVERRIDE=") + noFloat },
          depth24, QString() },
        { "no multisample framebuffers",
          openGL21 + QStringList{ QStringLiteral("MESA_EXTENSION_OVERRIDE=") + noMultisample }, depth24, QString() },
        { "no inverted reads",
          openGL21 + QStringList{ QStringLiteral("MESA_EXTENSION_OVERRIDE=") + noInvertedReads }, depth24, QString() },
        { "framebuffer objects alone",
          openGL21
              + QStringList{ QStringLiteral("MESA_EXTENSION_OVERRIDE=") + noFloat + QLatin1Char(' ') + noMultisample
                             + QLatin1Char(' ') + noInvertedReads },
          depth24, QString() },
        { "no GLX", {}, noGlx, QString() },
        { "depth 16", {}, depth16, QString() },
        { "OpenGL 1.4", openGL14, depth24, lacking },
        // Through EGL, Qt gets no context at all from such a driver.
        { "OpenGL 1.4, no GLX", openGL14, noGlx, QStringLiteral("no OpenGL context can be made") },
        { "OpenGL 1.4, depth 16", openGL14, depth16, lacking },
    };
    for (const auto &driver : drivers) {
        for (const char *mode : { "/s", "/p", "/c" })
            QTest::addRow("%s, %s", driver.name, mode)
                << driver.environment << driver.server << QString::fromLatin1(mode) << driver.processorReason;
    }
}

// The flame, as everywhere else, and not a word on standard error, but for
// the one line that says the flame is drawn on the processor where the
// driver cannot draw it. The program then ends as it always does, with exit
// code 0.
void tst_Drivers::showsTheFlame()
{
    QFETCH(QStringList, environment);
    QFETCH(QStringList, server);
    QFETCH(QString, mode);
    QFETCH(QString, processorReason);

    const XServer xvfb(QStringLiteral("Xvfb"), server);
    QVERIFY2(xvfb.isRunning(), "Xvfb did not start");
    const Desktop desktop(xvfb.display());
    const XClient screen(xvfb.display());
    X11Host host(QRect(40, 30, 360, 240), xvfb.display());
    SaverProcess saver(argumentsFor(mode, host), desktop.display(), environment);

    if (mode == QLatin1String("/s")) {
        QCOMPARE(desktop.windowsOf(saver.pid()).size(), 1);
        const FlamePicture picture = waitForFlame(screen);
        QVERIFY2(picture.isFlame(), qPrintable(picture.describe() + saver.standardError()));
        QVERIFY(desktop.key(QStringLiteral("Escape")));
    } else if (mode == QLatin1String("/p")) {
        QCOMPARE(host.waitForMappedChildren(), QList<QRect>{ QRect(0, 0, 360, 240) });
        const FlamePicture picture = waitForFlame(screen, QRect(40, 30, 360, 240));
        QVERIFY2(picture.isFlame(), qPrintable(picture.describe() + saver.standardError()));
        host.destroy();
    } else {
        const QList<quint64> windows = desktop.windowsOf(saver.pid());
        QCOMPARE(windows.size(), 1);
        // The view, found in the dialog once the dialog is drawn around it,
        // then watched until the flame is in it.
        const QRect dialog = desktop.geometry(windows.first());
        QImage view;
        auto flameInView = [&] {
            const QImage picture = screen.grab(dialog);
            const QRect area = blackArea(picture);
            view = area.height() < dialog.height() * 9 / 10 ? picture.copy(area) : QImage();
            return FlamePicture(view).isFlame();
        };
        QVERIFY2(waitUntil(flameInView, 60000), qPrintable(FlamePicture(view).describe() + saver.standardError()));
        QVERIFY(desktop.giveFocus(windows.first()));
        QVERIFY(desktop.waitForInput(windows.first()));
        QVERIFY(desktop.key(QStringLiteral("Escape")));
    }
    QVERIFY2(saver.waitForExit(15000), "it did not end");
    QVERIFY2(saver.exitedNormally(), qPrintable(saver.standardError()));
    QCOMPARE(saver.exitCode(), 0);
    const QStringList lines = linesOf(saver.standardError());
    if (processorReason.isEmpty())
        QCOMPARE(lines, QStringList());
    else
        QCOMPARE(lines, QStringList{ QStringLiteral("Tarnwick: %1: the flame is drawn on the processor").arg(processorReason) });
}

QTEST_MAIN(tst_Drivers)
#include "tst_drivers.moc"
