// No frame is drawn that no one can see. A full-screen window covered by
// another window or unmapped, the settings dialog covered or unmapped, a
// preview whose host is covered, every output off, the displays powered
// down: the real program then uses next to no processor time, and the flame
// moves again as soon as it can be seen. Input still ends the saver while
// it draws nothing.

#include "countingview.h"
#include "cpuclock.h"
#include "desktop.h"
#include "flame/qtflame.h"
#include "randrdisplay.h"
#include "saverprocess.h"
#include "timergate.h"
#include "waituntil.h"
#include "x11host.h"
#include "xclient.h"
#include "xserver.h"

#include <QtTest>

#include <unistd.h>

namespace {

// Long enough that a process drawing frames cannot hide it, short enough
// for a test.
constexpr int samplePeriod = 2000;      // milliseconds
// Unseen, the saver uses less than this share of what it uses seen. On
// today's machines the two differ a hundredfold and more; drawing anyway
// uses the same.
constexpr double unseenShare = 0.1;

// A flame view that tells what it does: the frames it completes, the ticks
// of its timers and whether it counts itself seen; and takes the window
// system's word on the displays' power as that comes.
class WatchedView : public CountingView<QtFlame>
{
public:
    int ticks = 0;
    using QtFlame::canBeSeen;
    using QtFlame::sight;

protected:
    void timerEvent(QTimerEvent *event) override
    {
        ++ticks;
        CountingView<QtFlame>::timerEvent(event);
    }
};

QString shares(double seen, double unseen)
{
    return QStringLiteral("%1 of a core seen, %2 unseen").arg(seen, 0, 'f', 3).arg(unseen, 0, 'f', 3);
}

} // namespace

class tst_Sight : public QObject
{
    Q_OBJECT

public:
    enum Mode { FullScreen, Settings, Preview };
    enum Hiding {
        Covered,
        Unmapped,
        TopLevelUnmapped,   // the window the host lies in
        MarkedHidden,       // by a window manager that keeps the window mapped
    };
    Q_ENUM(Mode)
    Q_ENUM(Hiding)

private slots:
    void viewDrawsOnlyWhileSeen_data();
    void viewDrawsOnlyWhileSeen();
    void programRestsWhileUnseen_data();
    void programRestsWhileUnseen();
    void inputEndsItWhileCovered();
    void restsWithEveryOutputOff();
    void previewFollowsItsHostsScreen_data();
    void previewFollowsItsHostsScreen();
};

void tst_Sight::viewDrawsOnlyWhileSeen_data()
{
    QTest::addColumn<QString>("hiding");
    QTest::addRow("covered by another window") << QStringLiteral("covered");
    QTest::addRow("hidden") << QStringLiteral("hidden");
    QTest::addRow("the displays powered down") << QStringLiteral("powered down");
}

// Runs the event loop until a zero-interval timer started now has fired
// twice: a band that a tick started before it has been drawn by then, and a
// frame of one band shown.
bool turnTheLoop()
{
    int fired = 0;
    QTimer turn;
    turn.setInterval(0);
    QObject::connect(&turn, &QTimer::timeout, [&fired] { ++fired; });
    turn.start();
    return waitUntil([&fired] { return fired >= 2; }, 20000, 0);
}

// In the program's own process: while the view cannot be seen its 25 ms
// tick rests, and a timer event, which otherwise starts a frame, draws
// nothing; seen again, the tick and the frames come back. The view is small
// enough that a frame is one band. The displays' power is given through the
// entry that the window system's word takes: neither server here has DPMS.
void tst_Sight::viewDrawsOnlyWhileSeen()
{
    QFETCH(QString, hiding);

    WatchedView view;
    view.setWindowFlags(Qt::FramelessWindowHint);
    view.setGeometry(80, 60, 64, 48);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_VERIFY_WITH_TIMEOUT(view.completed >= 2, 20000);
    QVERIFY(TimerGate::timerWithInterval(&view, 25) != -1);

    QScopedPointer<X11Host> cover;
    if (hiding == QLatin1String("covered"))
        cover.reset(new X11Host(QRect(60, 40, 104, 88)));
    else if (hiding == QLatin1String("hidden"))
        view.hide();
    else
        view.sight().setDisplaysPowered(false);
    QTRY_VERIFY_WITH_TIMEOUT(!view.canBeSeen(), 20000);
    QTRY_COMPARE(TimerGate::timerWithInterval(&view, 25), -1);

    // Ticks that arrive all the same bring no frame; a frame under way was
    // left unfinished.
    QVERIFY(turnTheLoop());
    const int completed = view.completed;
    view.ticks = 0;
    for (int tick = 0; tick < 12; ++tick) {
        QTimerEvent event(0);
        QCoreApplication::sendEvent(&view, &event);
        QVERIFY(turnTheLoop());
    }
    QCOMPARE(view.ticks, 12);
    QCOMPARE(view.completed, completed);

    if (cover)
        cover.reset();
    else if (hiding == QLatin1String("hidden"))
        view.show();
    else
        view.sight().setDisplaysPowered(true);
    QTRY_VERIFY_WITH_TIMEOUT(view.completed >= completed + 2, 20000);
    QVERIFY(TimerGate::timerWithInterval(&view, 25) != -1);
}

void tst_Sight::programRestsWhileUnseen_data()
{
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<Hiding>("hiding");

    QTest::addRow("full screen, covered") << FullScreen << Covered;
    QTest::addRow("full screen, unmapped") << FullScreen << Unmapped;
    QTest::addRow("settings, covered") << Settings << Covered;
    QTest::addRow("settings, unmapped") << Settings << Unmapped;
    QTest::addRow("full screen, marked hidden") << FullScreen << MarkedHidden;
    QTest::addRow("settings, marked hidden") << Settings << MarkedHidden;
    QTest::addRow("preview, its host covered") << Preview << Covered;
    QTest::addRow("preview, its host's top-level unmapped") << Preview << TopLevelUnmapped;
}

// The real program, as another client hides its window: the processor time
// it uses drops to a small part of what it used seen, and the flame moves
// again once the window is back.
void tst_Sight::programRestsWhileUnseen()
{
    QFETCH(Mode, mode);
    QFETCH(Hiding, hiding);

    const Desktop desktop;
    // A preview's host lies in a settings program's top-level window.
    QScopedPointer<X11Host> topLevel;
    QScopedPointer<X11Host> host;
    QStringList arguments;
    switch (mode) {
    case FullScreen:
        arguments = QStringList{ QStringLiteral("/s") };
        break;
    case Settings:
        arguments = QStringList{ QStringLiteral("/c") };
        break;
    case Preview:
        topLevel.reset(new X11Host(QRect(30, 20, 340, 260)));
        host.reset(new X11Host(QRect(10, 10, 320, 240), desktop.display(), X11Host::Now, topLevel->id()));
        arguments = QStringList{ QStringLiteral("/p"), host->handleText() };
        break;
    }
    SaverProcess saver(arguments);
    const QList<quint64> windows = desktop.windowsOf(saver.pid());
    QVERIFY(!windows.isEmpty());
    // What shows the frames: the program's own window, or the host's.
    const quint64 shown = host ? host->id() : windows.first();
    const QRect area = desktop.geometry(shown);
    QVERIFY2(desktop.waitForChange(shown), "the flame does not move");

    const CpuClock cpu(saver.pid());
    const double seen = cpu.shareOver(samplePeriod);

    // Hides the window as the row says, or shows it again; false when the
    // window system refused.
    QScopedPointer<X11Host> cover;
    const QStringList states = desktop.windowStates(shown);
    const auto hide = [&](bool hidden) {
        bool done = false;
        switch (hiding) {
        case Covered:
            cover.reset(hidden ? new X11Host(area.adjusted(-10, -10, 10, 10)) : nullptr);
            return !hidden || cover->isValid();
        case Unmapped:
        case TopLevelUnmapped:
            desktop.xdotool({ hidden ? QStringLiteral("windowunmap") : QStringLiteral("windowmap"),
                              QStringLiteral("--sync"),
                              QString::number(hiding == Unmapped ? shown : topLevel->id()) },
                            &done);
            return done;
        case MarkedHidden:
            return desktop.setWindowStates(
                shown, hidden ? states + QStringList{ QStringLiteral("_NET_WM_STATE_HIDDEN") } : states);
        }
        return false;
    };
    QVERIFY(hide(true));
    // The program has taken in what came before the answer.
    if (mode != Preview)
        QVERIFY(desktop.sync(shown));
    const double unseen = cpu.shareOver(samplePeriod);
    QVERIFY2(unseen >= 0 && seen > 0, "the program is gone");
    QVERIFY2(unseen < unseenShare * seen, qPrintable(shares(seen, unseen)));

    QVERIFY(hide(false));
    QVERIFY2(desktop.waitForChange(shown), "the flame did not come back");
    QVERIFY(saver.isRunning());

    // It ends as it always has.
    if (host) {
        host->destroy();
    } else {
        // Mapped again by another client, the window may have lost the
        // focus.
        QVERIFY(desktop.giveFocus(windows.first()) && desktop.waitForInput(windows.first()));
        QVERIFY(desktop.key(QStringLiteral("Escape")));
    }
    QVERIFY2(saver.waitForExit(20000), "it did not end");
    QVERIFY2(saver.exitedNormally(), qPrintable(saver.standardError()));
    QCOMPARE(saver.exitCode(), 0);
}

// Covered, the saver draws nothing, and a key still ends it at once, every
// window hidden, with exit code 0.
void tst_Sight::inputEndsItWhileCovered()
{
    const Desktop desktop;
    SaverProcess saver({ QStringLiteral("/s") });
    const QList<quint64> windows = desktop.windowsOf(saver.pid());
    QVERIFY(!windows.isEmpty());
    QVERIFY(desktop.waitForInput(windows.first()));
    const QRect area = desktop.geometry(windows.first());
    X11Host cover(area);
    QVERIFY(cover.isValid());
    QVERIFY(desktop.sync(windows.first()));
    QCOMPARE(desktop.focus(), windows.first());

    QVERIFY(desktop.key(QStringLiteral("space")));
    QVERIFY2(saver.waitForExit(20000), "a key did not end the covered saver");
    QVERIFY2(saver.exitedNormally(), qPrintable(saver.standardError()));
    QCOMPARE(saver.exitCode(), 0);
    QVERIFY(!desktop.exists(windows.first()));
}

// With every output of a real Xorg off, the saver goes on running without
// drawing; when an output comes back it covers it and the flame moves.
void tst_Sight::restsWithEveryOutputOff()
{
    if (geteuid() != 0)
        QSKIP("Xorg with the dummy video driver runs as root here, as in CI");

    RandrDisplay screens(RandrDisplay::Xorg);
    QVERIFY2(screens.isValid(), qPrintable(QStringLiteral("the X server did not start: ") + screens.errors()));
    SaverProcess saver({ QStringLiteral("/s") }, screens.display());
    QString why;
    QVERIFY2(waitUntil([&] { return (why = screens.uncovered(saver.pid())).isEmpty(); }, 30000), qPrintable(why));
    const CpuClock cpu(saver.pid());
    const double seen = cpu.shareOver(samplePeriod);

    QVERIFY2(screens.xrandr({ QStringLiteral("--output"), QStringLiteral("DUMMY0"), QStringLiteral("--off") }),
             qPrintable(screens.errors()));
    QVERIFY(screens.monitors().isEmpty());
    const double unseen = cpu.shareOver(samplePeriod);
    QVERIFY2(unseen >= 0 && seen > 0, "the saver is gone");
    QVERIFY2(unseen < unseenShare * seen, qPrintable(shares(seen, unseen)));

    QVERIFY2(screens.xrandr({ QStringLiteral("--output"), QStringLiteral("DUMMY0"), QStringLiteral("--mode"),
                              QStringLiteral("1280x720"), QStringLiteral("--pos"), QStringLiteral("0x0") }),
             qPrintable(screens.errors()));
    QVERIFY2(waitUntil([&] { return (why = screens.uncovered(saver.pid())).isEmpty(); }, 30000), qPrintable(why));
    // The flame moves: the screen changes from one look to the next.
    const XClient client(screens.display());
    const QRect screen = screens.monitors().value(0);
    const QImage first = client.grab(screen);
    QVERIFY(waitUntil([&] { return client.grab(screen) != first; }, 30000));

    const Desktop desktop(screens.display());
    const QList<quint64> windows = desktop.windowsOf(saver.pid());
    QVERIFY(waitUntil([&] { return windows.contains(desktop.focus()); }, 20000));
    QVERIFY(desktop.key(QStringLiteral("Escape")));
    QVERIFY2(saver.waitForExit(20000), "it did not end");
    QVERIFY2(saver.exitedNormally(), qPrintable(saver.standardError()));
    QCOMPARE(saver.exitCode(), 0);
}

void tst_Sight::previewFollowsItsHostsScreen_data()
{
    QTest::addColumn<int>("dark");      // the X screen whose outputs go off
    QTest::addColumn<bool>("draws");

    QTest::addRow("the other screen's outputs off") << 0 << true;
    QTest::addRow("its own screen's outputs off") << 1 << false;
}

// The program runs on a display's first X screen, and its host is on the
// second: the preview draws while the host's screen has an output on,
// whatever the first screen's outputs do, and rests while it has none.
void tst_Sight::previewFollowsItsHostsScreen()
{
    QFETCH(int, dark);
    QFETCH(bool, draws);

    XServer server(QStringLiteral("Xvfb"),
                   XServer::xvfbScreens({ QStringLiteral("640x480x24"), QStringLiteral("640x480x24") }));
    QVERIFY2(server.isRunning(), qPrintable(QStringLiteral("Xvfb did not start: ") + server.errors()));
    const QString hostScreen = server.display() + QStringLiteral(".1");
    const QRect area(40, 30, 320, 240);
    X11Host host(area, hostScreen);
    QVERIFY(host.isValid());
    SaverProcess preview({ QStringLiteral("/p"), host.handleText() }, server.display());
    QCOMPARE(host.waitForMappedChildren().size(), 1);
    const XClient client(hostScreen);
    const auto moves = [&client, &area] {
        const QImage first = client.grab(area);
        return waitUntil([&] { return client.grab(area) != first; }, 30000);
    };
    QVERIFY2(moves(), "the flame does not move");
    const CpuClock cpu(preview.pid());
    const double seen = cpu.shareOver(samplePeriod);

    // Xvfb turns its one output off, then fails to make the screen smaller:
    // what counts is that RandR lists no monitor.
    const auto monitors = [&server, dark](const QStringList &arguments) {
        QProcess xrandr;
        xrandr.start(QStringLiteral("xrandr"), QStringList{ QStringLiteral("-display"), server.display(),
                                                            QStringLiteral("--screen"), QString::number(dark) }
                                                   + arguments);
        xrandr.waitForFinished(20000);
        xrandr.start(QStringLiteral("xrandr"), { QStringLiteral("-display"), server.display(),
                                                 QStringLiteral("--screen"), QString::number(dark),
                                                 QStringLiteral("--listmonitors") });
        xrandr.waitForFinished(20000);
        return QString::fromLocal8Bit(xrandr.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0);
    };
    QCOMPARE(monitors({ QStringLiteral("--output"), QStringLiteral("screen"), QStringLiteral("--off") }),
             QStringLiteral("Monitors: 0"));
    const double after = cpu.shareOver(samplePeriod);
    QVERIFY2(after >= 0 && seen > 0, "the preview is gone");
    if (draws) {
        QVERIFY2(after > 0.5 * seen, qPrintable(QStringLiteral("it rests: ") + shares(seen, after)));
        QVERIFY2(moves(), "the flame froze when another screen went dark");
    } else {
        QVERIFY2(after < unseenShare * seen, qPrintable(shares(seen, after)));
        QCOMPARE(monitors({ QStringLiteral("--output"), QStringLiteral("screen"), QStringLiteral("--auto") }),
                 QStringLiteral("Monitors: 1"));
        QVERIFY2(moves(), "the flame did not come back");
    }

    host.destroy();
    QVERIFY2(preview.waitForExit(20000), "the preview outlived its host");
    QVERIFY2(preview.exitedNormally(), qPrintable(preview.standardError()));
    QCOMPARE(preview.exitCode(), 0);
}

QTEST_MAIN(tst_Sight)
#include "tst_sight.moc"
