#include "desktop.h"
#include "flamepicture.h"
#include "framecounter.h"
#include "randommoments.h"
#include "saverprocess.h"
#include "waituntil.h"
#include "xclient.h"
#include "xserver.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <csignal>


namespace {

QPoint movePosition(int i, const QRect &area)
{
    return area.topLeft() + QPoint(40 + 13 * (i % 20), 40 + 9 * (i % 20));
}

// Runs one action given as "verb:argument": key, keydown, keyup, click,
// moves (that many pointer moves inside the area, each taken by the window
// before the next). Then waits until the window, if one is given, has
// handled it. False when the input could not be sent or the window did not
// take it.
bool perform(const Desktop &desktop, const QString &action, const QRect &area, quint64 window)
{
    const QString verb = action.section(QLatin1Char(':'), 0, 0);
    const QString argument = action.section(QLatin1Char(':'), 1);
    bool sent = false;
    if (verb == QLatin1String("key"))
        sent = desktop.key(argument);
    else if (verb == QLatin1String("keydown"))
        sent = desktop.keyDown(argument);
    else if (verb == QLatin1String("keyup"))
        sent = desktop.keyUp(argument);
    else if (verb == QLatin1String("click"))
        sent = desktop.click(argument.toInt());
    else if (verb == QLatin1String("moves")) {
        sent = true;
        for (int i = 0; i < argument.toInt() && sent; ++i)
            sent = desktop.moveTo(movePosition(i, area), window);
    }
    return sent && (window == 0 || desktop.sync(window));
}

// The input that follows a row's action and must end the saver, proving
// that the action's input arrived and was not counted: one more move after
// moves, a key press after anything else.
QString conclusion(const QString &action)
{
    return action.startsWith(QLatin1String("moves:")) ? QStringLiteral("moves:1") : QStringLiteral("key:a");
}

} // namespace

class tst_FullScreen : public QObject
{
    Q_OBJECT

private slots:
    void endsFromOutsideAtAnyMoment_data();
    void endsFromOutsideAtAnyMoment();
    void switchStartsSaver_data();
    void switchStartsSaver();
    void input_data();
    void input();
    void showsTheFlame_data();
    void showsTheFlame();
    void twoScreens();
    void everyXScreen();
    void framesReachTheScreenAtTheTick_data();
    void framesReachTheScreenAtTheTick();
    void viewsShareOneConnection();

private:
    Desktop desktop;
};

void tst_FullScreen::switchStartsSaver_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addRow("/s") << QStringLiteral("/s");
    QTest::addRow("/S") << QStringLiteral("/S");
    QTest::addRow("-s") << QStringLiteral("-s");
    QTest::addRow("/saver") << QStringLiteral("/saver");
}

// The saver covers the screen with one window and ends on a key press.
void tst_FullScreen::switchStartsSaver()
{
    QFETCH(QString, argument);

    SaverProcess saver({ argument });
    const QList<quint64> windows = desktop.windowsOf(saver.pid());
    QCOMPARE(windows.size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(desktop.geometry(windows.first()), QGuiApplication::primaryScreen()->geometry(), 5000);

    QVERIFY(desktop.waitForInput(windows.first()));
    QVERIFY(desktop.key(QStringLiteral("space")));
    QVERIFY(saver.waitForExit(15000));
    QVERIFY(saver.exitedNormally());
    QCOMPARE(saver.exitCode(), 0);
}

void tst_FullScreen::input_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("ends");

    QTest::addRow("key press") << QString() << QStringLiteral("key:a") << true;
    QTest::addRow("lone Shift") << QString() << QStringLiteral("key:Shift_L") << true;
    QTest::addRow("lone Control") << QString() << QStringLiteral("key:Control_R") << true;
    QTest::addRow("left button") << QString() << QStringLiteral("click:1") << true;
    QTest::addRow("middle button") << QString() << QStringLiteral("click:2") << true;
    QTest::addRow("right button") << QString() << QStringLiteral("click:3") << true;
    QTest::addRow("twelve moves") << QString() << QStringLiteral("moves:12") << true;
    QTest::addRow("eleven moves, then a twelfth") << QString() << QStringLiteral("moves:11") << false;
    QTest::addRow("wheel up") << QString() << QStringLiteral("click:4") << false;
    QTest::addRow("wheel down") << QString() << QStringLiteral("click:5") << false;
    QTest::addRow("release of a key held before the start")
        << QStringLiteral("keydown:b") << QStringLiteral("keyup:b") << false;
}

void tst_FullScreen::input()
{
    QFETCH(QString, before);
    QFETCH(QString, action);
    QFETCH(bool, ends);

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QVERIFY(desktop.moveTo(screen.center()));
    // A key held across the start stands for one pressed once, not for the
    // stream of presses that auto-repeat would make of it.
    QVERIFY(desktop.setAutoRepeat(before.isEmpty()));
    const auto restoreAutoRepeat = qScopeGuard([this] { desktop.setAutoRepeat(true); });
    if (!before.isEmpty())
        QVERIFY(perform(desktop, before, screen, 0));

    SaverProcess saver({ QStringLiteral("/s") });
    const QList<quint64> windows = desktop.windowsOf(saver.pid());
    QCOMPARE(windows.size(), 1);
    QVERIFY(desktop.waitForInput(windows.first()));

    if (ends) {
        // The window may be gone before it could answer the sync.
        perform(desktop, action, screen, windows.first());
        QVERIFY2(saver.waitForExit(15000), "the saver went on running");
    } else {
        QVERIFY2(perform(desktop, action, screen, windows.first()), "the input did not arrive");
        QVERIFY2(saver.keepsRunning(1000), "the saver ended");
        perform(desktop, conclusion(action), screen, windows.first());
        QVERIFY2(saver.waitForExit(15000), "the input that follows did not end the saver");
    }
    QVERIFY(saver.exitedNormally());
    QCOMPARE(saver.exitCode(), 0);
}

void tst_FullScreen::endsFromOutsideAtAnyMoment_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("threads");
    // The X screen-saver daemons end a saver with SIGTERM; it takes the
    // signal's own end, never a crash on the way.
    QTest::addRow("SIGTERM") << QStringLiteral("sigterm") << QString();
    // Any other client may destroy the saver's window; a window manager
    // asks it to close. Either ends the saver as a touch does, rather than
    // leave it running behind the desktop, and never crashes it, whatever
    // the moment. llvmpipe rasterizes on threads of its own unless told
    // otherwise, as it does for users.
    const QString threads = QString::number(std::max(2, QThread::idealThreadCount()));
    QTest::addRow("window destroyed, rasterizer threads") << QStringLiteral("destroy") << threads;
    QTest::addRow("window destroyed, drawing thread only") << QStringLiteral("destroy") << QStringLiteral("0");
    QTest::addRow("asked to close") << QStringLiteral("close") << threads;
}

void tst_FullScreen::endsFromOutsideAtAnyMoment()
{
    QFETCH(QString, end);
    QFETCH(QString, threads);
    QStringList environment;
    if (!threads.isEmpty())
        environment << QStringLiteral("LP_NUM_THREADS=") + threads;
    RandomMoments moments(20261217u + quint32(threads.toInt()));
    for (int run = 0; run < 10; ++run) {
        SaverProcess saver({ QStringLiteral("/s") }, desktop.display(), environment);
        const QList<quint64> windows = desktop.windowsOf(saver.pid());
        QCOMPARE(windows.size(), 1);
        const int moment = moments.next();
        QThread::msleep(ulong(moment));
        const QString when = QStringLiteral("end %1, %2 ms after the window appeared").arg(run + 1).arg(moment);
        if (end == QLatin1String("sigterm")) {
            QCOMPARE(::kill(pid_t(saver.pid()), SIGTERM), 0);
            QVERIFY2(saver.waitForExit(15000), qPrintable(QStringLiteral("SIGTERM did not end the saver: ") + when));
            QVERIFY2(saver.endingSignal() == int(SIGTERM),
                     qPrintable(QStringLiteral("ended by signal %1: ").arg(saver.endingSignal()) + when));
            continue;
        }
        if (end == QLatin1String("destroy"))
            QVERIFY(desktop.destroyWindow(windows.first()));
        else
            desktop.closeWindow(windows.first());
        QVERIFY2(saver.waitForExit(15000), qPrintable(QStringLiteral("the saver went on running: ") + when));
        QVERIFY2(saver.exitedNormally(), qPrintable(QStringLiteral("the saver crashed: ") + when));
        QVERIFY2(saver.exitCode() == 0, qPrintable(QStringLiteral("exit code %1: %2: %3")
                                                       .arg(saver.exitCode()).arg(when, saver.standardError())));
        QVERIFY2(saver.standardError().isEmpty(), qPrintable(when + QStringLiteral(": ") + saver.standardError()));
        QVERIFY(!desktop.exists(windows.first()));
    }
}

void tst_FullScreen::showsTheFlame_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::addRow("device pixel ratio 1") << QStringList();
    QTest::addRow("device pixel ratio 2") << QStringList{ QStringLiteral("QT_SCALE_FACTOR=2") };
}

// What reaches the screen: the flame, standing in the middle of it, blue at
// its base and orange at its tip, on black.
void tst_FullScreen::showsTheFlame()
{
    QFETCH(QStringList, environment);

    SaverProcess saver({ QStringLiteral("/s") }, desktop.display(), environment);
    QCOMPARE(desktop.windowsOf(saver.pid()).size(), 1);

    const FlamePicture picture = desktop.waitForFlame();
    QVERIFY2(picture.isFlame(), qPrintable(picture.describe()));
    // Tongues reach towards the top of the screen: the flame fills the view.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QVERIFY2(picture.litBounds.height() > screen.height() / 2, qPrintable(picture.describe()));

    QVERIFY(desktop.key(QStringLiteral("Escape")));
    QVERIFY(saver.waitForExit(15000));
    QCOMPARE(saver.exitCode(), 0);
}

// Each screen gets its own window covering it; moves in one window do not
// count towards the other; one key press ends both.
void tst_FullScreen::twoScreens()
{
    // Xephyr nested in the test's display, with two screens side by side.
    XServer server(QStringLiteral("Xephyr"),
                   { QStringLiteral("-extension"), QStringLiteral("RANDR"), QStringLiteral("+xinerama"),
                     QStringLiteral("-screen"), QStringLiteral("640x480+0+0"), QStringLiteral("-screen"),
                     QStringLiteral("800x600+640+0") });
    QVERIFY2(server.isRunning(), qPrintable(QStringLiteral("Xephyr did not start: ") + server.errors()));
    const Desktop nested(server.display());
    const QRect left(0, 0, 640, 480), right(640, 0, 800, 600);
    QVERIFY(nested.moveTo(left.center()));

    SaverProcess saver({ QStringLiteral("/s") }, server.display());
    const QList<quint64> windows = nested.windowsOf(saver.pid(), 2, 20000);
    QCOMPARE(windows.size(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(nested.geometry(windows.at(0)) == left || nested.geometry(windows.at(1)) == left, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(nested.geometry(windows.at(0)) == right || nested.geometry(windows.at(1)) == right, 5000);
    const quint64 leftWindow = nested.geometry(windows.at(0)) == left ? windows.at(0) : windows.at(1);
    const quint64 rightWindow = leftWindow == windows.at(0) ? windows.at(1) : windows.at(0);
    QVERIFY(nested.sync(leftWindow) && nested.sync(rightWindow));

    QVERIFY(perform(nested, QStringLiteral("moves:6"), left, leftWindow));
    QVERIFY(perform(nested, QStringLiteral("moves:6"), right, rightWindow));
    QVERIFY2(saver.keepsRunning(1000), "moves in two windows were added up");

    QTRY_VERIFY_WITH_TIMEOUT(windows.contains(nested.focus()), 20000);
    QVERIFY(nested.key(QStringLiteral("a")));
    QVERIFY(saver.waitForExit(20000));
    QVERIFY(saver.exitedNormally());
    QCOMPARE(saver.exitCode(), 0);
    QVERIFY(!nested.exists(windows.at(0)));
    QVERIFY(!nested.exists(windows.at(1)));
}

// A display of two X screens, each with a root window of its own: the saver
// covers both with the flame, and a click on the second ends it.
void tst_FullScreen::everyXScreen()
{
    XServer server(QStringLiteral("Xvfb"),
                   XServer::xvfbScreens({ QStringLiteral("640x480x24"), QStringLiteral("800x600x24") }));
    QVERIFY2(server.isRunning(), qPrintable(QStringLiteral("Xvfb did not start: ") + server.errors()));
    SaverProcess saver({ QStringLiteral("/s") }, server.display());

    for (const QString &screen : { QStringLiteral(".0"), QStringLiteral(".1") }) {
        const XClient client(server.display() + screen);
        FlamePicture picture{ QImage() };
        QVERIFY2(waitUntil([&] { return (picture = FlamePicture(client.grab())).isFlame(); }, 60000),
                 qPrintable(QStringLiteral("screen %1: ").arg(screen) + picture.describe()));
    }

    XClient second(server.display() + QStringLiteral(".1"));
    QVERIFY(second.click(QPoint(400, 300)));
    QVERIFY2(saver.waitForExit(20000), "a click on the second screen did not end the saver");
    QVERIFY2(saver.exitedNormally(), qPrintable(saver.standardError()));
    QCOMPARE(saver.exitCode(), 0);
}

// On a screen small enough for the driver to keep up, the frames reach the
// screen at the view's pace, as the X server counts them: one every 25 ms,
// never more often, and not far apart.
void tst_FullScreen::framesReachTheScreenAtTheTick_data()
{
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<QString>("eachFrame");
    // llvmpipe is a software driver: the program draws on the processor,
    // with no OpenGL at all; told to draw with the driver, its frames are
    // read back, unless a presentation is asked for.
    const QString drawing = QStringLiteral("TARNWICK_DRAWING");
    const QString presentation = QStringLiteral("TARNWICK_PRESENTATION");
    QTest::addRow("as chosen: on the processor") << QStringList{ drawing, presentation } << QString();
    QTest::addRow("driver, as chosen: read back")
        << QStringList{ drawing + QStringLiteral("=driver"), presentation } << QStringLiteral("r");
    QTest::addRow("driver, presented")
        << QStringList{ drawing + QStringLiteral("=driver"), presentation + QStringLiteral("=presented") }
        << QStringLiteral("s");
    QTest::addRow("driver, read back")
        << QStringList{ drawing + QStringLiteral("=driver"), presentation + QStringLiteral("=read-back") }
        << QStringLiteral("r");
}

// The frames come at the tick, 40 a second at most, each read back from
// the driver once where they are read back, and none where the driver
// presents them: each is a swap then. Drawn on the processor, nothing is
// asked of OpenGL.
void tst_FullScreen::framesReachTheScreenAtTheTick()
{
    QFETCH(QStringList, asked);
    QFETCH(QString, eachFrame);

    XServer server(QStringLiteral("Xvfb"), XServer::xvfbScreens({ QStringLiteral("320x240x24") }));
    QVERIFY2(server.isRunning(), qPrintable(QStringLiteral("Xvfb did not start: ") + server.errors()));
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    QFile calls(scratch.filePath(QStringLiteral("calls")));
    QVERIFY(calls.open(QIODevice::ReadWrite | QIODevice::Unbuffered));
    QString preload = qEnvironmentVariable("LD_PRELOAD");
    preload += (preload.isEmpty() ? QString() : QStringLiteral(":")) + QStringLiteral(TARNWICK_GL_CALLS);
    SaverProcess saver({ QStringLiteral("/s") }, server.display(),
                       QStringList{ QStringLiteral("LD_PRELOAD=") + preload,
                                    QStringLiteral("TARNWICK_GL_CALLS=") + calls.fileName() }
                           + asked);
    const QList<quint64> windows = Desktop(server.display()).windowsOf(saver.pid());
    QCOMPARE(windows.size(), 1);
    const XClient client(server.display());
    QVERIFY(waitUntil([&] { return client.flameShown(QRect(0, 0, 320, 240)); }, 60000));

    constexpr int periodMs = 2000;
    FrameCounter counter(server.display(), windows.first());
    QVERIFY(counter.isValid());
    const QByteArray before = calls.readAll();
    const QVector<quint32> frames = counter.collect(periodMs);
    const QByteArray during = calls.readAll();
    const double median = FrameCounter::percentile(FrameCounter::intervals(frames), 0.5);
    const int reads = during.count('r');
    const int swaps = during.count('s');
    const QString figures = QStringLiteral("%1 frames in %2 ms, every %3 ms; %4 read back, %5 swaps (%6 and %7 before)")
                                .arg(frames.size()).arg(periodMs).arg(median).arg(reads).arg(swaps)
                                .arg(before.count('r')).arg(before.count('s'));
    QVERIFY2(frames.size() <= periodMs / 25 + 2, qPrintable(figures));
    QVERIFY2(median >= 20 && median <= 50, qPrintable(figures));
    QVERIFY2(frames.size() >= 10, qPrintable(figures));
    // A frame the counter saw may have been read or swapped just before the
    // period began, and one read or swapped at its end may not yet be seen.
    const int readsAFrame = eachFrame == QLatin1String("r") ? frames.size() : 0;
    const int swapsAFrame = eachFrame == QLatin1String("s") ? frames.size() : 0;
    QVERIFY2(qAbs(reads - readsAFrame) <= (readsAFrame ? 2 : 0), qPrintable(figures));
    QVERIFY2(qAbs(swaps - swapsAFrame) <= (swapsAFrame ? 2 : 0), qPrintable(figures));
    QVERIFY(saver.isRunning());
}

// A view more, on a second X screen, opens no connection more to the
// display: the views share one for what they ask of the window system.
void tst_FullScreen::viewsShareOneConnection()
{
    QList<int> connections;
    for (const QStringList &screens : { QStringList{ QStringLiteral("640x480x24") },
                                        QStringList{ QStringLiteral("640x480x24"), QStringLiteral("640x480x24") } }) {
        XServer server(QStringLiteral("Xvfb"), XServer::xvfbScreens(screens));
        QVERIFY2(server.isRunning(), qPrintable(QStringLiteral("Xvfb did not start: ") + server.errors()));
        const Desktop display(server.display());
        SaverProcess saver({ QStringLiteral("/s") }, server.display());
        for (int screen = 0; screen < screens.size(); ++screen) {
            const XClient client(server.display() + QStringLiteral(".%1").arg(screen));
            QVERIFY2(waitUntil([&] { return client.flameShown(QRect(0, 0, 640, 480)); }, 60000),
                     qPrintable(QStringLiteral("no flame on screen %1").arg(screen)));
        }
        const int count = display.connectionsOf(saver.pid());
        if (count < 0)
            QSKIP("the X server cannot tell a process's connections (X-Resource)");
        connections.append(count);
    }
    QCOMPARE(connections.at(1), connections.at(0));
}

QTEST_MAIN(tst_FullScreen)
#include "tst_fullscreen.moc"
