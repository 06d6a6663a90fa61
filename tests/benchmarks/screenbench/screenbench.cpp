// Measures how long the desktop shows when the screens change under a
// running full-screen saver: from the moment RandR has made the change (the
// xrandr command has returned) until every screen is covered exactly by a
// window of the saver and shows the flame, with no pixel of the desktop.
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

// Milliseconds until the screens are covered; -1 if they were not within
// 60 s. lookMs gathers what each look took.
double timeToCover(RandrDisplay &screens, qint64 pid, std::vector<double> &lookMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60000) {
        const qint64 before = clock.nsecsElapsed();
        const bool covered = screens.uncovered(pid).isEmpty();
        lookMs.push_back(double(clock.nsecsElapsed() - before) / 1e6);
        if (covered)
            return double(clock.nsecsElapsed()) / 1e6;
    }
    return -1;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 3;
    const QString program = argc > 2 ? QString::fromLocal8Bit(argv[2]) : SaverProcess::executable();

    std::printf("%-48s %6s %10s %10s %10s\n", "change", "runs", "median ms", "max ms", "look ms");
    QList<RandrDisplay::Server> servers { RandrDisplay::Xvfb };
    if (geteuid() == 0)
        servers.append(RandrDisplay::Xorg);
    else
        std::fprintf(stderr, "screenbench: Xorg with the dummy driver needs root; Xvfb only\n");

    for (RandrDisplay::Server server : servers) {
        const QList<RandrDisplay::Change> changes = RandrDisplay::changes(server);
        std::map<int, std::vector<double>> times;
        std::vector<double> lookMs;
        for (int run = 0; run < runs; ++run) {
            RandrDisplay screens(server);
            if (!screens.isValid()) {
                std::fprintf(stderr, "screenbench: the X server did not start: %s\n", qPrintable(screens.errors()));
                return 1;
            }
            SaverProcess saver({ QStringLiteral("/s") }, screens.display(), {}, program);
            std::vector<double> unused;
            if (timeToCover(screens, saver.pid(), unused) < 0) {
                std::fprintf(stderr, "screenbench: the saver never covered the screens: %s\n",
                             qPrintable(screens.uncovered(saver.pid())));
                return 1;
            }
            for (int i = 0; i < changes.size(); ++i) {
                if (!screens.apply(changes.at(i))) {
                    std::fprintf(stderr, "screenbench: %s\n", qPrintable(screens.errors()));
                    return 1;
                }
                if (changes.at(i).screensLeft)
                    times[i].push_back(timeToCover(screens, saver.pid(), lookMs));
            }
        }
        std::sort(lookMs.begin(), lookMs.end());
        for (auto &[index, values] : times) {
            std::sort(values.begin(), values.end());
            const bool failed = values.front() < 0;
            std::printf("%-48s %6d %10.0f %10.0f %10.0f%s\n", qPrintable(changes.at(index).name), int(values.size()),
                        values.at(values.size() / 2), values.back(), lookMs.empty() ? 0.0 : lookMs.at(lookMs.size() / 2),
                        failed ? "  (not covered within 60 s at least once)" : "");
            std::fflush(stdout);
        }
    }
    return 0;
}
