/*
 * Draws the flame off screen and reads the pixels back, for comparing shaders and timing them. The
 * constructor builds the pass when there is a GL context; isValid() tells whether it came out as
 * asked. render() then makes or reuses the framebuffer, which renderOver(), readRaw() and
 * readScreen() take as they find it, so it must come before them. A Raw target keeps the shader's
 * own floats, a Screen target the blended 8-bit colours.
 */
#include "flamerenderer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <qopengl.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

static QString readResource(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

#ifndef GL_RGBA32F
#define GL_RGBA32F 0x8814
#endif

FlameRenderer::FlameRenderer(const QString &fragmentSource, Noise noiseSource, FlamePass::Marching marchingPixels)
    : noise(noiseSource), marching(marchingPixels)
{
    // Without a context nothing is built; isValid() is then false and log() says why.
    if (gl.isValid())
        flame.create(fragmentSource.toUtf8(), noise == LookedUp ? FlamePass::LookedUpWherePossible : FlamePass::Computed,
                     marching);
}

FlameRenderer::~FlameRenderer() = default;

QString FlameRenderer::shippedFragmentShader()
{
    return QString::fromUtf8(FlamePass::shippedFragmentShader());
}

QString FlameRenderer::referenceFragmentShader()
{
    // The resource lives in this static library; nothing else would pull in
    // its registration.
    Q_INIT_RESOURCE(reference);
    return readResource(QStringLiteral(":/reference/fullmarch.glsl"));
}

// From the signature to the closing brace at the start of a line.
static const QRegularExpression easingFunction(QStringLiteral(R"(vec3 ease\(vec3 \w+\)\n\{\n.*?\n\}\n)"),
                                               QRegularExpression::DotMatchesEverythingOption);

QString FlameRenderer::easing(const QString &shader)
{
    // Empty when the shader has no such function.
    return easingFunction.match(shader).captured();
}

QString FlameRenderer::withEasing(const QString &shader, const QString &function)
{
    const QRegularExpressionMatch match = easingFunction.match(shader);
    // The replacement must be exactly one whole ease() function: text before or after it would
    // make the match differ from it. A null string reports the failure.
    if (!match.hasMatch() || easing(function) != function)
        return QString();
    QString eased = shader;
    return eased.replace(match.capturedStart(), match.capturedLength(), function);
}

bool FlameRenderer::isValid() const
{
    // A pass that links but computes its noise, or marches in another way than asked, is not
    // valid: results would be credited to the wrong variant.
    return gl.isValid() && flame.isLinked() && (noise == Computed || flame.looksUp()) && flame.marching() == marching;
}

QString FlameRenderer::log() const
{
    if (!gl.isValid())
        return QStringLiteral("no OpenGL context");
    if (noise == LookedUp && !flame.looksUp())
        return QStringLiteral("no noise table: ") + flame.log();
    return flame.log();
}

void FlameRenderer::render(const QSize &size, float time, Target target, int bandRows)
{
    gl.makeCurrent();
    QOpenGLFunctions &f = gl.functions();
    // A change of target needs a new framebuffer even at the same size, as the pixel format
    // differs.
    if (!framebuffer || framebuffer->size() != size || target != currentTarget) {
        framebuffer.reset(new QOpenGLFramebufferObject(size, QOpenGLFramebufferObject::NoAttachment, GL_TEXTURE_2D,
                                                       target == Raw ? GL_RGBA32F : GL_RGBA8));
        currentTarget = target;
    }
    framebuffer->bind();
    f.glClearColor(0, 0, 0, 0);
    f.glClear(GL_COLOR_BUFFER_BIT);
    if (target == Raw) {
        // Blending would mix the colours with the cleared background and lose the shader's own
        // output.
        f.glDisable(GL_BLEND);
    } else {
        f.glEnable(GL_BLEND);
        f.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    if (bandRows <= 0) {
        flame.draw(size, time);
    } else {
        f.glEnable(GL_SCISSOR_TEST);
        // Each band draws the whole flame, cut down to its rows by the scissor, and is finished
        // before the next starts. For 100 rows in bands of 30 they start at 0, 30, 60 and 90; the
        // last one is cut off by the target's edge.
        for (int row = 0; row < size.height(); row += bandRows) {
            f.glScissor(0, row, size.width(), bandRows);
            flame.draw(size, time);
            f.glFinish();
        }
        // glClear obeys the scissor too: left on, it would make the next frame clear the last band
        // alone.
        f.glDisable(GL_SCISSOR_TEST);
    }
    // Waits for the GPU, so that the times taken in medianFrameMs() cover the drawing and not just
    // the queuing of commands.
    f.glFinish();
}

void FlameRenderer::renderOver(float time)
{
    gl.makeCurrent();
    QOpenGLFunctions &f = gl.functions();
    // Nothing is cleared: the new frame is blended over what the target already holds.
    framebuffer->bind();
    f.glEnable(GL_BLEND);
    f.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    flame.draw(framebuffer->size(), time);
    f.glFinish();
}

double FlameRenderer::medianFrameMs(const QSize &size, int frames, int bandRows)
{
    std::vector<double> times;
    float time = 1.0f;
    render(size, time, Screen, bandRows);    // warm-up: shader compilation, target allocation
    // frames must be at least 1, as at() throws on an empty list.
    for (int i = 0; i < frames; ++i) {
        QElapsedTimer timer;
        timer.start();
        time += 0.0125f;
        render(size, time, Screen, bandRows);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    // For an even number this is the upper of the two middle values: the third smallest of 4.
    return times.at(times.size() / 2);
}

QVector<QVector4D> FlameRenderer::readRaw()
{
    gl.makeCurrent();
    QVector<QVector4D> pixels(framebuffer->width() * framebuffer->height());
    framebuffer->bind();
    // Rows come bottom first: pixel (x, y), with y counted from the bottom, is at y * width + x.
    gl.functions().glReadPixels(0, 0, framebuffer->width(), framebuffer->height(), GL_RGBA, GL_FLOAT,
                                pixels.data());
    return pixels;
}

float FlameRenderer::difference(const QVector4D &a, const QVector4D &b)
{
    float largest = 0;
    for (int c = 0; c < 4; ++c) {
        // Tested apart because std::max would pass over a NaN and hide it; infinity exceeds every
        // finite tolerance.
        if (std::isnan(a[c]) || std::isnan(b[c]))
            return std::numeric_limits<float>::infinity();
        // Clamped as a screen would: 1.5 against 1.0 is no difference.
        largest = std::max(largest, std::abs(std::clamp(a[c], 0.0f, 1.0f) - std::clamp(b[c], 0.0f, 1.0f)));
    }
    return largest;
}

int FlameRenderer::notANumber(const QVector<QVector4D> &pixels)
{
    // Counts pixels, not channels: one with four NaNs counts once.
    return int(std::count_if(pixels.begin(), pixels.end(), [](const QVector4D &pixel) {
        return std::isnan(pixel.x()) || std::isnan(pixel.y()) || std::isnan(pixel.z()) || std::isnan(pixel.w());
    }));
}

QImage FlameRenderer::readScreen()
{
    gl.makeCurrent();
    // The colour channels as blended reach the screen; the alpha does not.
    QImage image(framebuffer->size(), QImage::Format_RGBA8888);
    framebuffer->bind();
    // Four bytes a pixel keep each row a multiple of 4 long, so GL's default row alignment fits
    // the image's lines.
    gl.functions().glReadPixels(0, 0, image.width(), image.height(), GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
    for (int y = 0; y < image.height(); ++y) {
        auto *line = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x)
            line[4 * x + 3] = 0xff;
    }
    // GL gives the bottom row first, QImage keeps the top row first, hence the flip.
    return image.mirrored().convertToFormat(QImage::Format_RGB32);
}
