// The full-screen saver covers every screen however the screens change
// while it runs: a screen that changes its mode, a monitor that sleeps and
// wakes in another mode, a second monitor plugged in and out, and every
// monitor off for a while. After each change, the saver's windows are one
// on each screen, exactly its size, and every screen shows the flame and
// no pixel of the desktop; a key then still ends the saver.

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

QTEST_MAIN(tst_ScreenChange)
#include "tst_screenchange.moc"
