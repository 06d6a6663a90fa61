// Measures how soon the full-screen saver shows the flame and how much memory
// it takes, as a new user meets it: from the start of the process to its
// window mapped, to the screen under it black, and to the flame's round base
// lit; then its peak resident memory once a few more frames have
// come. Each size runs on an Xvfb of its own, with Mesa's shader cache off
// (a new user has none). Prints medians and maxima of a few runs.
//
//   scripts/headless build/tests/startbench [runs [program]]

#include "saverprocess.h"
#include "waituntil.h"
#include "xclient.h"
#include "xserver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QString program;    // the saver measured
int failures = 0;

void fail(const QString &what)
{
    std::fprintf(stderr, "startbench: %s\n", qPrintable(what));
    ++failures;
}

QString summary(std::vector<double> values)
{
    if (values.empty())
        return QStringLiteral("-");
    std::sort(values.begin(), values.end());
    return QStringLiteral("%1 (%2)").arg(values.at(values.size() / 2), 0, 'f', 0).arg(values.back(), 0, 'f', 0);
}

bool allBlack(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xffffff) != 0)
                return false;
    return !image.isNull();
}

// The process's peak resident memory, in MiB.
double peakMiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("VmHWM:\\s+(\\d+) kB")).match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toDouble() / 1024 : -1;
}

struct Run {
    double mapped = -1, black = -1, flame = -1, peak = -1;
};

Run measure(const QString &display, const QSize &size)
{
    Run run;
    XClient client(display);
    if (!client.isValid()) {
        fail(QStringLiteral("cannot open %1").arg(display));
        return run;
    }
    // A grey desktop, so that black means the saver's window.
    const QRect middle(size.width() / 2 - 8, size.height() / 2 - 8, 16, 16);
    QProcess::execute(QStringLiteral("xsetroot"), { QStringLiteral("-display"), display, QStringLiteral("-solid"),
                                                    QStringLiteral("grey50") });
    if (allBlack(client.grab(middle))) {
        fail(QStringLiteral("the screen is black before the saver starts"));
        return run;
    }
    client.watchWindows();
    QElapsedTimer clock;
    clock.start();
    SaverProcess saver({ QStringLiteral("/s") }, display, { QStringLiteral("MESA_SHADER_CACHE_DISABLE=true") },
                       program);
    if (!client.waitUntilMapped(60000)) {
        fail(QStringLiteral("no window mapped at %1x%2").arg(size.width()).arg(size.height()));
        return run;
    }
    run.mapped = double(clock.nsecsElapsed()) / 1e6;
    if (!waitUntil([&] { return allBlack(client.grab(middle)) || !saver.isRunning(); }, 60000, 1)
        || !saver.isRunning()) {
        fail(QStringLiteral("no window at %1x%2").arg(size.width()).arg(size.height()));
        return run;
    }
    run.black = double(clock.nsecsElapsed()) / 1e6;
    if (!waitUntil([&] { return client.flameShown(QRect(QPoint(0, 0), size)) || !saver.isRunning(); }, 60000, 1)
        || !saver.isRunning()) {
        fail(QStringLiteral("no flame at %1x%2").arg(size.width()).arg(size.height()));
        return run;
    }
    run.flame = double(clock.nsecsElapsed()) / 1e6;
    // A few more frames, each a change of the picture.
    QImage last = client.grab();
    for (int frame = 0; frame < 3; ++frame) {
        if (!waitUntil([&] {
                const QImage now = client.grab();
                if (now == last)
                    return false;
                last = now;
                return true;
            }, 60000, 10)) {
            fail(QStringLiteral("the flame stopped at %1x%2").arg(size.width()).arg(size.height()));
            return run;
        }
    }
    run.peak = peakMiB(saver.pid());
    if (!client.key(QStringLiteral("space")) || !saver.waitForExit(30000) || saver.exitCode() != 0)
        fail(QStringLiteral("the saver did not end normally at %1x%2").arg(size.width()).arg(size.height()));
    return run;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 3;
    program = argc > 2 ? QString::fromLocal8Bit(argv[2]) : SaverProcess::executable();

    std::printf("Full screen from the start of the process, %d runs; median (max)\n", runs);
    std::printf("%-10s %14s %14s %14s %16s %12s\n", "screen", "mapped ms", "black ms", "flame ms",
                "flame - mapped", "peak MiB");
    for (const QSize &size : { QSize(1280, 720), QSize(1920, 1080), QSize(3840, 2160) }) {
        std::vector<double> mapped, black, flame, after, peak;
        for (int i = 0; i < runs; ++i) {
            const XServer server(QStringLiteral("Xvfb"),
                                 { QStringLiteral("-screen"), QStringLiteral("0"),
                                   QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height()) });
            if (!server.isRunning()) {
                fail(QStringLiteral("Xvfb did not start"));
                continue;
            }
            const Run run = measure(server.display(), size);
            if (run.peak < 0)
                continue;
            mapped.push_back(run.mapped);
            black.push_back(run.black);
            flame.push_back(run.flame);
            after.push_back(run.flame - run.mapped);
            peak.push_back(run.peak);
        }
        std::printf("%4dx%-5d %14s %14s %14s %16s %12s\n", size.width(), size.height(), qPrintable(summary(mapped)),
                    qPrintable(summary(black)), qPrintable(summary(flame)), qPrintable(summary(after)),
                    qPrintable(summary(peak)));
        std::fflush(stdout);
    }
    return failures == 0 ? 0 : 1;
}
