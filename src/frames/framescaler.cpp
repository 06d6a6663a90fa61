#include "framescaler.h"

#include "platform/usablecores.h"

#include <QSemaphore>

#include <algorithm>
#include <cstring>

namespace {

// Blends two opaque 32-bit pixels, two channels at a time in the halves of
// a word: the second weighs weight/256, each channel rounded to a level.
inline quint32 blend(quint32 a, quint32 b, quint32 weight)
{
    const quint32 keep = 256 - weight;
    const quint32 redBlue = ((a & 0x00ff00ffu) * keep + (b & 0x00ff00ffu) * weight + 0x00800080u) >> 8;
    const quint32 alphaGreen = ((a >> 8 & 0x00ff00ffu) * keep + (b >> 8 & 0x00ff00ffu) * weight + 0x00800080u) >> 8;
    return (redBlue & 0x00ff00ffu) | (alphaGreen & 0x00ff00ffu) << 8;
}

} // namespace

FrameScaler::FrameScaler()
{
    pool.setMaxThreadCount(UsableCores::poolThreads());
    pool.setExpiryTimeout(-1);
    rowBuffers.resize(size_t(pool.maxThreadCount()) + 1);
}

FrameScaler::~FrameScaler()
{
    pool.waitForDone();
}

bool FrameScaler::writes(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32
        || format == QImage::Format_ARGB32_Premultiplied;
}

// A pixel's centre, (i + 1/2) * from / to in the smaller frame's pixels,
// lies past the centre of the first of the two pixels it falls between by
// the second's weight; before the first centre or past the last, on the
// edge pixel alone. Counted in 65536ths of a pixel.
void FrameScaler::fitTaps(std::vector<Tap> &taps, int from, int to)
{
    taps.resize(size_t(to));
    for (int i = 0; i < to; ++i) {
        const qint64 centre = ((2 * qint64(i) + 1) * from * 65536) / (2 * qint64(to)) - 32768;
        const qint64 clamped = std::clamp<qint64>(centre, 0, qint64(from - 1) * 65536);
        const int first = int(clamped >> 16);
        taps[size_t(i)] = { first, std::min(first + 1, from - 1), quint32(clamped >> 8 & 0xff) };
    }
}

void FrameScaler::scale(const QImage &frame, QImage &picture)
{
    const int width = picture.width(), height = picture.height();
    if (frame.isNull() || picture.isNull())
        return;
    if (frame.size() == picture.size()) {
        const size_t rowBytes = size_t(width) * 4;
        for (int y = 0; y < height; ++y)
            std::memcpy(picture.scanLine(y), frame.constScanLine(y), rowBytes);
        return;
    }
    if (frame.size() != tapsFrom || picture.size() != tapsTo) {
        fitTaps(columns, frame.width(), width);
        fitTaps(rows, frame.height(), height);
        tapsFrom = frame.size();
        tapsTo = picture.size();
    }
    // Detached once, here: the workers only write the pixels.
    uchar *const pixels = picture.bits();
    const qsizetype stride = picture.bytesPerLine();
    const int workers = int(std::min<size_t>(rowBuffers.size(), size_t(height)));
    QSemaphore done;
    for (int worker = 1; worker < workers; ++worker)
        pool.start([&, worker] {
            scaleRows(frame, pixels, stride, width, height * worker / workers, height * (worker + 1) / workers,
                      rowBuffers[size_t(worker)]);
            done.release();
        });
    scaleRows(frame, pixels, stride, width, 0, height / workers, rowBuffers[0]);
    done.acquire(workers - 1);
}

// Each row blends the frame's two rows nearest to it, then each pixel the
// two of that blend nearest to it.
void FrameScaler::scaleRows(const QImage &frame, uchar *pixels, qsizetype stride, int width, int firstRow, int endRow,
                            std::vector<quint32> &blended) const
{
    const int frameWidth = frame.width();
    blended.resize(size_t(frameWidth));
    const Tap *column = columns.data();
    for (int y = firstRow; y < endRow; ++y) {
        const Tap &row = rows[size_t(y)];
        const auto *above = reinterpret_cast<const quint32 *>(frame.constScanLine(row.first));
        const auto *below = reinterpret_cast<const quint32 *>(frame.constScanLine(row.second));
        for (int x = 0; x < frameWidth; ++x)
            blended[size_t(x)] = blend(above[x], below[x], row.weight);
        auto *line = reinterpret_cast<quint32 *>(pixels + stride * y);
        for (int x = 0; x < width; ++x)
            line[x] = blend(blended[size_t(column[x].first)], blended[size_t(column[x].second)], column[x].weight);
    }
}
