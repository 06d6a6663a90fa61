// The flame on the smaller drivers the saver promises to run on: OpenGL 2.1
// with framebuffer objects, with or without floating-point render targets
// (for the noise's table) and multisample framebuffer objects. Mesa's
// llvmpipe plays each driver, told to offer only that much; the saver runs
// as users run it, in each of its three places.

#include "desktop.h"
#include "flamepicture.h"
#include "saverprocess.h"
#include "waituntil.h"
#include "x11host.h"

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

} // namespace

class tst_Drivers : public QObject
{
    Q_OBJECT

private slots:
    void showsTheFlame_data();
    void showsTheFlame();
    void belowThePromise_data();
    void belowThePromise();
};

void tst_Drivers::showsTheFlame_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("mode");

    const QStringList openGL21 { QStringLiteral("MESA_GL_VERSION_OVERRIDE=2.1"),
                                 QStringLiteral("MESA_GLSL_VERSION_OVERRIDE=120") };
    const QString noFloat = QStringLiteral("-GL_ARB_texture_float -GL_ARB_color_buffer_float");
    const QString noMultisample = QStringLiteral("-GL_ARB_framebuffer_object -GL_EXT_framebuffer_multisample");
    // Frames are then read upright through a blit.
    const QString noInvertedReads = QStringLiteral("-GL_MESA_pack_invert");
    const struct {
        const char *name;
        QString without;
    } drivers[] = {
        { "OpenGL 2.1 with float targets and multisample", QString() },
        { "no float render targets", noFloat },
        { "no multisample framebuffers", noMultisample },
        { "no inverted reads", noInvertedReads },
        { "framebuffer objects alone", noFloat + QLatin1Char(' ') + noMultisample + QLatin1Char(' ') + noInvertedReads },
    };
    for (const auto &driver : drivers) {
        QStringList environment = openGL21;
        if (!driver.without.isEmpty())
            environment.append(QStringLiteral("MESA_EXTENSION_OVERRIDE=") + driver.without);
        for (const char *mode : { "/s", "/p", "/c" })
            QTest::addRow("%s, %s", driver.name, mode) << environment << QString::fromLatin1(mode);
    }
}

// The flame, as everywhere else, and not a word on standard error; the
// program then ends as it always does, with exit code 0.
void tst_Drivers::showsTheFlame()
{
    QFETCH(QStringList, environment);
    QFETCH(QString, mode);

    const Desktop desktop;
    X11Host host(QRect(40, 30, 360, 240));
    SaverProcess saver(argumentsFor(mode, host), desktop.display(), environment);

    if (mode == QLatin1String("/s")) {
        QCOMPARE(desktop.windowsOf(saver.pid()).size(), 1);
        const FlamePicture picture = desktop.waitForFlame();
        QVERIFY2(picture.isFlame(), qPrintable(picture.describe() + saver.standardError()));
        QVERIFY(desktop.key(QStringLiteral("Escape")));
    } else if (mode == QLatin1String("/p")) {
        QCOMPARE(host.waitForMappedChildren(), QList<QRect>{ QRect(0, 0, 360, 240) });
        const FlamePicture picture = desktop.waitForFlame(QRect(40, 30, 360, 240));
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
            const QImage picture = desktop.grab().copy(dialog);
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
    QCOMPARE(saver.standardError(), QString());
}

void tst_Drivers::belowThePromise_data()
{
    QTest::addColumn<QString>("mode");
    for (const char *mode : { "/s", "/p", "/c" })
        QTest::addRow("%s", mode) << QString::fromLatin1(mode);
}

// On a driver below OpenGL 2.1 with framebuffer objects (Mesa told to offer
// OpenGL 1.4 without them) the program says so in one line, draws nothing
// and calls nothing the driver lacks: the full-screen window and the
// preview stay black, the dialog shows its view black. It still ends as it
// always does, with exit code 0.
void tst_Drivers::belowThePromise()
{
    QFETCH(QString, mode);

    const Desktop desktop;
    X11Host host(QRect(40, 30, 360, 240));
    SaverProcess saver(argumentsFor(mode, host), desktop.display(),
                       { QStringLiteral("MESA_GL_VERSION_OVERRIDE=1.4"),
                         QStringLiteral("MESA_EXTENSION_OVERRIDE=-GL_ARB_framebuffer_object -GL_EXT_framebuffer_object "
                                        "-GL_EXT_framebuffer_blit -GL_EXT_framebuffer_multisample") });
    // The view has met its driver.
    QVERIFY2(waitUntil([&] { return saver.standardError().contains(QLatin1Char('\n')) || !saver.isRunning(); },
                       30000),
             "nothing said of the driver");
    const QStringList lines = saver.standardError().trimmed().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith(QLatin1String("Tarnwick: the OpenGL driver lacks OpenGL 2.1")),
             qPrintable(lines.first()));
    QVERIFY2(saver.isRunning(), "it did not go on running");

    const QList<quint64> windows = desktop.windowsOf(saver.pid());
    QCOMPARE(windows.size(), 1);
    if (mode == QLatin1String("/s")) {
        const FlamePicture picture(desktop.grab());
        QVERIFY2(picture.litBounds.isEmpty(), qPrintable(picture.describe()));
        QVERIFY(desktop.giveFocus(windows.first()) && desktop.waitForInput(windows.first()));
        QVERIFY(desktop.key(QStringLiteral("Escape")));
    } else if (mode == QLatin1String("/p")) {
        QCOMPARE(host.waitForMappedChildren(), QList<QRect>{ QRect(0, 0, 360, 240) });
        const FlamePicture picture(desktop.grab().copy(QRect(40, 30, 360, 240)));
        QVERIFY2(picture.litBounds.isEmpty(), qPrintable(picture.describe()));
        host.destroy();
    } else {
        const QRect dialog = desktop.geometry(windows.first());
        QVERIFY2(waitUntil([&] { return blackArea(desktop.grab().copy(dialog)).height() > dialog.height() / 3; },
                           20000),
                 "the dialog shows no black view");
        QVERIFY(desktop.giveFocus(windows.first()) && desktop.waitForInput(windows.first()));
        QVERIFY(desktop.key(QStringLiteral("Escape")));
    }
    QVERIFY2(saver.waitForExit(15000), "it did not end");
    QVERIFY2(saver.exitedNormally(), qPrintable(saver.standardError()));
    QCOMPARE(saver.exitCode(), 0);
    QCOMPARE(saver.standardError().trimmed().split(QLatin1Char('\n')).size(), 1);
}

QTEST_MAIN(tst_Drivers)
#include "tst_drivers.moc"
