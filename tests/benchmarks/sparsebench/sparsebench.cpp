// The sparse march against the full one (FlamePass::Sparse, EveryPixel),
// in blocks of 4 and of 8 pixels: how long a whole frame takes at a few
// sizes and moments, drawn over the frame before as the view draws it, and
// how near the sparse frame comes to the full one of the same time, drawn
// over the same frame: over black, and over the full frame 25 ms before.
// Then the pixels and the steps through the flame that each march takes,
// against the full march's.
//
//   ms          the median over the frames, the routes taken in turn at
//               each frame so that they share whatever else the machine
//               does; sparse frames include their coarse samples, marched
//               whole, and "coarse" is them alone (the frame's first row
//               drawn, no more)
//   x           the median of the frames' ratios to the full march
//   >8, >32     the share of the pixels with a colour channel more than 8
//               or 32 levels of 255 off the full frame's; max: the most
//
// Needs an X display with OpenGL (run it under Xvfb like the tests).
//
//   sparsebench [frames] [WIDTHxHEIGHT...]

#include "flame/qtflame.h"
#include "countingsteps.h"
#include "flame/qvgeometryrectangle.h"
#include "glcontext.h"
#include "march/flamepass.h"
#include "median.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QOpenGLFramebufferObject>
#include <QVector4D>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#ifndef GL_RGBA32F
#define GL_RGBA32F 0x8814
#endif

namespace {

constexpr float frameStep = 0.0125f;    // 25 ms of animation

struct Off {
    double over8 = 0, over32 = 0;
    int most = 0;
};

Off compare(const std::vector<uchar> &expected, const std::vector<uchar> &actual)
{
    Off off;
    const size_t pixels = expected.size() / 4;
    for (size_t i = 0; i < pixels; ++i) {
        int difference = 0;
        for (int c = 0; c < 3; ++c)
            difference = std::max(difference, std::abs(int(expected[4 * i + c]) - int(actual[4 * i + c])));
        off.over8 += difference > 8;
        off.over32 += difference > 32;
        off.most = std::max(off.most, difference);
    }
    off.over8 *= 100.0 / double(pixels);
    off.over32 *= 100.0 / double(pixels);
    return off;
}

class Bench
{
public:
    GLContext gl;
    std::unique_ptr<QOpenGLFramebufferObject> framebuffer;

    void target(const QSize &size, GLenum format = GL_RGBA8)
    {
        gl.makeCurrent();
        if (!framebuffer || framebuffer->size() != size || framebuffer->format().internalTextureFormat() != format)
            framebuffer.reset(new QOpenGLFramebufferObject(size, QOpenGLFramebufferObject::NoAttachment,
                                                           GL_TEXTURE_2D, format));
        framebuffer->bind();
        gl.functions().glClearColor(0, 0, 0, 0);
        gl.functions().glClear(GL_COLOR_BUFFER_BIT);
    }
    // Draws over the target, blended as the view blends (or not at all),
    // whole or its first row only; done when it returns. The milliseconds.
    double draw(FlamePass &pass, float time, int rows = 0, bool blend = true)
    {
        QOpenGLFunctions &f = gl.functions();
        QElapsedTimer timer;
        timer.start();
        blend ? f.glEnable(GL_BLEND) : f.glDisable(GL_BLEND);
        f.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        if (rows > 0) {
            f.glEnable(GL_SCISSOR_TEST);
            f.glScissor(0, 0, framebuffer->width(), rows);
        }
        pass.draw(framebuffer->size(), time);
        f.glDisable(GL_SCISSOR_TEST);
        f.glFinish();
        return double(timer.nsecsElapsed()) / 1e6;
    }
    std::vector<uchar> read()
    {
        std::vector<uchar> pixels(size_t(framebuffer->width()) * size_t(framebuffer->height()) * 4);
        gl.functions().glReadPixels(0, 0, framebuffer->width(), framebuffer->height(), GL_RGBA, GL_UNSIGNED_BYTE,
                                    pixels.data());
        return pixels;
    }
    QVector<QVector4D> readRaw()
    {
        QVector<QVector4D> pixels(framebuffer->width() * framebuffer->height());
        gl.functions().glReadPixels(0, 0, framebuffer->width(), framebuffer->height(), GL_RGBA, GL_FLOAT,
                                    pixels.data());
        return pixels;
    }
    // The frame at this time over black, or over the full frame 25 ms before.
    std::vector<uchar> frame(FlamePass &pass, FlamePass &full, const QSize &size, float time, bool overBefore)
    {
        target(size);
        if (overBefore)
            draw(full, time - frameStep);
        draw(pass, time);
        return read();
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    const int frames = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 5;
    std::vector<QSize> sizes;
    for (int i = 2; i < argc; ++i) {
        const QList<QByteArray> sides = QByteArray(argv[i]).split('x');
        if (sides.size() == 2)
            sizes.emplace_back(sides[0].toInt(), sides[1].toInt());
    }
    if (sizes.empty())
        sizes = { QSize(640, 360), QSize(1280, 720), QSize(1440, 810), QSize(1920, 1080), QSize(2880, 1620) };
    const struct {
        const char *name;
        qint64 ms;
    } moments[] = { { "5 s", 5000 }, { "2 min", 120000 }, { "50 min", 3000000 } };
    const int blockSizes[] = { 4, 8 };

    Bench bench;
    if (!bench.gl.isValid()) {
        std::fprintf(stderr, "sparsebench: no OpenGL context\n");
        return 1;
    }
    const QByteArray shipped = FlamePass::shippedFragmentShader();
    const QByteArray counting = countingSteps(QString::fromUtf8(shipped)).toUtf8();
    if (counting.isEmpty()) {
        std::fprintf(stderr, "sparsebench: the shipped shader no longer has what countingSteps() rewrites\n");
        return 1;
    }
    QvGeometryRectangle quad;
    FlamePass full(quad), fullCount(quad);
    FlamePass sparse[2] = { FlamePass(quad), FlamePass(quad) };
    FlamePass sparseCount[2] = { FlamePass(quad), FlamePass(quad) };
    bool made = full.create(shipped) && fullCount.create(counting) && full.looksUp();
    for (int b = 0; b < 2; ++b) {
        made = made && sparse[b].create(shipped, FlamePass::LookedUpWherePossible, FlamePass::Sparse, blockSizes[b])
            && sparseCount[b].create(counting, FlamePass::LookedUpWherePossible, FlamePass::Sparse, blockSizes[b])
            && sparse[b].marching() == FlamePass::Sparse && sparse[b].looksUp();
    }
    if (!made) {
        std::fprintf(stderr, "sparsebench: cannot draw the flame: %s %s\n", qPrintable(full.log()),
                     qPrintable(sparse[0].log() + sparse[1].log()));
        return 1;
    }

    std::printf("%-10s %-7s %7s", "size", "moment", "full");
    for (int b : blockSizes)
        std::printf(" | %dx%d: %6s %6s %6s  %-24s %-24s %-12s", b, b, "ms", "x", "coarse", "over black >8% >32% max",
                    "over before >8% >32% max", "marched px steps");
    std::printf("\n");
    for (const QSize &size : sizes) {
        for (const auto &moment : moments) {
            const float start = QtFlame::animationTime(moment.ms);
            std::vector<double> fullMs, sparseMs[2], coarseMs[2], ratios[2];
            bench.target(size);
            bench.draw(full, start - frameStep);    // warm-up
            for (int b = 0; b < 2; ++b)
                bench.draw(sparse[b], start - frameStep);
            for (int i = 0; i < frames; ++i) {
                const float time = start + frameStep * float(i);
                fullMs.push_back(bench.draw(full, time));
                for (int b = 0; b < 2; ++b) {
                    sparseMs[b].push_back(bench.draw(sparse[b], time));
                    ratios[b].push_back(fullMs.back() / sparseMs[b].back());
                    coarseMs[b].push_back(bench.draw(sparse[b], time + frameStep / 2, 1));
                }
            }
            std::printf("%4dx%-5d %-7s %7.1f", size.width(), size.height(), moment.name, median(fullMs));
            const std::vector<uchar> fullOverBlack = bench.frame(full, full, size, start, false);
            const std::vector<uchar> fullOverBefore = bench.frame(full, full, size, start, true);
            double fullSteps[2] = {};
            bench.target(size, GL_RGBA32F);
            bench.draw(fullCount, start, 0, false);
            for (const QVector4D &pixel : bench.readRaw()) {
                fullSteps[0] += double(pixel.y());
                fullSteps[1] += double(pixel.x());
            }
            for (int b = 0; b < 2; ++b) {
                const Off black = compare(fullOverBlack, bench.frame(sparse[b], full, size, start, false));
                const Off before = compare(fullOverBefore, bench.frame(sparse[b], full, size, start, true));
                double steps[2] = {};
                bench.target(size, GL_RGBA32F);
                bench.draw(sparseCount[b], start, 0, false);
                for (const QVector4D &pixel : bench.readRaw()) {
                    steps[0] += double(pixel.y());
                    steps[1] += double(pixel.x());
                }
                std::printf(" | %10.1f %5.2fx %6.1f  %14.3f %5.3f %3d  %15.3f %5.3f %3d  %5.1f%% %5.1f%%",
                            median(sparseMs[b]), median(ratios[b]), median(coarseMs[b]), black.over8, black.over32,
                            black.most, before.over8, before.over32, before.most, 100 * steps[0] / fullSteps[0],
                            100 * steps[1] / fullSteps[1]);
            }
            std::printf("\n");
            std::fflush(stdout);
        }
    }
    return 0;
}
