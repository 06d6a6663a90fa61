// The sparse march against the full one (FlamePass::Sparse, EveryPixel):
// how long a whole frame takes at a few sizes and moments, drawn over the
// frame before as the view draws it, and how near the sparse frame comes to
// the full one of the same time, drawn over the same frame: over black, and
// over the full frame 25 ms before. Then the pixels and the steps through
// the flame that the sparse march takes, against the full march's.
//
//   sparse ms   includes the coarse samples, marched whole; coarse ms is
//               them alone (the frame's first row drawn, no more)
//   >8, >32     the share of the pixels with a colour channel more than 8
//               or 32 levels of 255 off the full frame's; worst: the most
//
// Needs an X display with OpenGL (run it under Xvfb like the tests).
//
//   sparsebench [frames] [WIDTHxHEIGHT...]

#include "flame/flamepass.h"
#include "flame/qtflame.h"
#include "glcontext.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QFile>
#include <QImage>
#include <QOpenGLFramebufferObject>
#include <QRegularExpression>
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

QByteArray replaced(const QByteArray &shader, const char *pattern, const char *replacement)
{
    const QRegularExpression expression(QString::fromLatin1(pattern));
    QString source = QString::fromUtf8(shader);
    if (!expression.match(source).hasMatch()) {
        std::fprintf(stderr, "sparsebench: the shipped shader no longer has %s\n", pattern);
        std::exit(1);
    }
    return source.replace(expression, QString::fromLatin1(replacement)).toUtf8();
}

// The shipped shader with each pixel's steps through the flame in red, and
// in green whether it marched at all.
QByteArray countingSteps(const QByteArray &shader)
{
    QByteArray counting = replaced(shader, R"(vec4 raymarch\(vec3 origin, vec3 direction\))",
                                   "float steps = 0.0;\n\nvec4 raymarch(vec3 origin, vec3 direction)");
    counting = replaced(counting, R"(float d = scene\(p\);)", "float d = scene(p);\n        steps += 1.0;");
    return replaced(counting, R"(gl_FragColor = mix\(vec4\(0\.0\), colour, weight\);)",
                    "gl_FragColor = vec4(steps, steps > 0.0 ? 1.0 : 0.0, 0.0, 1.0);");
}

class Bench
{
public:
    bool create()
    {
        if (!gl.isValid())
            return false;
        QByteArray source = FlamePass::shippedFragmentShader();
        if (qEnvironmentVariableIsSet("SHADER")) {
            QFile file(qEnvironmentVariable("SHADER"));
            file.open(QIODevice::ReadOnly);
            source = file.readAll();
        }
        return full.create() && sparse.create(source, FlamePass::LookedUpWherePossible,
                                              FlamePass::Sparse)
            && sparse.marching() == FlamePass::Sparse && full.looksUp() && sparse.looksUp();
    }
    QString log() const { return full.log() + sparse.log(); }

    void target(const QSize &size, GLenum format = GL_RGBA8)
    {
        gl.makeCurrent();
        if (!framebuffer || framebuffer->size() != size || framebuffer->format().internalTextureFormat() != format)
            framebuffer.reset(new QOpenGLFramebufferObject(size, QOpenGLFramebufferObject::NoAttachment,
                                                           GL_TEXTURE_2D, format));
        framebuffer->bind();
    }
    void clear()
    {
        gl.functions().glClearColor(0, 0, 0, 0);
        gl.functions().glClear(GL_COLOR_BUFFER_BIT);
    }
    // Draws over the target, blended as the view blends, whole or its first
    // row only; done when it returns.
    void draw(FlamePass &pass, float time, int rows = 0)
    {
        QOpenGLFunctions &f = gl.functions();
        f.glEnable(GL_BLEND);
        f.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        if (rows > 0) {
            f.glEnable(GL_SCISSOR_TEST);
            f.glScissor(0, 0, framebuffer->width(), rows);
        }
        pass.draw(framebuffer->size(), time);
        f.glDisable(GL_SCISSOR_TEST);
        f.glFinish();
    }
    double medianMs(FlamePass &pass, const QSize &size, float time, int frames, int rows = 0)
    {
        target(size);
        clear();
        draw(pass, time - 0.0125f, rows);    // warm-up
        std::vector<double> times;
        for (int i = 0; i < frames; ++i) {
            QElapsedTimer timer;
            timer.start();
            draw(pass, time + 0.0125f * float(i), rows);
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        std::sort(times.begin(), times.end());
        return times.at(times.size() / 2);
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
    // The frame at this time over black or over the full frame 25 ms before.
    std::vector<uchar> frame(FlamePass &pass, const QSize &size, float time, bool overBefore)
    {
        target(size);
        clear();
        if (overBefore)
            draw(full, time - 0.0125f);
        draw(pass, time);
        return read();
    }

    GLContext gl;
    FlamePass full;
    FlamePass sparse;
    std::unique_ptr<QOpenGLFramebufferObject> framebuffer;
};

struct Off {
    double over8 = 0, over32 = 0;
    int worst = 0;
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
        off.worst = std::max(off.worst, difference);
    }
    off.over8 *= 100.0 / double(pixels);
    off.over32 *= 100.0 / double(pixels);
    return off;
}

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

    Bench bench;
    if (!bench.create()) {
        std::fprintf(stderr, "sparsebench: cannot draw the flame: %s\n", qPrintable(bench.log()));
        return 1;
    }
    std::printf("%-10s %-7s %8s %9s %8s %6s   %-24s %-24s\n", "size", "moment", "full ms", "sparse ms", "coarse ms",
                "ratio", "over black >8% >32% worst", "over before >8% >32% worst");
    for (const QSize &size : sizes) {
        for (const auto &moment : moments) {
            const float time = QtFlame::animationTime(moment.ms);
            const double fullMs = bench.medianMs(bench.full, size, time, frames);
            const double sparseMs = bench.medianMs(bench.sparse, size, time, frames);
            const double coarseMs = bench.medianMs(bench.sparse, size, time, frames, 1);
            const Off black = compare(bench.frame(bench.full, size, time, false),
                                      bench.frame(bench.sparse, size, time, false));
            const Off before = compare(bench.frame(bench.full, size, time, true),
                                       bench.frame(bench.sparse, size, time, true));
            std::printf("%4dx%-5d %-7s %8.1f %9.1f %9.1f %5.2fx   %7.3f %6.3f %5d   %14.3f %6.3f %5d\n",
                        size.width(), size.height(), moment.name, fullMs, sparseMs, coarseMs, fullMs / sparseMs,
                        black.over8, black.over32, black.worst, before.over8, before.over32, before.worst);
            std::fflush(stdout);
        }
    }

    // The pixels that march and their steps through the flame.
    FlamePass fullCount, sparseCount;
    const QByteArray counting = countingSteps(FlamePass::shippedFragmentShader());
    if (!fullCount.create(counting) || !sparseCount.create(counting, FlamePass::LookedUpWherePossible, FlamePass::Sparse)) {
        std::fprintf(stderr, "sparsebench: cannot count the steps: %s\n", qPrintable(fullCount.log() + sparseCount.log()));
        return 1;
    }
    for (const QSize &size : sizes) {
        for (const auto &moment : moments) {
            const float time = QtFlame::animationTime(moment.ms);
            double counts[2][2] = {};
            FlamePass *passes[2] = { &fullCount, &sparseCount };
            for (int p = 0; p < 2; ++p) {
                bench.target(size, GL_RGBA32F);
                bench.clear();
                bench.gl.functions().glDisable(GL_BLEND);
                passes[p]->draw(size, time);
                for (const QVector4D &pixel : bench.readRaw()) {
                    counts[p][0] += double(pixel.y());
                    counts[p][1] += double(pixel.x());
                }
            }
            if (qEnvironmentVariableIsSet("DUMP")) {
                QImage image(size, QImage::Format_RGB32);
                for (int p = 0; p < 2; ++p) {
                    bench.target(size, GL_RGBA32F);
                    bench.clear();
                    passes[p]->draw(size, time);
                    const QVector<QVector4D> raw = bench.readRaw();
                    for (int y = 0; y < size.height(); ++y)
                        for (int x = 0; x < size.width(); ++x) {
                            const QVector4D &v = raw[y * size.width() + x];
                            image.setPixel(x, size.height() - 1 - y, qRgb(std::min(255, int(v.x() * 4)), int(v.y() * 255), 0));
                        }
                    image.save(QStringLiteral("/tmp/march-%1-%2.png").arg(moment.ms).arg(p));
                }
            }
            std::printf("%4dx%-5d %-7s marched %5.1f%% of the pixels, %5.1f%% of the steps\n", size.width(),
                        size.height(), moment.name, 100 * counts[1][0] / counts[0][0], 100 * counts[1][1] / counts[0][1]);
        }
    }
    return 0;
}
