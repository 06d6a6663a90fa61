#include "desktop.h"
#include "flamepicture.h"
#include "saverprocess.h"
#include "xserver.h"

#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QtTest>


namespace {

// Time for a started saver to map its windows and draw its first frames.
constexpr int settleTime = 1500;

QPoint movePosition(int i, const QRect &area)
{
    return area.topLeft() + QPoint(40 + 13 * (i % 20), 40 + 9 * (i % 20));
}

// Runs one action given as "verb:argument": key, keydown, keyup, click,
// moves (that many pointer moves inside the area).
void perform(const Desktop &desktop, const QString &action, const QRect &area)
{
    const QString verb = action.section(QLatin1Char(':'), 0, 0);
    const QString argument = action.section(QLatin1Char(':'), 1);
    if (verb == QLatin1String("key"))
        desktop.key(argument);
    else if (verb == QLatin1String("keydown"))
        desktop.keyDown(argument);
    else if (verb == QLatin1String("keyup"))
        desktop.keyUp(argument);
    else if (verb == QLatin1String("click"))
        desktop.click(argument.toInt());
    else if (verb == QLatin1String("moves"))
        for (int i = 0; i < argument.toInt(); ++i)
            desktop.moveTo(movePosition(i, area));
    else
        QFAIL(qPrintable(action));
}

} // namespace

class tst_FullScreen : public QObject
{
    Q_OBJECT

private slots:
    void switchStartsSaver_data();
    void switchStartsSaver();
    void input_data();
    void input();
    void showsTheFlame_data();
    void showsTheFlame();
    void twoScreens();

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

    QTest::qWait(settleTime);
    desktop.key(QStringLiteral("space"));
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
    QTest::addRow("eleven moves") << QString() << QStringLiteral("moves:11") << false;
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
    desktop.moveTo(screen.center());
    // A key held across the start stands for one pressed once, not for the
    // stream of presses that auto-repeat would make of it.
    desktop.setAutoRepeat(before.isEmpty());
    const auto restoreAutoRepeat = qScopeGuard([this] { desktop.setAutoRepeat(true); });
    if (!before.isEmpty())
        perform(desktop, before, screen);

    SaverProcess saver({ QStringLiteral("/s") });
    QCOMPARE(desktop.windowsOf(saver.pid()).size(), 1);
    QTest::qWait(settleTime);

    perform(desktop, action, screen);
    if (ends) {
        QVERIFY2(saver.waitForExit(15000), "the saver went on running");
        QVERIFY(saver.exitedNormally());
        QCOMPARE(saver.exitCode(), 0);
    } else {
        QVERIFY2(saver.keepsRunning(2000), "the saver ended");
        desktop.key(QStringLiteral("Escape"));
        QVERIFY(saver.waitForExit(15000));
        QCOMPARE(saver.exitCode(), 0);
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
    QTest::qWait(settleTime * 2);

    const QImage screen = desktop.grab();
    const FlamePicture picture(screen);
    if (!picture.isFlame())
        screen.save(QDir::temp().filePath(QStringLiteral("tst_fullscreen-%1.png").arg(QString::fromUtf8(QTest::currentDataTag()))));
    QVERIFY2(picture.isFlame(), qPrintable(picture.describe()));
    // Tongues reach towards the top of the screen: the flame fills the view.
    QVERIFY2(picture.litBounds.height() > screen.height() / 2, qPrintable(picture.describe()));

    desktop.key(QStringLiteral("Escape"));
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
    nested.moveTo(left.center());

    SaverProcess saver({ QStringLiteral("/s") }, server.display());
    const QList<quint64> windows = nested.windowsOf(saver.pid(), 2, 20000);
    QCOMPARE(windows.size(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(nested.geometry(windows.at(0)) == left || nested.geometry(windows.at(1)) == left, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(nested.geometry(windows.at(0)) == right || nested.geometry(windows.at(1)) == right, 5000);
    QTest::qWait(settleTime * 2);

    perform(nested, QStringLiteral("moves:6"), left);
    perform(nested, QStringLiteral("moves:6"), right);
    QVERIFY2(saver.keepsRunning(2000), "moves in two windows were added up");

    nested.key(QStringLiteral("a"));
    QVERIFY(saver.waitForExit(20000));
    QVERIFY(saver.exitedNormally());
    QCOMPARE(saver.exitCode(), 0);
    QVERIFY(!nested.exists(windows.at(0)));
    QVERIFY(!nested.exists(windows.at(1)));
}

QTEST_MAIN(tst_FullScreen)
#include "tst_fullscreen.moc"
