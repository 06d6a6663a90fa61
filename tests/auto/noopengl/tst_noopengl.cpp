// An X server without OpenGL: every mode still opens its windows and ends
// as it should, with exit code 0, and nothing crashes.

#include "desktop.h"
#include "saverprocess.h"
#include "x11host.h"
#include "xserver.h"

#include <QProcess>
#include <QtTest>

// Starts the program in each of its three modes on an X server of the test's own. Each test checks
// that the process opens one window, keeps running for a second and then ends normally once a key
// is pressed or its host window goes. initTestCase() starts the one server that all the tests use,
// so nothing else runs if that fails. The global data rows run each test twice, and environment()
// turns the current row into the setting its process gets.
class tst_NoOpenGL : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase_data();
    void initTestCase();
    void fullScreen();
    void preview();
    void settings();

private:
    QStringList environment() const;
    QScopedPointer<XServer> server;
};

// Xvfb without its GLX extension; Qt then tries EGL, which Mesa still offers
// on X11. With Qt's GL integration turned off as well, there is no OpenGL
// at all.
void tst_NoOpenGL::initTestCase_data()
{
    QTest::addColumn<QString>("integration");
    QTest::addRow("no GLX") << QString();
    QTest::addRow("no GLX, no EGL") << QStringLiteral("none");
}

void tst_NoOpenGL::initTestCase()
{
    // fullScreen() expects a window of exactly this size, so the two must change together.
    server.reset(new XServer(QStringLiteral("Xvfb"), { QStringLiteral("-screen"), QStringLiteral("0"),
                                                       QStringLiteral("640x480x24"), QStringLiteral("-extension"),
                                                       QStringLiteral("GLX") }));
    QVERIFY2(server->isRunning(), qPrintable(server->errors()));
    QProcess xdpyinfo;
    xdpyinfo.start(QStringLiteral("xdpyinfo"), { QStringLiteral("-display"), server->display() });
    QVERIFY(xdpyinfo.waitForFinished(10000));
    const QString info = QString::fromLocal8Bit(xdpyinfo.readAllStandardOutput());
    // Finding XTEST also proves that xdpyinfo gave a real listing: with empty output the check for
    // GLX below would pass and show nothing.
    QVERIFY2(info.contains(QLatin1String("XTEST")), qPrintable(info));
    QVERIFY2(!info.contains(QLatin1String("GLX")), "the server offers GLX");
}

QStringList tst_NoOpenGL::environment() const
{
    QFETCH_GLOBAL(QString, integration);
    // The plus binds tighter than the conditional, so the value joins only the second branch:
    // "none" gives QT_XCB_GL_INTEGRATION=none, the empty row the bare name.
    return { integration.isEmpty() ? QStringLiteral("QT_XCB_GL_INTEGRATION")
                                   : QStringLiteral("QT_XCB_GL_INTEGRATION=") + integration };
}

void tst_NoOpenGL::fullScreen()
{
    const Desktop desktop(server->display());
    SaverProcess saver({ QStringLiteral("/s") }, server->display(), environment());
    const QList<quint64> windows = desktop.windowsOf(saver.pid());
    QVERIFY2(windows.size() == 1, qPrintable(saver.standardError()));
    // The window may be listed before it has its final place and size, so the geometry is polled.
    QTRY_COMPARE_WITH_TIMEOUT(desktop.geometry(windows.first()), QRect(0, 0, 640, 480), 5000);
    QVERIFY2(desktop.waitForInput(windows.first()), qPrintable(saver.standardError()));
    // It has to stay up untouched first; otherwise an exit after the key would not show that the
    // key caused it.
    QVERIFY(saver.keepsRunning(1000));
    QVERIFY(desktop.key(QStringLiteral("x")));
    QVERIFY2(saver.waitForExit(10000), "a key press did not end it");
    QVERIFY2(saver.exitedNormally() && saver.exitCode() == 0, qPrintable(saver.standardError()));
}

void tst_NoOpenGL::preview()
{
    X11Host host(QRect(10, 10, 240, 160), server->display());
    QVERIFY(host.isValid());
    SaverProcess preview({ QStringLiteral("/p"), host.handleText() }, server->display(), environment());
    // Child positions count from the host's own corner, hence 0,0 although the host is at 10,10.
    QTRY_COMPARE_WITH_TIMEOUT(host.mappedChildren(), QList<QRect> { QRect(0, 0, 240, 160) }, 20000);
    const QList<quint64> windows = Desktop(server->display()).windowsOf(preview.pid());
    QVERIFY2(windows.size() == 1, qPrintable(preview.standardError()));
    QVERIFY(preview.keepsRunning(1000));
    // The host's end reaches the preview through its event loop: an exit
    // shows that loop running.
    host.destroy();
    QVERIFY2(preview.waitForExit(10000), "the preview outlived its host");
    QVERIFY2(preview.exitedNormally() && preview.exitCode() == 0, qPrintable(preview.standardError()));
}

void tst_NoOpenGL::settings()
{
    const Desktop desktop(server->display());
    SaverProcess program({ QStringLiteral("/c") }, server->display(), environment());
    const QList<quint64> windows = desktop.windowsOf(program.pid());
    QVERIFY2(windows.size() == 1, qPrintable(program.standardError()));
    QTRY_COMPARE_WITH_TIMEOUT(desktop.title(windows.first()), QStringLiteral("Settings"), 5000);
    // The dialog is given the focus before Escape is sent, a step the full-screen test does
    // without.
    QVERIFY(desktop.giveFocus(windows.first()));
    QVERIFY2(desktop.waitForInput(windows.first()), qPrintable(program.standardError()));
    QVERIFY(program.keepsRunning(1000));
    QVERIFY(desktop.key(QStringLiteral("Escape")));
    QVERIFY2(program.waitForExit(10000), "Escape did not close the dialog");
    QVERIFY2(program.exitedNormally() && program.exitCode() == 0, qPrintable(program.standardError()));
}

QTEST_MAIN(tst_NoOpenGL)
#include "tst_noopengl.moc"
