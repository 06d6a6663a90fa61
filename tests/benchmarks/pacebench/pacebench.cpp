// Counts the full-screen saver's frames as they reach the screen, told by
// the X server's Damage events on the saver's windows: on an Xvfb screen
// of 640x360, 1280x720, 1920x1080 and 3840x2160, and on two X screens of
// 1280x720. Once its frame budget has settled (two seconds in a row bring
// as many frames, within a tenth), it prints for each window the frames a
// second over the period and the interval between them, median and 95th
// percentile, in ms. With --no-glx the servers run without GLX, as some VNC
// servers do (Qt then reaches the driver through EGL).
//
//   build/tests/pacebench [--no-glx] [seconds [program]]

#include "desktop.h"
#include "framecounter.h"
#include "saverprocess.h"
#include "waituntil.h"
#include "xclient.h"
#include "xserver.h"

#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Seconds given to the frame budget to settle, at the most.
constexpr int settlingSeconds = 20;

// Counts the window's frames a second at a time until two seconds in a row
// bring as many, within a tenth.
void waitUntilSettled(FrameCounter &counter)
{
    double before = -1;
    for (int second = 0; second < settlingSeconds; ++second) {
        const double frames = counter.collect(1000).size();
        if (before >= 0 && std::abs(frames - before) <= 0.1 * std::max(frames, before))
            return;
        before = frames;
    }
}

struct Layout
{
    const char *name;
    QStringList screens;
};

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    const bool withoutGlx = arguments.removeAll(QStringLiteral("--no-glx")) > 0;
    const int seconds = !arguments.isEmpty() ? std::max(1, arguments.at(0).toInt()) : 5;
    const QString program = arguments.size() > 1 ? arguments.at(1) : SaverProcess::executable();
    const QStringList serverOptions = withoutGlx ? QStringList{ QStringLiteral("-extension"), QStringLiteral("GLX") }
                                                 : QStringList();

    const Layout layouts[] = {
        { "640x360", { QStringLiteral("640x360x24") } },
        { "1280x720", { QStringLiteral("1280x720x24") } },
        { "1920x1080", { QStringLiteral("1920x1080x24") } },
        { "3840x2160", { QStringLiteral("3840x2160x24") } },
        { "two of 1280x720", { QStringLiteral("1280x720x24"), QStringLiteral("1280x720x24") } },
    };
    std::printf("%-16s %-7s %9s %12s %12s\n", "screens", "window", "frames/s", "median ms", "95th pct ms");
    for (const Layout &layout : layouts) {
        XServer server(QStringLiteral("Xvfb"), serverOptions + XServer::xvfbScreens(layout.screens));
        if (!server.isRunning()) {
            std::fprintf(stderr, "pacebench: Xvfb did not start: %s\n", qPrintable(server.errors()));
            return 1;
        }
        SaverProcess saver({ QStringLiteral("/s") }, server.display(), {}, program);
        const QList<quint64> windows = Desktop(server.display()).windowsOf(saver.pid(), int(layout.screens.size()));
        const XClient client(server.display());
        const QSize first = QSize(layout.screens.first().section(QLatin1Char('x'), 0, 0).toInt(),
                                  layout.screens.first().section(QLatin1Char('x'), 1, 1).toInt());
        if (windows.size() < layout.screens.size()
            || !waitUntil([&] { return client.flameShown(QRect(QPoint(0, 0), first)); }, 60000)) {
            std::fprintf(stderr, "pacebench: no flame on %s: %s\n", layout.name, qPrintable(saver.standardError()));
            return 1;
        }
        for (int i = 0; i < windows.size(); ++i) {
            FrameCounter counter(server.display(), windows.at(i));
            waitUntilSettled(counter);
            const QVector<quint32> times = counter.collect(seconds * 1000);
            const QVector<double> intervals = FrameCounter::intervals(times);
            std::printf("%-16s %-7d %9.1f %12.1f %12.1f\n", layout.name, i + 1,
                        double(times.size()) / seconds, FrameCounter::percentile(intervals, 0.5),
                        FrameCounter::percentile(intervals, 0.95));
            std::fflush(stdout);
        }
    }
    return 0;
}
