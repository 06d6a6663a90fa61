// flameicon <folder>: renders the flame with the program's own shaders and
// writes the icon's pictures, the flame on a black tile, into <folder>: tarnwick-<size>.png for each size
// and tarnwick.ico with all of them. Needs an X display with OpenGL.

#include "iconfile.h"

#include "flame/qvgeometryrectangle.h"
#include "march/flamepass.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int renderSize = 768;
constexpr float frameTime = 2.6f;        // a moment with the tongues well apart
constexpr int sizes[] = { 256, 128, 64, 48, 32, 16 };
constexpr double liftGamma = 0.7;

// A pixel's brightest colour channel, 0 to 255.
int brightest(QRgb pixel)
{
    return std::max({ qRed(pixel), qGreen(pixel), qBlue(pixel) });
}

// The flame as the view draws it over black, at frameTime, in a square of
// renderSize pixels; a null image if this display has no OpenGL to draw it.
QImage renderFlame(QString &error)
{
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!context.create() || !context.makeCurrent(&surface)) {
        error = QStringLiteral("no OpenGL context");
        return QImage();
    }
    QvGeometryRectangle quad;
    FlamePass flame(quad);
    if (!flame.create() || !flame.looksUp()) {
        error = flame.isLinked() ? QStringLiteral("no noise table") : flame.log();
        return QImage();
    }
    const QSize size(renderSize, renderSize);
    QOpenGLFramebufferObject framebuffer(size);
    framebuffer.bind();
    QOpenGLFunctions &f = *context.functions();
    f.glClearColor(0, 0, 0, 0);
    f.glClear(GL_COLOR_BUFFER_BIT);
    f.glEnable(GL_BLEND);
    f.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    flame.draw(size, frameTime);

    // The colour channels as they reach the screen; the alpha does not.
    QImage image(size, QImage::Format_RGBA8888);
    f.glReadPixels(0, 0, image.width(), image.height(), GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
    for (int y = 0; y < image.height(); ++y) {
        uchar *line = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x)
            line[4 * x + 3] = 0xff;
    }
    return image.mirrored().convertToFormat(QImage::Format_RGB32);
}

// The smallest square around the visible flame, with a little room.
QRect squareAround(const QImage &image)
{
    QRect lit;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (brightest(image.pixel(x, y)) >= 8)
                lit |= QRect(x, y, 1, 1);
    const int side = std::max(lit.width(), lit.height()) * 108 / 100;
    QRect square(0, 0, side, side);
    square.moveCenter(lit.center());
    return square;
}

// Brightens a picture until its brightest pixels are at full strength
// again (shrinking averages the flame's thin bright rim with the black
// around it), and lifts the faint tongues a little. Hues stay as they are.
QImage brightened(const QImage &image)
{
    QVector<int> levels;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            levels.append(brightest(image.pixel(x, y)));
    std::sort(levels.begin(), levels.end());
    const int top = std::max(1, levels.at(levels.size() * 99 / 100));
    QImage result = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < result.height(); ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x) {
            const int level = brightest(row[x]);
            if (level == 0)
                continue;
            const double normalised = std::min(1.0, double(level) / top);
            const double gain = std::pow(normalised, liftGamma) * 255 / level;
            auto scaled = [gain](int channel) { return std::min(255, int(std::lround(channel * gain))); };
            row[x] = qRgb(scaled(qRed(row[x])), scaled(qGreen(row[x])), scaled(qBlue(row[x])));
        }
    }
    return result;
}

// The flame on the black it is always shown on, as a tile with round corners.
QImage tile(const QImage &flame)
{
    const int size = flame.width();
    QImage icon(flame.size(), QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    const qreal radius = size * 0.18;
    outline.addRoundedRect(QRectF(0, 0, size, size), radius, radius);
    painter.setClipPath(outline);
    painter.drawImage(0, 0, flame);
    painter.end();
    return icon.convertToFormat(QImage::Format_ARGB32);
}

int fail(const QString &message)
{
    QTextStream(stderr) << "flameicon: " << message << '\n';
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (app.arguments().size() != 2)
        return fail(QStringLiteral("usage: flameicon <output folder>"));
    const QDir folder(app.arguments().at(1));
    if (!folder.exists())
        return fail(QStringLiteral("no such folder: %1").arg(folder.path()));

    QString error;
    const QImage flame = renderFlame(error);
    if (flame.isNull())
        return fail(QStringLiteral("cannot draw the flame: %1").arg(error));
    const QImage square = flame.copy(squareAround(flame));

    IconFile icon;
    for (int size : sizes) {
        const QImage picture =
            tile(brightened(square.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
        const QString path = folder.filePath(QStringLiteral("tarnwick-%1.png").arg(size));
        if (!picture.save(path))
            return fail(QStringLiteral("cannot write %1").arg(path));
        icon.addImage(picture);
    }
    QFile ico(folder.filePath(QStringLiteral("tarnwick.ico")));
    if (!ico.open(QIODevice::WriteOnly) || ico.write(icon.toByteArray()) < 0)
        return fail(QStringLiteral("cannot write %1").arg(ico.fileName()));
    return 0;
}
