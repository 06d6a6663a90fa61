// Measures what the saver costs while no one can see it, and how soon its
// flame is back once it can: the full-screen saver and the settings dialog
// covered by another window and unmapped, the preview with its host
// covered, and (as root only, on Xorg with the dummy video driver) the
// full-screen saver with every output off. For each: the share of one core
// the process uses while unseen, over five seconds from half a second after
// the hiding; and, from the moment it can be seen again (the covering
// window gone, the window mapped, the output on), the time until the screen
// shows the flame (the last frame painted again where the program repaints
// it, as the dialog and the preview do, or else the next frame) and until
// it shows a picture other than that one (the flame moving). Prints the
// median and the maximum of a few runs, and what one look at the screen
// costs, which bounds how finely those times are seen.
//
//   TARNWICK_SCREEN=1280x720 scripts/headless build/tests/sightbench [runs [program]]

#include "cpuclock.h"
#include "desktop.h"
#include "flamepicture.h"
#include "randrdisplay.h"
#include "saverprocess.h"
#include "x11host.h"
#include "xclient.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <unistd.h>

namespace {

// The unseen cost is taken over this many milliseconds, once the frame under
// way at the hiding has had this long to be left.
constexpr int unseenPeriod = 5000;
constexpr int settling = 500;
constexpr int patience = 30000;         // milliseconds before a run counts as failed

struct Figures
{
    std::vector<double> cpuPercent;     // of one core, while unseen
    std::vector<double> shownMs;        // seen again to the flame shown
    std::vector<double> movingMs;       // seen again to the flame moving
    std::vector<double> lookMs;
};

// From now, the milliseconds until the area, read by look, shows the flame
// and until it then shows another picture; -1 after patience.
void timeFlameBack(const std::function<QImage()> &look, Figures &figures)
{
    QElapsedTimer clock;
    clock.start();
    QImage first;
    double shown = -1;
    double moving = -1;
    while (clock.elapsed() < patience && moving < 0) {
        const qint64 before = clock.nsecsElapsed();
        const QImage picture = look();
        figures.lookMs.push_back(double(clock.nsecsElapsed() - before) / 1e6);
        if (first.isNull()) {
            if (FlamePicture(picture).litBounds.isValid()) {
                first = picture;
                shown = double(clock.nsecsElapsed()) / 1e6;
            }
        } else if (picture != first) {
            moving = double(clock.nsecsElapsed()) / 1e6;
        }
    }
    figures.shownMs.push_back(shown);
    figures.movingMs.push_back(moving);
}

// The median and the largest; -1 for both if any failed.
std::pair<double, double> medianAndMax(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    if (values.empty() || values.front() < 0)
        return { -1, -1 };
    return { values.at(values.size() / 2), values.back() };
}

void print(const char *name, const Figures &figures)
{
    const auto [cpu, cpuMax] = medianAndMax(figures.cpuPercent);
    const auto [shown, shownMax] = medianAndMax(figures.shownMs);
    const auto [moving, movingMax] = medianAndMax(figures.movingMs);
    const auto look = medianAndMax(figures.lookMs).first;
    std::printf("%-32s %4d %6.2f %6.2f %7.0f %7.0f %7.0f %7.0f %5.0f%s\n", name, int(figures.movingMs.size()), cpu,
                cpuMax, shown, shownMax, moving, movingMax, look,
                cpu < 0 || shown < 0 || moving < 0 ? "  (failed at least once)" : "");
    std::fflush(stdout);
}

enum Mode { FullScreen, Settings, Preview };
enum Hiding { Covered, Unmapped };

// One run on the benchmark's own display; false when it could not be made.
bool measure(const QString &program, Mode mode, Hiding hiding, Figures &figures)
{
    const Desktop desktop;
    QScopedPointer<X11Host> host;
    QStringList arguments { QStringLiteral("/s") };
    if (mode == Settings)
        arguments = QStringList { QStringLiteral("/c") };
    if (mode == Preview) {
        host.reset(new X11Host(QRect(40, 30, 320, 240)));
        arguments = QStringList { QStringLiteral("/p"), host->handleText() };
    }
    SaverProcess saver(arguments, desktop.display(), {}, program);
    const QList<quint64> windows = desktop.windowsOf(saver.pid());
    if (windows.isEmpty())
        return false;
    const quint64 shown = host ? host->id() : windows.first();
    const QRect area = desktop.geometry(shown);
    if (!desktop.waitForChange(shown))
        return false;

    QScopedPointer<X11Host> cover;
    const QString id = QString::number(shown);
    if (hiding == Covered)
        cover.reset(new X11Host(area.adjusted(-10, -10, 10, 10)));
    else
        desktop.xdotool({ QStringLiteral("windowunmap"), QStringLiteral("--sync"), id });
    QTest::qWait(settling);
    figures.cpuPercent.push_back(100 * CpuClock(saver.pid()).shareOver(unseenPeriod));

    if (cover)
        cover.reset();
    else
        desktop.xdotool({ QStringLiteral("windowmap"), QStringLiteral("--sync"), id });
    timeFlameBack([&] { return desktop.grab().copy(area); }, figures);
    return true;
}

// Every output of a real Xorg off, then one back.
bool measureOutputsOff(const QString &program, Figures &figures)
{
    RandrDisplay screens(RandrDisplay::Xorg);
    if (!screens.isValid())
        return false;
    SaverProcess saver({ QStringLiteral("/s") }, screens.display(), {}, program);
    QElapsedTimer clock;
    clock.start();
    while (!screens.uncovered(saver.pid()).isEmpty()) {
        if (clock.elapsed() > patience)
            return false;
    }
    if (!screens.xrandr({ QStringLiteral("--output"), QStringLiteral("DUMMY0"), QStringLiteral("--off") }))
        return false;
    QTest::qWait(settling);
    figures.cpuPercent.push_back(100 * CpuClock(saver.pid()).shareOver(unseenPeriod));
    if (!screens.xrandr({ QStringLiteral("--output"), QStringLiteral("DUMMY0"), QStringLiteral("--mode"),
                          QStringLiteral("1280x720"), QStringLiteral("--pos"), QStringLiteral("0x0") }))
        return false;
    const XClient client(screens.display());
    timeFlameBack([&] { return client.grab(QRect(0, 0, 1280, 720)); }, figures);
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 3;
    const QString program = argc > 2 ? QString::fromLocal8Bit(argv[2]) : SaverProcess::executable();

    std::printf("%-32s %4s %13s %31s\n", "", "", "unseen, % of", "seen again to the flame, ms");
    std::printf("%-32s %4s %13s %15s %15s\n", "", "", "one core", "shown", "moving");
    std::printf("%-32s %4s %6s %6s %7s %7s %7s %7s %5s\n", "case", "runs", "median", "max", "median", "max",
                "median", "max", "look");
    const struct
    {
        const char *name;
        Mode mode;
        Hiding hiding;
    } cases[] = {
        { "full screen, covered", FullScreen, Covered },
        { "full screen, unmapped", FullScreen, Unmapped },
        { "settings dialog, covered", Settings, Covered },
        { "settings dialog, unmapped", Settings, Unmapped },
        { "preview, host covered", Preview, Covered },
    };
    for (const auto &c : cases) {
        Figures figures;
        for (int run = 0; run < runs; ++run) {
            if (!measure(program, c.mode, c.hiding, figures))
                std::fprintf(stderr, "sightbench: %s: a run could not be made\n", c.name);
        }
        print(c.name, figures);
    }
    if (geteuid() == 0) {
        Figures figures;
        for (int run = 0; run < runs; ++run) {
            if (!measureOutputsOff(program, figures))
                std::fprintf(stderr, "sightbench: every output off: a run could not be made\n");
        }
        print("full screen, every output off", figures);
    } else {
        std::fprintf(stderr, "sightbench: Xorg with the dummy driver needs root; every output off left out\n");
    }
    return 0;
}
