/*
 * Fills an image row by row from a generator seeded by both dimensions, so 1280x720 and 720x1280
 * start from different seeds.
 */
#include "noisepicture.h"

#include <QRandomGenerator>

QImage NoisePicture::make(const QSize &size)
{
    QRandomGenerator random(quint32(size.width() * 7919 + size.height()));
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = 0xff000000u | (random.generate() & 0xffffffu);
    }
    return image;
}
