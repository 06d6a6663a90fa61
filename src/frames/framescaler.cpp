#include "framescaler.h"

#include "platform/usablecores.h"
#include "platform/vectorunit.h"
#include "scalerrows.h"

#include <QSemaphore>

#include <algorithm>
#include <cstring>

#ifdef TARNWICK_AVX2_ROWS
// scalerrows_avx2.cpp: eight pixels at once.
void scaleRowsAvx2(const FrameScaler::Rows &rows, int firstRow, int endRow, quint32 *blended);
#endif

namespace {

// Into pixels of this stride, detached already, since several cores copy
// at once.
void copyRows(const QImage &frame, uchar *pixels, qsizetype stride, int firstRow, int endRow)
{
    const size_t rowBytes = size_t(frame.width()) * 4;
    for (int y = firstRow; y < endRow; ++y)
        std::memcpy(pixels + stride * y, frame.constScanLine(y), rowBytes);
}

} // namespace

FrameScaler::FrameScaler(Vectors vectors)
{
    using EveryProcessor = scalerrows::Kernel<xsimd::default_arch>;
    scaleRows = EveryProcessor::scale;
    rowLanes = EveryProcessor::lanes;
#ifdef TARNWICK_AVX2_ROWS
    if (vectors == Widest && VectorUnit::hasAvx2()) {
        scaleRows = scaleRowsAvx2;
        rowLanes = 8;
    }
#else
    Q_UNUSED(vectors)
#endif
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

// A centre on the last pixel lies on it alone: where the second pixel is
// not the next one, it weighs nothing. Scaled up, the columns of a vector
// step through the frame a pixel at most at a time, so their first pixels
// lie within a vector of the frame's.
FrameScaler::Rows FrameScaler::fit(const QImage &frame, QImage &picture)
{
    const int width = picture.width();
    if (frame.size() != tapsFrom || picture.size() != tapsTo) {
        fitTaps(columns, frame.width(), width);
        fitTaps(rows, frame.height(), picture.height());
        const size_t padded = size_t((width + rowLanes - 1) / rowLanes * rowLanes);
        firsts.resize(padded);
        offsets.resize(padded);
        weights.resize(padded);
        offsetsNear = true;
        for (size_t x = 0; x < padded; ++x) {
            const bool column = x < size_t(width);
            firsts[x] = columns[column ? x : size_t(width) - 1].first;
            offsets[x] = firsts[x] - firsts[x / size_t(rowLanes) * size_t(rowLanes)];
            weights[x] = column ? columns[x].weight * 0x10001u : 0;
            offsetsNear = offsetsNear && offsets[x] < rowLanes;
        }
        tapsFrom = frame.size();
        tapsTo = picture.size();
    }
    for (std::vector<quint32> &buffer : rowBuffers)
        buffer.resize(size_t(frame.width() + 2 * rowLanes));
    // Detached once, here: the workers only write the pixels.
    return { frame.constBits(), frame.bytesPerLine(), frame.width(), picture.bits(), picture.bytesPerLine(), width,
             rows.data(), firsts.data(), offsets.data(), weights.data(), offsetsNear };
}

// A frame of the picture's size is copied, by every core too: a whole
// frame at 3840x2160 is 33 MB.
void FrameScaler::scale(const QImage &frame, QImage &picture)
{
    const int height = picture.height();
    if (frame.isNull() || picture.isNull())
        return;
    const bool copied = frame.size() == picture.size();
    const Rows work = copied ? Rows {} : fit(frame, picture);
    // Detached once, here: the workers only write the pixels.
    uchar *const pixels = picture.bits();
    const qsizetype stride = picture.bytesPerLine();
    const auto share = [&](int worker, int firstRow, int endRow) {
        if (copied)
            copyRows(frame, pixels, stride, firstRow, endRow);
        else
            scaleRows(work, firstRow, endRow, rowBuffers[size_t(worker)].data());
    };
    const int workers = int(std::min<size_t>(rowBuffers.size(), size_t(height)));
    QSemaphore done;
    for (int worker = 1; worker < workers; ++worker)
        pool.start([&, worker] {
            share(worker, height * worker / workers, height * (worker + 1) / workers);
            done.release();
        });
    share(0, 0, height / workers);
    done.acquire(workers - 1);
}

void FrameScaler::scale(const QImage &frame, QImage &picture, int firstRow, int endRow)
{
    firstRow = std::max(firstRow, 0);
    endRow = std::min(endRow, picture.height());
    if (frame.isNull() || picture.isNull() || firstRow >= endRow)
        return;
    if (frame.size() == picture.size()) {
        copyRows(frame, picture.bits(), picture.bytesPerLine(), firstRow, endRow);
        return;
    }
    const Rows work = fit(frame, picture);
    scaleRows(work, firstRow, endRow, rowBuffers[0].data());
}
