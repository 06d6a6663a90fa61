/*
 * Resizes a 32-bit image by blending the two nearest pixels along each axis. fitTaps() works out
 * the source pixels and weights once per axis; scale() then blends two source rows into a scratch
 * row, and that row's pixels into the output. Each pass rounds, so swapping them could change the
 * lowest bits.
 */
#include "scalarscaler.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

struct Tap
{
    int first;
    int second;
    quint32 weight;
};

// The second pixel weighs weight/256, each channel rounded to a level.
quint32 blend(quint32 a, quint32 b, quint32 weight)
{
    // The weights sum to 256, so a channel reaches at most 255 * 256 + 128 = 65408 and never
    // carries into its neighbour. Levels 10 and 20 at weight 64 give (1920 + 1280 + 128) >> 8 =
    // 13.
    const quint32 keep = 256 - weight;
    const quint32 redBlue = ((a & 0x00ff00ffu) * keep + (b & 0x00ff00ffu) * weight + 0x00800080u) >> 8;
    const quint32 alphaGreen = ((a >> 8 & 0x00ff00ffu) * keep + (b >> 8 & 0x00ff00ffu) * weight + 0x00800080u) >> 8;
    return (redBlue & 0x00ff00ffu) | (alphaGreen & 0x00ff00ffu) << 8;
}

// In 65536ths of a pixel: a centre before the first or past the last lies
// on the edge pixel alone.
std::vector<Tap> fitTaps(int from, int to)
{
    std::vector<Tap> taps(static_cast<size_t>(to));
    for (int i = 0; i < to; ++i) {
        // From 2 pixels to 4, i = 1 gives 49152 - 32768 = 16384, a quarter pixel: first 0, weight
        // 64. For i = 3, 81920 is clamped to 65536, so both taps are pixel 1.
        const qint64 centre = ((2 * qint64(i) + 1) * from * 65536) / (2 * qint64(to)) - 32768;
        const qint64 clamped = std::clamp<qint64>(centre, 0, qint64(from - 1) * 65536);
        const int first = int(clamped >> 16);
        taps[size_t(i)] = { first, std::min(first + 1, from - 1), quint32(clamped >> 8 & 0xff) };
    }
    return taps;
}

} // namespace

void ScalarScaler::scale(const QImage &frame, QImage &picture)
{
    const int width = picture.width(), height = picture.height();
    if (frame.isNull() || picture.isNull())
        return;
    // Equal sizes would give every tap weight 0, so copying the rows yields the same pixels.
    if (frame.size() == picture.size()) {
        for (int y = 0; y < height; ++y)
            std::memcpy(picture.scanLine(y), frame.constScanLine(y), size_t(width) * 4);
        return;
    }
    const std::vector<Tap> columns = fitTaps(frame.width(), width);
    const std::vector<Tap> rows = fitTaps(frame.height(), height);
    std::vector<quint32> blended(size_t(frame.width()));
    for (int y = 0; y < height; ++y) {
        const Tap &row = rows[size_t(y)];
        const auto *above = reinterpret_cast<const quint32 *>(frame.constScanLine(row.first));
        const auto *below = reinterpret_cast<const quint32 *>(frame.constScanLine(row.second));
        for (int x = 0; x < frame.width(); ++x)
            blended[size_t(x)] = blend(above[x], below[x], row.weight);
        auto *line = reinterpret_cast<quint32 *>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const Tap &column = columns[size_t(x)];
            line[x] = blend(blended[size_t(column.first)], blended[size_t(column.second)], column.weight);
        }
    }
}
