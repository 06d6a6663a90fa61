#include "desktop.h"
#include "flamepicture.h"
#include "preview/qtpreview.h"
#include "saverprocess.h"
#include "timergate.h"
#include "waituntil.h"
#include "x11host.h"
#include "xclient.h"
#include "xserver.h"

#include <QEventLoop>
#include <QtTest>

#include <X11/X.h>

class tst_Preview : public QObject
{
    Q_OBJECT

private slots:
    void livesInTheHost();
    void hostThatAppearsLate();
    void fillsItsHostAtAnyScale_data();
    void fillsItsHostAtAnyScale();
    void rightOnEveryScreen_data();
    void rightOnEveryScreen();
    void inputDoesNotEndIt();
    void unusableHandles_data();
    void unusableHandles();
    void hostThatNeverAppears();
    void everyHostCheckRepaints();
};

// The preview fills the host's client area as it was at the start, shows
// the flame there, and ends with exit code 0 when the host window goes.
void tst_Preview::livesInTheHost()
{
    X11Host host(QRect(40, 30, 360, 240));
    QVERIFY(host.isValid());
    SaverProcess preview({ QStringLiteral("/p"), host.handleText() });

    QCOMPARE(host.waitForMappedChildren(), QList<QRect>{ QRect(0, 0, 360, 240) });
    const FlamePicture picture = Desktop().waitForFlame(QRect(40, 30, 360, 240));
    QVERIFY2(picture.isFlame(), qPrintable(picture.describe()));

    // Given more than a host check's time to follow, it keeps its size.
    host.resize(QSize(480, 320));
    QVERIFY(preview.keepsRunning(1500));
    QCOMPARE(host.mappedChildren(), QList<QRect>{ QRect(0, 0, 360, 240) });

    host.destroy();
    QVERIFY2(preview.waitForExit(5000), "the preview outlived its host");
    QVERIFY(preview.exitedNormally());
    QCOMPARE(preview.exitCode(), 0);
}

// A host window that the host makes only after starting the preview still
// gets it, filling its client area.
void tst_Preview::hostThatAppearsLate()
{
    X11Host host(QRect(60, 50, 300, 200), Desktop().display(), X11Host::Later);
    SaverProcess preview({ QStringLiteral("/p"), host.handleText() });
    // The preview polls for the window meanwhile.
    QVERIFY2(preview.keepsRunning(2000), qPrintable(preview.standardError()));
    host.create();

    QCOMPARE(host.waitForMappedChildren(), QList<QRect>{ QRect(0, 0, 300, 200) });
    const FlamePicture picture = Desktop().waitForFlame(QRect(60, 50, 300, 200));
    QVERIFY2(picture.isFlame(), qPrintable(picture.describe()));

    host.destroy();
    QVERIFY2(preview.waitForExit(10000), "the preview outlived its host");
    QVERIFY(preview.exitedNormally());
    QCOMPARE(preview.exitCode(), 0);
}

void tst_Preview::fillsItsHostAtAnyScale_data()
{
    QTest::addColumn<QString>("scaling");
    QTest::addRow("factor 1.25") << QStringLiteral("QT_SCALE_FACTOR=1.25");
    QTest::addRow("factor 1.5") << QStringLiteral("QT_SCALE_FACTOR=1.5");
    QTest::addRow("factor 2") << QStringLiteral("QT_SCALE_FACTOR=2");
    QTest::addRow("screen factor 2") << QStringLiteral("QT_SCREEN_SCALE_FACTORS=2");
    QTest::addRow("screen factor 1.5, factor 1.25")
        << QStringLiteral("QT_SCREEN_SCALE_FACTORS=1.5 QT_SCALE_FACTOR=1.25");
}

// Whatever the display scale Qt applies, the frame is drawn for exactly the
// host's pixels: the host holds the whole flame, placed as at factor 1.
void tst_Preview::fillsItsHostAtAnyScale()
{
    QFETCH(QString, scaling);
    const QRect area(40, 30, 320, 240);
    const auto flameIn = [&area](const QStringList &environment) {
        X11Host host(area);
        SaverProcess preview({ QStringLiteral("/p"), host.handleText() }, Desktop().display(), environment);
        const QList<QRect> children = host.waitForMappedChildren();
        const FlamePicture picture = Desktop().waitForFlame(area);
        host.destroy();
        preview.waitForExit(5000);
        return std::make_pair(children, picture);
    };
    const auto [plainChildren, plain] = flameIn({ QStringLiteral("QT_SCALE_FACTOR=1") });
    QVERIFY2(plain.isFlame(), qPrintable(plain.describe()));
    const auto [children, scaled] = flameIn(scaling.split(QLatin1Char(' ')));

    QCOMPARE(children, QList<QRect>{ QRect(QPoint(0, 0), area.size()) });
    QVERIFY2(scaled.isFlame(), qPrintable(scaled.describe()));
    // The flame moves, but its base stays where it is: the lit region's
    // middle and its lowest row.
    const QRect expected = plain.litBounds;
    const QRect found = scaled.litBounds;
    const QString where = QStringLiteral("lit %1,%2 to %3,%4; at factor 1 %5,%6 to %7,%8")
                              .arg(found.left()).arg(found.top()).arg(found.right()).arg(found.bottom())
                              .arg(expected.left()).arg(expected.top()).arg(expected.right()).arg(expected.bottom());
    QVERIFY2(qAbs(found.center().x() - expected.center().x()) <= area.width() / 20, qPrintable(where));
    QVERIFY2(qAbs(found.bottom() - expected.bottom()) <= area.height() / 20, qPrintable(where));
}

void tst_Preview::rightOnEveryScreen_data()
{
    QTest::addColumn<QStringList>("screens");
    QTest::addColumn<QString>("screen");      // of the display, where the host is
    QTest::addColumn<bool>("shown");

    QTest::addRow("depth 16") << QStringList{ QStringLiteral("640x480x16") } << QString() << true;
    QTest::addRow("depth 30") << QStringList{ QStringLiteral("640x480x30") } << QString() << true;
    QTest::addRow("the second screen")
        << QStringList{ QStringLiteral("640x480x24"), QStringLiteral("640x480x24") } << QStringLiteral(".1") << true;
    QTest::addRow("depth 8, a palette") << QStringList{ QStringLiteral("640x480x8") } << QString() << false;
}

// On a screen of any depth a host can be on, and on whichever screen of the
// display, the host shows the flame in its colours: a blue base and orange
// tongues. Where the screen's pixels cannot be written, the preview says so
// in one line and ends with a non-zero exit code.
void tst_Preview::rightOnEveryScreen()
{
    QFETCH(QStringList, screens);
    QFETCH(QString, screen);
    QFETCH(bool, shown);

    XServer server(QStringLiteral("Xvfb"), XServer::xvfbScreens(screens));
    QVERIFY2(server.isRunning(), qPrintable(QStringLiteral("Xvfb did not start: ") + server.errors()));
    const QString display = server.display() + screen;
    const QRect area(40, 30, 320, 240);
    X11Host host(area, display);
    QVERIFY(host.isValid());
    SaverProcess preview({ QStringLiteral("/p"), host.handleText() }, display);

    if (!shown) {
        QVERIFY2(preview.waitForExit(30000), "the preview goes on where it cannot be shown");
        QVERIFY(preview.exitedNormally());
        QVERIFY(preview.exitCode() != 0);
        QVERIFY2(preview.standardError().contains(QLatin1String("Tarnwick: cannot show the preview on a screen of "
                                                                "depth 8")),
                 qPrintable(preview.standardError()));
        return;
    }
    QCOMPARE(host.waitForMappedChildren(), QList<QRect>{ QRect(QPoint(0, 0), area.size()) });
    const XClient client(display);
    FlamePicture picture{ QImage() };
    QVERIFY2(waitUntil([&] { return (picture = FlamePicture(client.grab(area))).isFlame(); }, 60000),
             qPrintable(picture.describe() + preview.standardError()));
    host.destroy();
    QVERIFY2(preview.waitForExit(10000), "the preview outlived its host");
    QVERIFY(preview.exitedNormally());
    QCOMPARE(preview.exitCode(), 0);
}

// Input over the preview is not the preview's: the host window gets it,
// and the preview goes on.
void tst_Preview::inputDoesNotEndIt()
{
    const Desktop desktop;
    X11Host host(QRect(100, 100, 200, 150));
    SaverProcess preview({ QStringLiteral("/p"), host.handleText() });
    QCOMPARE(host.waitForMappedChildren().size(), 1);
    QCOMPARE(desktop.windowsOf(preview.pid()).size(), 1);
    host.watchInput();

    // With the pointer over the preview, keys and buttons go to it; each
    // input is seen by the host before the next is sent.
    QVERIFY(desktop.moveTo(QPoint(200, 170)) && host.waitForInput(MotionNotify));
    QVERIFY(desktop.click(1) && host.waitForInput(ButtonPress));
    QVERIFY(desktop.click(3) && host.waitForInput(ButtonPress));
    QVERIFY(desktop.key(QStringLiteral("a")) && host.waitForInput(KeyPress));
    QVERIFY(desktop.key(QStringLiteral("Escape")) && host.waitForInput(KeyPress));
    for (int i = 0; i < 14; ++i)
        QVERIFY(desktop.moveTo(QPoint(150 + 7 * i, 130 + 5 * i)) && host.waitForInput(MotionNotify));
    QVERIFY2(preview.keepsRunning(1000), "input ended the preview");

    host.destroy();
    QVERIFY(preview.waitForExit(5000));
    QVERIFY(preview.exitedNormally());
    QCOMPARE(preview.exitCode(), 0);
}

void tst_Preview::unusableHandles_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addRow("no handle") << QStringList{ QStringLiteral("/p") };
    QTest::addRow("empty") << QStringList{ QStringLiteral("/p"), QString() };
    QTest::addRow("letters") << QStringList{ QStringLiteral("/p"), QStringLiteral("abc") };
    QTest::addRow("letters after the digits") << QStringList{ QStringLiteral("/p"), QStringLiteral("12abc") };
    QTest::addRow("hexadecimal") << QStringList{ QStringLiteral("/p"), QStringLiteral("0x400001") };
    QTest::addRow("zero") << QStringList{ QStringLiteral("/p"), QStringLiteral("0") };
    QTest::addRow("beyond 64 bits") << QStringList{ QStringLiteral("/p"), QStringLiteral("99999999999999999999") };
}

// A handle that cannot name a window: one line on standard error, a non-zero
// exit code at once, no window.
void tst_Preview::unusableHandles()
{
    QFETCH(QStringList, arguments);

    SaverProcess preview(arguments);
    QVERIFY2(preview.waitForExit(5000), "the preview waits for a window that cannot exist");
    QVERIFY(preview.exitedNormally());
    QVERIFY(preview.exitCode() != 0);
    const QStringList lines = preview.standardError().trimmed().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith(QLatin1String("Tarnwick: ")), qPrintable(lines.first()));
}

// A handle that names no window: the preview polls for a while, then says so
// and ends with a non-zero exit code instead of waiting for ever.
void tst_Preview::hostThatNeverAppears()
{
    QString stale;
    {
        X11Host host(QRect(0, 0, 10, 10));
        stale = host.handleText();
    }
    SaverProcess preview({ QStringLiteral("/p"), stale });
    QVERIFY2(preview.keepsRunning(2000), "gave up before polling");
    QVERIFY2(preview.waitForExit(20000), "the preview waits for ever");
    QVERIFY(preview.exitedNormally());
    QVERIFY(preview.exitCode() != 0);
    const QStringList lines = preview.standardError().trimmed().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().contains(stale), qPrintable(lines.first()));
}

namespace {

// A preview that counts the frames it shows.
class CountingPreview : public QtPreview
{
public:
    using QtPreview::QtPreview;
    int frames = 0;

protected:
    void showCompleteFrame() override
    {
        QtPreview::showCompleteFrame();
        ++frames;
    }
};

} // namespace

// With the flame's own repaint timer held back, each tick of the 1000 ms host
// check still brings a frame, and the host's end ends the event loop.
void tst_Preview::everyHostCheckRepaints()
{
    X11Host host(QRect(0, 0, 160, 120));
    CountingPreview preview(host.handleText());
    preview.show();
    QVERIFY(preview.hasHost());
    const FlamePicture shown = Desktop().waitForFlame(QRect(0, 0, 160, 120));
    QVERIFY2(shown.isFlame(), qPrintable(shown.describe()));

    // Only the 1000 ms host check's timer events pass.
    TimerGate gate;
    gate.allowedTimer = TimerGate::timerWithInterval(&preview, 1000);
    QVERIFY(gate.allowedTimer != -1);
    preview.installEventFilter(&gate);
    // A frame already begun brings one frame at most; the rest come from
    // the host check, no more than one a second.
    preview.frames = 0;
    QElapsedTimer clock;
    clock.start();
    QTRY_VERIFY_WITH_TIMEOUT(preview.frames >= 3, 20000);
    QVERIFY2(preview.frames <= 1 + int(clock.elapsed() / 1000) + 1,
             qPrintable(QStringLiteral("%1 frames in %2 ms").arg(preview.frames).arg(clock.elapsed())));

    QEventLoop loop;
    QTimer::singleShot(5000, &loop, [&loop] { loop.exit(7); });
    host.destroy();
    QCOMPARE(loop.exec(), 0);
}

QTEST_MAIN(tst_Preview)
#include "tst_preview.moc"
