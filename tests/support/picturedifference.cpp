/*
 * Builds a histogram of pixel differences once, in the constructor, and answers later questions by
 * walking its buckets. Buckets 0 to 255 hold real differences, while 256 is filled only for
 * pictures that cannot be compared.
 */
#include "picturedifference.h"

#include <algorithm>
#include <cstdlib>

namespace {

QImage readable(const QImage &image)
{
    if (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32)
        return image;
    return image.convertToFormat(QImage::Format_ARGB32);
}

qint64 area(const QImage &image)
{
    return qint64(image.width()) * image.height();
}

} // namespace

PictureDifference::PictureDifference(const QImage &a, const QImage &b, Channels channels)
{
    compared = !a.isNull() && !b.isNull() && a.size() == b.size();
    if (!compared) {
        // At least 1 even for two null pictures, since the shares divide by total.
        total = std::max({ qint64(1), area(a), area(b) });
        counts[256] = total;
        return;
    }
    total = area(a);
    const QImage first = readable(a), second = readable(b);
    for (int y = 0; y < first.height(); ++y) {
        const QRgb *p = reinterpret_cast<const QRgb *>(first.constScanLine(y));
        const QRgb *q = reinterpret_cast<const QRgb *>(second.constScanLine(y));
        for (int x = 0; x < first.width(); ++x) {
            int off = std::max({ std::abs(qRed(p[x]) - qRed(q[x])), std::abs(qGreen(p[x]) - qGreen(q[x])),
                                 std::abs(qBlue(p[x]) - qBlue(q[x])) });
            if (channels == ColoursAndAlpha)
                off = std::max(off, std::abs(qAlpha(p[x]) - qAlpha(q[x])));
            // Indexed by the worst channel, not a sum: differences of 3, 10 and 0 count once,
            // under 10.
            ++counts[size_t(off)];
        }
    }
}

int PictureDifference::largest() const
{
    int level = 256;
    while (level > 0 && counts[size_t(level)] == 0)
        --level;
    return level;
}

qint64 PictureDifference::offBy(int levels) const
{
    qint64 off = 0;
    // offBy(2) adds buckets 3 to 256. The clamp makes negative levels count all pixels, and 255 or
    // more only bucket 256.
    for (int level = std::clamp(levels, -1, 255) + 1; level <= 256; ++level)
        off += counts[size_t(level)];
    return off;
}
