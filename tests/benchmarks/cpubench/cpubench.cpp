// Prints what a frame of the flame takes drawn on the processor (CpuFlame),
// every pixel marched and sparse, as wide as the processor allows and eight
// pixels at a time (AVX2), beside the same frame's sparse march by the
// OpenGL driver (FlameRenderer; llvmpipe without a GPU), at the screen
// sizes a saver meets and the sizes its budget draws at: the median of a
// number of frames, 25 ms of animation apart, after one to warm up, in ms.
//
//   scripts/headless build/tests/cpubench
#include "flame/qtflame.h"
#include "flamerenderer.h"
#include "march/cpuflame.h"
#include "median.h"

#include <QElapsedTimer>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int frames = 15;

double processorFrameMs(CpuFlame &flame, const QSize &size)
{
    QImage frame(size, QImage::Format_RGB32);
    frame.fill(Qt::black);
    std::vector<double> times;
    float time = QtFlame::animationTime(1000);
    flame.draw(frame, time, 0, size.height());
    for (int i = 0; i < frames; ++i) {
        time += QtFlame::animationTime(25);
        QElapsedTimer timer;
        timer.start();
        flame.draw(frame, time, 0, size.height());
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return median(times);
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    FlameRenderer driver(FlameRenderer::shippedFragmentShader(), FlameRenderer::LookedUp, FlamePass::Sparse);
    CpuFlame full(CpuFlame::Widest, CpuFlame::EveryPixel);
    CpuFlame sparse(CpuFlame::Widest, CpuFlame::Sparse);
    CpuFlame eight(CpuFlame::AtMostEight, CpuFlame::Sparse);
    std::printf("| Size | Processor, every pixel (%d lanes) | Processor, sparse (%d lanes) | Processor, sparse (%d lanes) "
                "| Driver, sparse |\n|---|---|---|---|---|\n",
                full.lanes(), sparse.lanes(), eight.lanes());
    for (const QSize size : { QSize(640, 360), QSize(1280, 720), QSize(1440, 810), QSize(1920, 1080),
                              QSize(3840, 2160) }) {
        const QString label = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        std::printf("| %s | %.1f | %.1f | %.1f |", qPrintable(label), processorFrameMs(full, size),
                    processorFrameMs(sparse, size), processorFrameMs(eight, size));
        if (driver.isValid())
            std::printf(" %.1f |\n", driver.medianFrameMs(size, frames));
        else
            std::printf(" none |\n");
        std::fflush(stdout);
    }
    return 0;
}
