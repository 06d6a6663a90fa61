// Prints what scaling a frame drawn smaller up to the window's size costs
// one core: the median of a number of frames, after one to warm up, of the
// caller's processor time as it scales every row itself (FrameScaler::scale
// for the rows from first to last), a pixel at a time as the scaler once
// was (ScalarScaler), with the baseline vectors, and with the widest the
// processor has; and the time that passes as scale() shares the rows among
// the cores.
#include "frames/framescaler.h"
#include "median.h"
#include "noisepicture.h"
#include "scalarscaler.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr int frames = 41;

// The caller's own processor time: other programs on its core do not
// count. Scaled among the cores, the time that passes.
double threadMs()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

template <class Scale>
double medianMs(const Scale &scale, bool alone = true)
{
    scale();
    std::vector<double> times;
    for (int i = 0; i < frames; ++i) {
        QElapsedTimer timer;
        timer.start();
        const double start = threadMs();
        scale();
        times.push_back(alone ? threadMs() - start : double(timer.nsecsElapsed()) / 1e6);
    }
    return median(times);
}

QString label(const QSize &size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

} // namespace

int main()
{
    FrameScaler baseline(FrameScaler::Baseline);
    FrameScaler widest(FrameScaler::Widest);
    const QString baselineLabel = QStringLiteral("%1 lanes").arg(baseline.lanes());
    const QString widestLabel = QStringLiteral("%1 lanes").arg(widest.lanes());
    std::printf("milliseconds a frame, on one core unless said\n");
    std::printf("%-22s %10s %10s %10s %12s\n", "from, to", "scalar", qPrintable(baselineLabel),
                qPrintable(widestLabel), "all cores");
    const QSize pairs[][2] = {
        { QSize(1440, 810), QSize(1920, 1080) },
        { QSize(960, 540), QSize(1920, 1080) },
        { QSize(480, 270), QSize(1920, 1080) },
        { QSize(1440, 810), QSize(3840, 2160) },
    };
    for (const auto &pair : pairs) {
        const QImage frame = NoisePicture::make(pair[0]);
        QImage picture(pair[1], QImage::Format_RGB32);
        const int height = picture.height();
        const double scalar = medianMs([&] { ScalarScaler::scale(frame, picture); });
        const double vectors = medianMs([&] { baseline.scale(frame, picture, 0, height); });
        const double wide = medianMs([&] { widest.scale(frame, picture, 0, height); });
        const double shared = medianMs([&] { widest.scale(frame, picture); }, false);
        const QString pairLabel = label(pair[0]) + QStringLiteral(", ") + label(pair[1]);
        std::printf("%-22s %10.2f %10.2f %10.2f %12.2f\n", qPrintable(pairLabel), scalar, vectors, wide, shared);
    }
    return 0;
}
