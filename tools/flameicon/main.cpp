// flameicon <folder>: renders the flame with the program's own shaders and
// writes the icon's pictures, the flame on a black tile, into <folder>: tarnwick-<size>.png for each size
// and tarnwick.ico with all of them. Needs an X display with OpenGL.

#include "iconfile.h"

#include "flamepicture.h"
#include "flamerenderer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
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

// The smallest square around the visible flame, with a little room.
QRect squareAround(const QImage &image)
{
    QRect lit;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (FlamePicture::brightest(image.pixel(x, y)) >= 8)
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
            levels.append(FlamePicture::brightest(image.pixel(x, y)));
    std::sort(levels.begin(), levels.end());
    const int top = std::max(1, levels.at(levels.size() * 99 / 100));
    QImage result = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < result.height(); ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x) {
            const int level = FlamePicture::brightest(row[x]);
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

    FlameRenderer renderer;
    if (!renderer.isValid())
        return fail(QStringLiteral("cannot draw the flame: %1").arg(renderer.log()));
    renderer.render(QSize(renderSize, renderSize), frameTime);
    const QImage flame = renderer.readScreen();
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
