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
//   scripts/headless build/tests/presentbench [seconds [program]]

#include "cpuclock.h"
#include "desktop.h"
#include "framecounter.h"
#include "saverprocess.h"
#include "xclient.h"
#include "xserver.h"

#include <QGuiApplication>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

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

// The size the saver said it draws its frames at last.
QString lastDrawnSize(const QString &told)
{
    const QRegularExpression line(QStringLiteral("frames drawn at (\\d+x\\d+)"));
    QString last = QStringLiteral("?");
    for (auto match = line.globalMatch(told); match.hasNext();)
        last = match.next().captured(1);
    return last;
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
    waitUntilSettled(counter);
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
                double(frames) / seconds, qPrintable(lastDrawnSize(saver.standardError())),
                double(saverMs) / frames, double(serverMs) / frames, double(saverMs + serverMs) / frames);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    const int seconds = arguments.size() > 1 ? std::max(1, arguments.at(1).toInt()) : 10;
    const QString program = arguments.size() > 2 ? arguments.at(2) : SaverProcess::executable();

    std::printf("| Screen | Frames | Frames a second | Drawn at | Saver, ms a frame | X server, ms a frame | Both |\n"
                "|---|---|---|---|---|---|---|\n");
    for (const QString &screen : { QStringLiteral("1920x1080"), QStringLiteral("3840x2160") }) {
        for (const QString &way : { QStringLiteral("read-back"), QStringLiteral("presented") })
            measure(screen, way, seconds, program);
    }
    return 0;
}
