// What it costs the processor to put the full-screen saver's frames on the
// screen, each way: read back from the driver into a plain window, or
// presented by the driver into the saver's own. At 1920x1080 and 3840x2160,
// on an Xvfb of that size, the saver runs until its frame budget settles;
// then, over the period, prints the frames that reached the screen a
// second, the size they were drawn at, and the processor time a frame of
// the saver (all its threads, the driver's included) and of the X server.
// On llvmpipe the march is most of the saver's time, at whatever size the
// budget draws: the difference between the ways is what they cost.
//
// With --wayland, the saver runs natively on sway's headless backend (one
// output, of each size in turn), where frames cannot be counted from
// outside: it prints the processor time a second of the saver and of the
// cores the benchmark runs on, all of them (sway's and XWayland's
// included), and the size the frames were drawn at.
//
//   scripts/headless build/tests/presentbench [--wayland] [seconds [program]]

#include "cpuclock.h"
#include "desktop.h"
#include "framecounter.h"
#include "saverprocess.h"
#include "swaydesktop.h"
#include "waituntil.h"
#include "xclient.h"
#include "xserver.h"

#include <QGuiApplication>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>

#include <sched.h>
#include <unistd.h>

namespace {

constexpr int settlingSeconds = 20;

// The size the saver said it draws its frames at last.
QString lastDrawnSize(const QString &told)
{
    const QRegularExpression line(QStringLiteral("frames drawn at (\\d+x\\d+)"));
    QString last = QStringLiteral("?");
    for (auto match = line.globalMatch(told); match.hasNext();)
        last = match.next().captured(1);
    return last;
}

// Ends the saver, so that all it said is read.
QString saidAtTheEnd(SaverProcess &saver)
{
    ::kill(pid_t(saver.pid()), SIGTERM);
    saver.waitForExit(10000);
    return saver.standardError();
}

// Milliseconds the cores this process may run on have been busy, all
// processes together.
qint64 busyMs()
{
    cpu_set_t cores;
    CPU_ZERO(&cores);
    sched_getaffinity(0, sizeof cores, &cores);
    QFile stat(QStringLiteral("/proc/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    qint64 ticks = 0;
    const QRegularExpression line(QStringLiteral("^cpu(\\d+) (.*)$"), QRegularExpression::MultilineOption);
    for (auto match = line.globalMatch(QString::fromLatin1(stat.readAll())); match.hasNext();) {
        const QRegularExpressionMatch next = match.next();
        if (!CPU_ISSET(next.captured(1).toInt(), &cores))
            continue;
        const QStringList fields = next.captured(2).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // user, nice, system, idle, iowait, irq, softirq, steal
        for (int field = 0; field < std::min<int>(8, fields.size()); ++field) {
            if (field != 3 && field != 4)
                ticks += fields.at(field).toLongLong();
        }
    }
    return ticks * 1000 / sysconf(_SC_CLK_TCK);
}

void measureOnWayland(const QString &screen, const QString &way, int seconds, const QString &program)
{
    SwayDesktop desktop(1);
    if (!desktop.isValid()) {
        std::fprintf(stderr, "presentbench: sway did not start: %s\n", qPrintable(desktop.errors()));
        return;
    }
    bool resized = false;
    desktop.swaymsg({ QStringLiteral("output %1 mode %2").arg(desktop.outputs().value(0), screen) }, &resized);
    SaverProcess saver({ QStringLiteral("/s") }, QString(),
                       desktop.waylandClient() << QStringLiteral("TARNWICK_PRESENTATION=") + way
                                               << QStringLiteral("QT_LOGGING_RULES=tarnwick.budget.debug=true"),
                       program);
    const QString output = desktop.outputs().value(0);
    const bool flame = waitUntil([&] {
        const QImage shown = desktop.grab(output);
        return !shown.isNull() && shown.pixel(shown.width() / 2, shown.height() * 3 / 4) != SwayDesktop::desktopColour
            && shown.pixel(shown.width() / 2, shown.height() * 3 / 4) != 0xff000000;
    }, 60000);
    if (!resized || !flame || !saver.isRunning()) {
        std::fprintf(stderr, "presentbench: no flame on Wayland at %s, %s\n", qPrintable(screen), qPrintable(way));
        return;
    }
    QThread::sleep(settlingSeconds / 2);
    const CpuClock saverClock(saver.pid());
    const qint64 saverBefore = saverClock.usedMs();
    const qint64 busyBefore = busyMs();
    QThread::sleep(seconds);
    const qint64 saverMs = saverClock.usedMs() - saverBefore;
    const qint64 allMs = busyMs() - busyBefore;
    std::printf("| %s | %s | %s | %.0f | %.0f |\n", qPrintable(screen), qPrintable(way),
                qPrintable(lastDrawnSize(saidAtTheEnd(saver))), double(saverMs) / seconds, double(allMs) / seconds);
    std::fflush(stdout);
}

void measure(const QString &screen, const QString &way, int seconds, const QString &program)
{
    XServer server(QStringLiteral("Xvfb"), XServer::xvfbScreens({ screen + QStringLiteral("x24") }));
    if (!server.isRunning()) {
        std::fprintf(stderr, "presentbench: Xvfb did not start: %s\n", qPrintable(server.errors()));
        return;
    }
    SaverProcess saver({ QStringLiteral("/s") }, server.display(),
                       { QStringLiteral("TARNWICK_PRESENTATION=") + way,
                         QStringLiteral("QT_LOGGING_RULES=tarnwick.budget.debug=true") },
                       program);
    const QList<quint64> windows = Desktop(server.display()).windowsOf(saver.pid());
    if (windows.size() != 1) {
        std::fprintf(stderr, "presentbench: the saver showed %d windows\n", int(windows.size()));
        return;
    }
    FrameCounter counter(server.display(), windows.first());
    counter.waitUntilSettled(settlingSeconds);
    const CpuClock saverClock(saver.pid());
    const CpuClock serverClock(server.pid());
    const qint64 saverBefore = saverClock.usedMs();
    const qint64 serverBefore = serverClock.usedMs();
    const int frames = counter.collect(seconds * 1000).size();
    const qint64 saverMs = saverClock.usedMs() - saverBefore;
    const qint64 serverMs = serverClock.usedMs() - serverBefore;
    if (frames == 0 || !saver.isRunning()) {
        std::fprintf(stderr, "presentbench: no frames at %s, %s\n", qPrintable(screen), qPrintable(way));
        return;
    }
    std::printf("| %s | %s | %.1f | %s | %.1f | %.1f | %.1f |\n", qPrintable(screen), qPrintable(way),
                double(frames) / seconds, qPrintable(lastDrawnSize(saidAtTheEnd(saver))),
                double(saverMs) / frames, double(serverMs) / frames, double(saverMs + serverMs) / frames);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    QStringList arguments = application.arguments();
    const bool wayland = arguments.removeAll(QStringLiteral("--wayland")) > 0;
    const int seconds = arguments.size() > 1 ? std::max(1, arguments.at(1).toInt()) : 10;
    const QString program = arguments.size() > 2 ? arguments.at(2) : SaverProcess::executable();

    if (wayland) {
        std::printf("| Output | Frames | Drawn at | Saver, ms a second | The cores, ms a second |\n"
                    "|---|---|---|---|---|\n");
        for (const QString &screen : { QStringLiteral("1280x720"), QStringLiteral("1920x1080") }) {
            for (const QString &way : { QStringLiteral("read-back"), QStringLiteral("presented") })
                measureOnWayland(screen, way, seconds, program);
        }
        return 0;
    }
    std::printf("| Screen | Frames | Frames a second | Drawn at | Saver, ms a frame | X server, ms a frame | Both |\n"
                "|---|---|---|---|---|---|---|\n");
    for (const QString &screen : { QStringLiteral("1920x1080"), QStringLiteral("3840x2160") }) {
        for (const QString &way : { QStringLiteral("read-back"), QStringLiteral("presented") })
            measure(screen, way, seconds, program);
    }
    return 0;
}
