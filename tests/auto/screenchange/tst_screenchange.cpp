// The full-screen saver covers every screen however the screens change
// while it runs: a screen that changes its mode, a monitor that sleeps and
// wakes in another mode, a second monitor plugged in and out, and every
// monitor off for a while. After each change, the saver's windows are one
// on each screen, exactly its size, and every screen shows the flame and
// no pixel of the desktop; a key then still ends the saver. The pointer
// that a change moves, or leaves where it was as the windows come and go,
// is no user's touch: twenty changes leave the saver running, and moves of
// a user's still end it.

#include "desktop.h"
#include "randrdisplay.h"
#include "saverprocess.h"
#include "waituntil.h"

#include <QtTest>

#include <unistd.h>

Q_DECLARE_METATYPE(RandrDisplay::Server)

class tst_ScreenChange : public QObject
{
    Q_OBJECT

private slots:
    void followsTheScreens_data();
    void followsTheScreens();
    void screenChangesAreNoTouch();
};

void tst_ScreenChange::followsTheScreens_data()
{
    QTest::addColumn<RandrDisplay::Server>("server");

    QTest::addRow("Xvfb: the screen's mode changes") << RandrDisplay::Xvfb;
    QTest::addRow("Xorg: monitors go and come") << RandrDisplay::Xorg;
}

void tst_ScreenChange::followsTheScreens()
{
    QFETCH(RandrDisplay::Server, server);
    if (server == RandrDisplay::Xorg && geteuid() != 0)
        QSKIP("Xorg with the dummy video driver runs as root here, as in CI");

    RandrDisplay screens(server);
    QVERIFY2(screens.isValid(), qPrintable(QStringLiteral("the X server did not start: ") + screens.errors()));
    SaverProcess saver({ QStringLiteral("/s") }, screens.display());
    QString why;
    QVERIFY2(waitUntil([&] { return (why = screens.uncovered(saver.pid())).isEmpty(); }, 30000), qPrintable(why));

    for (const RandrDisplay::Change &change : RandrDisplay::changes(server)) {
        QVERIFY2(screens.apply(change), qPrintable(screens.errors()));
        if (change.screensLeft) {
            QVERIFY2(waitUntil([&] { return (why = screens.uncovered(saver.pid())).isEmpty(); }, 30000),
                     qPrintable(change.name + QStringLiteral(": ") + why));
        } else {
            QVERIFY2(screens.monitors().isEmpty(), qPrintable(change.name));
            QVERIFY2(saver.keepsRunning(1000), qPrintable(change.name + saver.standardError()));
        }
    }

    // A key still ends it, every window with it.
    const Desktop desktop(screens.display());
    const QList<quint64> windows = desktop.windowsOf(saver.pid(), screens.monitors().size());
    QVERIFY(waitUntil([&] { return windows.contains(desktop.focus()); }, 20000));
    QVERIFY(desktop.key(QStringLiteral("Escape")));
    QVERIFY2(saver.waitForExit(20000), "it did not end");
    QVERIFY2(saver.exitedNormally(), qPrintable(saver.standardError()));
    QCOMPARE(saver.exitCode(), 0);
    for (quint64 window : windows)
        QVERIFY(!desktop.exists(window));
}

// Twenty changes, every monitor off and on again among them, the pointer
// first where they move it: the saver runs on through them, and through
// eleven moves of the user's after them, whatever the changes did to the
// pointer. The user's twelfth move ends it, as it always does.
void tst_ScreenChange::screenChangesAreNoTouch()
{
    if (geteuid() != 0)
        QSKIP("Xorg with the dummy video driver runs as root here, as in CI");
    RandrDisplay screens(RandrDisplay::Xorg);
    QVERIFY2(screens.isValid(), qPrintable(QStringLiteral("the X server did not start: ") + screens.errors()));
    const Desktop desktop(screens.display());
    const auto movePointer = [&](int x, int y) {
        bool moved = false;
        desktop.xdotool({ QStringLiteral("mousemove"), QString::number(x), QString::number(y) }, &moved);
        return moved;
    };
    QVERIFY(movePointer(1279, 719));
    SaverProcess saver({ QStringLiteral("/s") }, screens.display());
    QString why;
    QVERIFY2(waitUntil([&] { return (why = screens.uncovered(saver.pid())).isEmpty(); }, 30000), qPrintable(why));

    const QStringList output { QStringLiteral("--output"), QStringLiteral("DUMMY0") };
    const QList<QStringList> changes = {
        output + QStringList { QStringLiteral("--off") },
        output + QStringList { QStringLiteral("--mode"), QStringLiteral("1280x720") },
        output + QStringList { QStringLiteral("--mode"), QStringLiteral("1920x1080") },
        output + QStringList { QStringLiteral("--mode"), QStringLiteral("1280x720") },
    };
    for (int change = 0; change < 20; ++change) {
        const QStringList &arguments = changes.at(change % changes.size());
        QVERIFY2(screens.xrandr(arguments), qPrintable(screens.errors()));
        const QString name = QStringLiteral("change %1 (%2)").arg(change + 1).arg(arguments.join(QLatin1Char(' ')));
        if (arguments.contains(QLatin1String("--off")))
            QVERIFY2(waitUntil([&] { return screens.monitors().isEmpty(); }, 30000), qPrintable(name));
        else
            QVERIFY2(waitUntil([&] { return (why = screens.uncovered(saver.pid())).isEmpty() || !saver.isRunning(); },
                               30000),
                     qPrintable(name + QStringLiteral(": ") + why));
        QVERIFY2(saver.isRunning(), qPrintable(name + QStringLiteral(" ended the saver")));
    }

    for (int step = 0; step < 11; ++step)
        QVERIFY(movePointer(100 + 10 * step, 300));
    QVERIFY2(saver.keepsRunning(1000), "the changes' pointer counted as the user's moves");
    // Its windows still take the pointer: more moves of the user's end it.
    for (int step = 11; step < 40 && saver.isRunning(); ++step)
        QVERIFY(movePointer(100 + 10 * step, 300));
    QVERIFY2(saver.waitForExit(20000), "the user's moves did not end it");
    QVERIFY(saver.exitedNormally());
    QCOMPARE(saver.exitCode(), 0);
}

QTEST_MAIN(tst_ScreenChange)
#include "tst_screenchange.moc"
