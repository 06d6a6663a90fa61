// lanebench [frames] [<width>x<height> ...]
//
// The flame drawn on the processor by the Windows build, as Tarnwick.scr
// draws it where the driver cannot: the same frames with the rows four
// pixels at a time (SSE2) and as wide as the processor and Windows allow.
// For each size (640x360, 1280x720 and 1920x1080 unless given) it prints a
// line:
//   <size> lanes <widest> <ms> ms, lanes 4 <ms> ms, <ratio>x, <n> pixels differ
// the median of the frames (7 unless given), 25 ms of animation apart,
// after one to warm up, each drawn over the one before. Run under Wine, it
// is the benchmark of the two widths, and tst_windows reads its lines.
#include "flame/qtflame.h"
#include "march/cpuflame.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Run {
    QImage frame;
    double medianMs = 0;
};

Run draw(CpuFlame::Vectors vectors, const QSize &size, int frames)
{
    CpuFlame flame(vectors);
    Run run { QImage(size, QImage::Format_RGB32), 0 };
    run.frame.fill(Qt::black);
    float time = QtFlame::animationTime(60000);
    flame.draw(run.frame, time, 0, size.height());
    std::vector<double> times;
    for (int i = 0; i < frames; ++i) {
        time += QtFlame::animationTime(25);
        QElapsedTimer timer;
        timer.start();
        flame.draw(run.frame, time, 0, size.height());
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    run.medianMs = times.at(times.size() / 2);
    return run;
}

int differingPixels(const QImage &a, const QImage &b)
{
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            differing += a.pixel(x, y) != b.pixel(x, y);
    return differing;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    int frames = 7;
    if (!arguments.isEmpty() && arguments.first().toInt() > 0)
        frames = arguments.takeFirst().toInt();
    QList<QSize> sizes;
    const QRegularExpression sizeForm(QStringLiteral("^(\\d+)x(\\d+)$"));
    for (const QString &argument : arguments) {
        const QRegularExpressionMatch match = sizeForm.match(argument);
        if (!match.hasMatch() || match.captured(1).toInt() <= 0 || match.captured(2).toInt() <= 0) {
            std::fprintf(stderr, "lanebench: not a size: %s\n", qPrintable(argument));
            return 2;
        }
        sizes << QSize(match.captured(1).toInt(), match.captured(2).toInt());
    }
    if (sizes.isEmpty())
        sizes = { QSize(640, 360), QSize(1280, 720), QSize(1920, 1080) };

    const int widest = CpuFlame(CpuFlame::Widest).lanes();
    const int baseline = CpuFlame(CpuFlame::Baseline).lanes();
    for (const QSize &size : sizes) {
        const Run wide = draw(CpuFlame::Widest, size, frames);
        const Run narrow = draw(CpuFlame::Baseline, size, frames);
        std::printf("%dx%d lanes %d %.1f ms, lanes %d %.1f ms, %.2fx, %d pixels differ\n", size.width(),
                    size.height(), widest, wide.medianMs, baseline, narrow.medianMs, narrow.medianMs / wide.medianMs,
                    differingPixels(wide.frame, narrow.frame));
        std::fflush(stdout);
    }
    return 0;
}
