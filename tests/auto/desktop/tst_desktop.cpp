// The saver on a real desktop: under a window manager (openbox) with two
// screens and a dock panel it covers both screens and the panel; focus
// moving between its own windows ends nothing, and another program's window
// taking the focus ends it with exit code 0, with or without a window
// manager.

#include "desktop.h"
#include "saverprocess.h"
#include "waituntil.h"
#include "x11host.h"
#include "xclient.h"
#include "xserver.h"

#include <QtTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <memory>

namespace {

constexpr QRgb panelColour = 0xffff00ff;

struct DisplayCloser
{
    void operator()(Display *display) const { XCloseDisplay(display); }
};

// A dock panel along the top of the first screen, as a desktop's taskbar
// is: a window of type dock that reserves its strip of the screen.
class DockPanel
{
public:
    DockPanel(const QString &displayName, const QRect &geometry)
        : display(XOpenDisplay(displayName.toLocal8Bit().constData()))
    {
        if (!display)
            return;
        Display *d = display.get();
        const int screen = DefaultScreen(d);
        window = XCreateSimpleWindow(d, RootWindow(d, screen), geometry.x(), geometry.y(),
                                     unsigned(geometry.width()), unsigned(geometry.height()), 0, 0, 0xff00ff);
        const Atom dock = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DOCK", False);
        XChangeProperty(d, window, XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(&dock), 1);
        const long strut[12] = { 0, 0, geometry.height(), 0, 0, 0, 0, 0, geometry.x(),
                                 geometry.x() + geometry.width() - 1, 0, 0 };
        XChangeProperty(d, window, XInternAtom(d, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char *>(strut), 12);
        XStoreName(d, window, "panel");
        XMapWindow(d, window);
        XSync(d, False);
    }

    bool isValid() const { return window != 0; }

private:
    std::unique_ptr<Display, DisplayCloser> display;
    Window window = 0;
};

// Whether a window manager has said that it runs (_NET_SUPPORTING_WM_CHECK
// on the root window).
bool windowManagerRuns(const QString &displayName)
{
    const std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(displayName.toLocal8Bit().constData()));
    if (!display)
        return false;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char *data = nullptr;
    const int status = XGetWindowProperty(display.get(), DefaultRootWindow(display.get()),
                                          XInternAtom(display.get(), "_NET_SUPPORTING_WM_CHECK", False), 0, 1,
                                          False, XA_WINDOW, &type, &format, &items, &left, &data);
    XFree(data);
    return status == Success && items == 1;
}

int pixelsOf(const QImage &picture, QRgb colour)
{
    int count = 0;
    for (int y = 0; y < picture.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
        count += int(std::count(line, line + picture.width(), colour));
    }
    return count;
}

} // namespace

class tst_Desktop : public QObject
{
    Q_OBJECT

private slots:
    void underAWindowManager();
    void anotherProgramTakesTheFocus_data();
    void anotherProgramTakesTheFocus();
};

void tst_Desktop::underAWindowManager()
{
    XServer server(QStringLiteral("Xephyr"),
                   { QStringLiteral("-extension"), QStringLiteral("RANDR"), QStringLiteral("+xinerama"),
                     QStringLiteral("-screen"), QStringLiteral("640x480+0+0"), QStringLiteral("-screen"),
                     QStringLiteral("800x600+640+0") });
    QVERIFY2(server.isRunning(), qPrintable(QStringLiteral("Xephyr did not start: ") + server.errors()));
    const QRect left(0, 0, 640, 480), right(640, 0, 800, 600);
    // The panel is there before the window manager, which takes it in as it
    // starts.
    DockPanel panel(server.display(), QRect(0, 0, 640, 32));
    QVERIFY(panel.isValid());
    SaverProcess windowManager({ QStringLiteral("--sm-disable") }, server.display(), {}, QStringLiteral("openbox"));
    QVERIFY2(waitUntil([&] { return windowManagerRuns(server.display()); }, 20000), "openbox did not start");
    const XClient client(server.display());
    QVERIFY(waitUntil([&] { return pixelsOf(client.grab(left), panelColour) > 0; }, 20000));

    // Both screens covered exactly, the panel too.
    const Desktop nested(server.display());
    SaverProcess saver({ QStringLiteral("/s") }, server.display());
    const QList<quint64> windows = nested.windowsOf(saver.pid(), 2, 20000);
    QCOMPARE(windows.size(), 2);
    QVERIFY2(waitUntil(
                 [&] {
                     QList<QRect> geometries { nested.geometry(windows.at(0)), nested.geometry(windows.at(1)) };
                     return geometries.contains(left) && geometries.contains(right);
                 },
                 20000),
             "the windows do not cover the screens");
    QVERIFY2(waitUntil([&] { return pixelsOf(client.grab(left), panelColour) == 0; }, 20000),
             "the panel shows over the saver");

    // The window manager gives the saver the focus; moving it between the
    // saver's own windows ends nothing.
    QVERIFY(waitUntil([&] { return windows.contains(nested.focus()); }, 20000));
    const quint64 unfocused = nested.focus() == windows.at(0) ? windows.at(1) : windows.at(0);
    nested.xdotool({ QStringLiteral("windowactivate"), QString::number(unfocused) });
    QVERIFY(nested.waitForFocus(unfocused));
    QVERIFY2(saver.keepsRunning(1500), "focus moving between the saver's windows ended it");
    QVERIFY2(pixelsOf(client.grab(left), panelColour) == 0, "the panel shows over the saver");

    // An update dialog comes up and is activated: the saver ends.
    X11Host dialog(QRect(100, 100, 200, 150), server.display());
    QVERIFY(dialog.isValid());
    nested.xdotool({ QStringLiteral("windowactivate"), QString::number(dialog.id()) });
    QVERIFY2(saver.waitForExit(20000), "the saver runs on behind another program's window");
    QVERIFY2(saver.exitedNormally(), qPrintable(saver.standardError()));
    QCOMPARE(saver.exitCode(), 0);
}

void tst_Desktop::anotherProgramTakesTheFocus_data()
{
    QTest::addColumn<bool>("nowhereFirst");
    QTest::addRow("from the saver") << false;
    QTest::addRow("from no window at all") << true;
}

// With no window manager, another client giving its own window the focus
// ends the saver just the same; also when the focus has first gone from
// the saver to no window at all (the root), which ends nothing.
void tst_Desktop::anotherProgramTakesTheFocus()
{
    QFETCH(bool, nowhereFirst);

    const Desktop desktop;
    SaverProcess saver({ QStringLiteral("/s") });
    const QList<quint64> windows = desktop.windowsOf(saver.pid());
    QVERIFY(!windows.isEmpty());
    QVERIFY(desktop.giveFocus(windows.first()) && desktop.waitForInput(windows.first()));

    if (nowhereFirst) {
        QVERIFY(desktop.giveFocus(desktop.root()));
        QVERIFY(desktop.sync(windows.first()));
        QVERIFY2(saver.keepsRunning(1000), "the focus on no window ended the saver");
    }
    X11Host other(QRect(20, 20, 200, 150));
    QVERIFY(other.isValid());
    QVERIFY(desktop.giveFocus(other.id()));
    QVERIFY2(saver.waitForExit(20000), "the saver runs on behind another program's window");
    QVERIFY2(saver.exitedNormally(), qPrintable(saver.standardError()));
    QCOMPARE(saver.exitCode(), 0);
}

QTEST_MAIN(tst_Desktop)
#include "tst_desktop.moc"
