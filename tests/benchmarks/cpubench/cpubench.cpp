// Prints what a frame of the flame takes drawn on the processor (CpuFlame)
// beside the same frame drawn by the OpenGL driver (FlameRenderer), at the
// screen sizes a saver meets: the median of a number of frames, 25 ms of
// animation apart, after one to warm up, and the frames a second that makes.
#include "flame/cpuflame.h"
#include "flame/qtflame.h"
#include "flamerenderer.h"

#include <QElapsedTimer>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int frames = 15;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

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
    FlameRenderer driver;
    CpuFlame processor;
    std::printf("%-10s %16s %16s\n", "size", "processor", "OpenGL driver");
    for (const QSize size : { QSize(320, 180), QSize(640, 360), QSize(1280, 720), QSize(1920, 1080) }) {
        const double cpu = processorFrameMs(processor, size);
        const QString label = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        std::printf("%-10s %7.1f ms %5.1f/s", qPrintable(label), cpu, 1000.0 / cpu);
        if (driver.isValid()) {
            const double gl = driver.medianFrameMs(size, frames);
            std::printf(" %7.1f ms %5.1f/s\n", gl, 1000.0 / gl);
        } else {
            std::printf(" %16s\n", "none");
        }
    }
    return 0;
}
