// Measures how long the desktop shows when the screens change under a
// running full-screen saver: from the moment RandR has made the change (the
// xrandr command has returned) until every screen is covered exactly by a
// window of the saver, with no pixel of the desktop, and until every screen
// shows the flame again.
// The changes are the tests' own: on Xvfb a screen that grows and shrinks;
// on Xorg with the dummy video driver (as root only) a monitor that sleeps
// and wakes in another mode, a second one plugged in and out, and every
// monitor off and back. Prints the median and the maximum of a few runs,
// and what one look at the screens costs, which bounds how finely the time
// is seen.
//
//   scripts/headless build/tests/screenbench [runs [program]]

#include "randrdisplay.h"
#include "saverprocess.h"

#include <QElapsedTimer>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include <unistd.h>

namespace {

// Milliseconds on the clock until the screens are covered as asked; -1 if
// they were not within 60 s. lookMs gathers what each look took.
double timeToCover(const QElapsedTimer &clock, RandrDisplay &screens, qint64 pid, RandrDisplay::Cover cover,
                   std::vector<double> &lookMs)
{
    while (clock.elapsed() < 60000) {
        const qint64 before = clock.nsecsElapsed();
        const bool covered = screens.uncovered(pid, cover).isEmpty();
        lookMs.push_back(double(clock.nsecsElapsed() - before) / 1e6);
        if (covered)
            return double(clock.nsecsElapsed()) / 1e6;
    }
    return -1;
}

void print(const QString &change, std::vector<double> hidden, std::vector<double> flame, double lookMs)
{
    std::sort(hidden.begin(), hidden.end());
    std::sort(flame.begin(), flame.end());
    const bool failed = hidden.front() < 0 || flame.front() < 0;
    std::printf("%-45s %5d %8.0f %8.0f %8.0f %8.0f %7.0f%s\n", qPrintable(change), int(hidden.size()),
                hidden.at(hidden.size() / 2), hidden.back(), flame.at(flame.size() / 2), flame.back(), lookMs,
                failed ? "  (not within 60 s at least once)" : "");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 3;
    const QString program = argc > 2 ? QString::fromLocal8Bit(argv[2]) : SaverProcess::executable();

    std::printf("%-45s %5s %17s %17s %7s\n", "", "", "desktop hidden ms", "flame shown ms", "");
    std::printf("%-45s %5s %8s %8s %8s %8s %7s\n", "change", "runs", "median", "max", "median", "max", "look ms");
    QList<RandrDisplay::Server> servers { RandrDisplay::Xvfb };
    if (geteuid() == 0)
        servers.append(RandrDisplay::Xorg);
    else
        std::fprintf(stderr, "screenbench: Xorg with the dummy driver needs root; Xvfb only\n");

    for (RandrDisplay::Server server : servers) {
        const QList<RandrDisplay::Change> changes = RandrDisplay::changes(server);
        std::map<int, std::vector<double>> hidden, flame;
        std::vector<double> lookMs;
        for (int run = 0; run < runs; ++run) {
            RandrDisplay screens(server);
            if (!screens.isValid()) {
                std::fprintf(stderr, "screenbench: the X server did not start: %s\n", qPrintable(screens.errors()));
                return 1;
            }
            SaverProcess saver({ QStringLiteral("/s") }, screens.display(), {}, program);
            QElapsedTimer start;
            start.start();
            std::vector<double> unused;
            if (timeToCover(start, screens, saver.pid(), RandrDisplay::FlameShown, unused) < 0) {
                std::fprintf(stderr, "screenbench: the saver never covered the screens: %s\n",
                             qPrintable(screens.uncovered(saver.pid())));
                return 1;
            }
            for (int i = 0; i < changes.size(); ++i) {
                if (!screens.apply(changes.at(i))) {
                    std::fprintf(stderr, "screenbench: %s\n", qPrintable(screens.errors()));
                    return 1;
                }
                if (!changes.at(i).screensLeft)
                    continue;
                QElapsedTimer clock;
                clock.start();
                hidden[i].push_back(timeToCover(clock, screens, saver.pid(), RandrDisplay::DesktopHidden, lookMs));
                flame[i].push_back(timeToCover(clock, screens, saver.pid(), RandrDisplay::FlameShown, lookMs));
            }
        }
        std::sort(lookMs.begin(), lookMs.end());
        for (const auto &[index, times] : hidden)
            print(changes.at(index).name, times, flame[index], lookMs.empty() ? 0.0 : lookMs.at(lookMs.size() / 2));
    }
    return 0;
}
