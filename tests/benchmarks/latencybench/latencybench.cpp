// Measures how fast the saver gives the screen back, as a user meets it:
// from a key press (XTest, straight from this process) to every saver window
// gone from the screen, and to the process's exit, full screen at three
// sizes and on two screens; from SIGTERM to the end of a preview, as
// xscreensaver ends it, and from its host window's destruction to its end; and how fast the settings dialog answers Escape,
// Return and a click on "About...". The input comes at a random moment of
// the frame being drawn. Beside each size stands the time one frame takes
// there. Prints medians and maxima of a few runs.
//
//   scripts/headless build/tests/latencybench [runs [program]]
//
// The program is this build's unless another is named (an older build, to
// compare); the settings dialog is always this build's, run in-process.
// It starts X servers of its own: an Xvfb for each size, and Xephyr with two
// screens in the display it runs on.

#include "desktop.h"
#include "dialogs/qtabout.h"
#include "dialogs/qtsettings.h"
#include "flamerenderer.h"
#include "saverprocess.h"
#include "waituntil.h"
#include "x11host.h"
#include "xclient.h"
#include "xserver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QWindow>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <vector>

namespace {

struct Times
{
    std::vector<double> values;

    void add(const QElapsedTimer &since) { values.push_back(double(since.nsecsElapsed()) / 1e6); }
    QString summary() const
    {
        if (values.empty())
            return QStringLiteral("-");
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        return QStringLiteral("%1 (max %2)").arg(sorted.at(sorted.size() / 2), 0, 'f', 0).arg(sorted.back(), 0, 'f', 0);
    }
};

int failures = 0;
QString program;    // the saver measured

void fail(const QString &what)
{
    std::fprintf(stderr, "latencybench: %s\n", qPrintable(what));
    ++failures;
}

bool waitForFlames(const XClient &client, const QList<QRect> &screens, const SaverProcess &saver)
{
    return waitUntil(
               [&] {
                   return !saver.isRunning()
                          || std::all_of(screens.cbegin(), screens.cend(),
                                         [&](const QRect &screen) { return client.flameShown(screen); });
               },
               120000)
           && saver.isRunning();
}

// Somewhere in the frame being drawn: frames follow each other without a
// pause, and none takes more than a couple of seconds here. The event loop
// runs meanwhile, for the dialog in this process.
void waitARandomMoment()
{
    QEventLoop loop;
    QTimer::singleShot(QRandomGenerator::global()->bounded(200, 1500), &loop, &QEventLoop::quit);
    loop.exec();
}

double frameMs(const QSize &size)
{
    FlameRenderer renderer;
    return renderer.medianFrameMs(size, 3);
}

// The full-screen saver on a display whose screens are these.
void measureFullScreen(const QString &label, const QString &display, const QList<QRect> &screens, int runs)
{
    XClient x(display);
    const Desktop desktop(display);
    if (!x.isValid()) {
        fail(label + QStringLiteral(": no connection to ") + display);
        return;
    }
    Times hidden, exited;
    for (int run = 0; run < runs; ++run) {
        SaverProcess saver({ QStringLiteral("/s") }, display, {}, program);
        const QList<quint64> windows = desktop.windowsOf(saver.pid(), int(screens.size()), 60000);
        if (windows.size() != screens.size() || !waitForFlames(x, screens, saver)) {
            fail(label + QStringLiteral(": the saver never showed its flames"));
            return;
        }
        // The saver's windows take the focus themselves.
        if (!waitUntil([&] { return windows.contains(desktop.focus()); }, 20000)) {
            fail(label + QStringLiteral(": no saver window took the focus"));
            return;
        }
        waitARandomMoment();

        x.watchWindows();
        QElapsedTimer sinceKey;
        sinceKey.start();
        if (!x.key(QStringLiteral("space"))) {
            fail(label + QStringLiteral(": the key press could not be sent"));
            return;
        }
        if (!x.waitUntilGone(windows, 60000)) {
            fail(label + QStringLiteral(": the windows stayed after a key press"));
            return;
        }
        hidden.add(sinceKey);
        if (!saver.waitForExit(60000)) {
            fail(label + QStringLiteral(": the saver did not end"));
            return;
        }
        exited.add(sinceKey);
        const QString errors = saver.standardError();
        if (saver.exitCode() != 0 || !saver.exitedNormally() || !errors.isEmpty())
            fail(label + QStringLiteral(": the saver ended with code %1: %2").arg(saver.exitCode()).arg(errors));
    }
    std::printf("%-22s %10.0f %18s %18s\n", qPrintable(label), frameMs(screens.first().size()),
                qPrintable(hidden.summary()), qPrintable(exited.summary()));
    std::fflush(stdout);
}

// The preview in a host window that covers the screen, ended with SIGTERM
// as the X11 daemons end it, and by its host destroying the window, as the
// hosts end it when they close.
void measurePreview(const QString &label, const QString &display, const QRect &screen, int runs)
{
    XClient x(display);
    if (!x.isValid()) {
        fail(label + QStringLiteral(": no connection to ") + display);
        return;
    }
    Times signalled, hostGone;
    for (Times *times : { &signalled, &hostGone }) {
        for (int run = 0; run < runs; ++run) {
            X11Host host(screen, display);
            SaverProcess saver({ QStringLiteral("/p"), host.handleText() }, display, {}, program);
            if (!waitForFlames(x, { screen }, saver)) {
                fail(label + QStringLiteral(": the preview never showed its flame"));
                return;
            }
            waitARandomMoment();
            QElapsedTimer sinceEnd;
            sinceEnd.start();
            if (times == &signalled)
                ::kill(pid_t(saver.pid()), SIGTERM);
            else
                host.destroy();
            if (!saver.waitForExit(60000)) {
                fail(label + QStringLiteral(": the preview outlived its end"));
                return;
            }
            times->add(sinceEnd);
            const QString errors = saver.standardError();
            if (times == &hostGone && (saver.exitCode() != 0 || !errors.isEmpty()))
                fail(label + QStringLiteral(": the preview ended with code %1: %2").arg(saver.exitCode()).arg(errors));
        }
    }
    std::printf("%-22s %10.0f %18s %18s\n", qPrintable(label), frameMs(screen.size()),
                qPrintable(signalled.summary()), qPrintable(hostGone.summary()));
    std::fflush(stdout);
}

// Runs the event loop until the condition holds, as the dialog sees it,
// looking again every millisecond; false after 60 s.
bool runUntil(const std::function<bool()> &condition)
{
    return waitUntil(condition, 60000, 1);
}

// The settings dialog, in this process: Escape and Return close it, a click
// on "About..." opens the About dialog over it.
void measureSettings(int runs)
{
    XClient x;
    if (!x.isValid()) {
        fail(QStringLiteral("settings: no connection to the display"));
        return;
    }
    Times escape, enter, about;
    for (int run = 0; run < runs * 3; ++run) {
        QtSettings settings;
        settings.show();
        QAbstractButton *aboutButton = nullptr;
        for (QAbstractButton *button : settings.findChildren<QAbstractButton *>())
            if (button->text() == QStringLiteral("About..."))
                aboutButton = button;
        // There is no window manager to give the dialog the focus.
        const bool focused = runUntil([&] { return settings.windowHandle()->isExposed(); })
                             && (x.giveFocus(settings.winId()), runUntil([&] { return settings.isActiveWindow(); }));
        if (!aboutButton || !focused) {
            fail(QStringLiteral("settings: the dialog did not take the focus"));
            return;
        }
        waitARandomMoment();

        QElapsedTimer sinceInput;
        bool answered = false;
        if (run % 3 == 2) {
            // QtAbout runs modally; it is closed again as soon as it shows.
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, [&] {
                if (auto *dialog = qobject_cast<QtAbout *>(QApplication::activeModalWidget())) {
                    if (!answered) {
                        about.add(sinceInput);
                        answered = true;
                    }
                    dialog->close();
                }
            });
            poll.start(1);
            sinceInput.start();
            if (!x.click(aboutButton->mapToGlobal(aboutButton->rect().center())))
                fail(QStringLiteral("settings: the click could not be sent"));
            else if (!runUntil([&] { return answered && !QApplication::activeModalWidget(); }))
                fail(QStringLiteral("settings: no About dialog"));
        } else {
            sinceInput.start();
            if (!x.key(run % 3 == 0 ? QStringLiteral("Escape") : QStringLiteral("Return")))
                fail(QStringLiteral("settings: the key press could not be sent"));
            else if (!runUntil([&] { return !settings.isVisible(); }))
                fail(QStringLiteral("settings: the dialog stayed open"));
            (run % 3 == 0 ? escape : enter).add(sinceInput);
        }
    }
    std::printf("%-22s %18s %18s %18s\n", "settings dialog", qPrintable(escape.summary()), qPrintable(enter.summary()),
                qPrintable(about.summary()));
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 5;
    program = argc > 2 ? QString::fromLocal8Bit(argv[2]) : SaverProcess::executable();

    std::printf("Full screen, %d runs; milliseconds, median (max)\n", runs);
    std::printf("%-22s %10s %18s %18s\n", "screens", "frame", "key to hidden", "key to exit");
    for (const QSize &size : { QSize(1280, 720), QSize(1920, 1080), QSize(3840, 2160) }) {
        const XServer server(QStringLiteral("Xvfb"), { QStringLiteral("-screen"), QStringLiteral("0"),
                                                       QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height()) });
        if (!server.isRunning()) {
            fail(QStringLiteral("Xvfb did not start"));
            continue;
        }
        measureFullScreen(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()), server.display(),
                          { QRect(QPoint(0, 0), size) }, runs);
    }
    {
        const XServer server(QStringLiteral("Xephyr"),
                             { QStringLiteral("-extension"), QStringLiteral("RANDR"), QStringLiteral("+xinerama"),
                               QStringLiteral("-screen"), QStringLiteral("1280x720+0+0"), QStringLiteral("-screen"),
                               QStringLiteral("1280x720+1280+0") });
        if (server.isRunning())
            measureFullScreen(QStringLiteral("two of 1280x720"), server.display(),
                              { QRect(0, 0, 1280, 720), QRect(1280, 0, 1280, 720) }, runs);
        else
            fail(QStringLiteral("Xephyr did not start"));
    }

    std::printf("\nPreview ended by SIGTERM and by its host, %d runs each\n", runs);
    std::printf("%-22s %10s %18s %18s\n", "host window", "frame", "signal to exit", "host gone to exit");
    // The hosts' own preview areas first, then previews the size of a screen.
    for (const QSize &size : { QSize(320, 240), QSize(640, 480), QSize(1280, 720), QSize(1920, 1080),
                               QSize(3840, 2160) }) {
        const XServer server(QStringLiteral("Xvfb"), { QStringLiteral("-screen"), QStringLiteral("0"),
                                                       QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height()) });
        if (server.isRunning())
            measurePreview(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()), server.display(),
                           QRect(QPoint(0, 0), size), runs);
    }

    std::printf("\nSettings dialog, %d runs each\n", runs);
    std::printf("%-22s %18s %18s %18s\n", "", "Escape to closed", "Return to closed", "click to About");
    measureSettings(runs);
    return failures == 0 ? 0 : 1;
}
