#include "cpuflame.h"

#include "flamerows.h"
#include "platform/usablecores.h"
#include "platform/vectorunit.h"

#include <QSemaphore>

#include <algorithm>
#include <atomic>
#include <cmath>

#ifdef TARNWICK_AVX2_ROWS
// flamerows_avx2.cpp: eight pixels at once.
void drawFlameRowAvx2(const float *table, float time, quint32 *pixels, int start, int end, int width, int height,
                      int row, const quint8 *agreed, int block);
void drawCoarseRowAvx2(const float *table, float time, quint8 *samples, int count, int width, int height, int row,
                       int block);
#endif
#ifdef TARNWICK_AVX512_ROWS
// flamerows_avx512.cpp: sixteen pixels at once.
void drawFlameRowAvx512(const float *table, float time, quint32 *pixels, int start, int end, int width, int height,
                        int row, const quint8 *agreed, int block);
void drawCoarseRowAvx512(const float *table, float time, quint8 *samples, int count, int width, int height, int row,
                         int block);
#endif

namespace {

using flamerows::firstKey;
using flamerows::settledOnSphere;
using flamerows::tableTexels;
using flamerows::texelValues;

// Sine and cosine in single precision as Mesa's software rasteriser
// computes them for a shader (Cephes' reduction by pi/4 in three parts and
// its two polynomials, each step a fused multiply-add): the lattice values
// come out to the bit as the shader's own on llvmpipe, and within a unit
// in the last place of the exact ones anywhere.
float sineOrCosine(float a, bool cosine)
{
    const float x = std::abs(a);
    const int32_t octant = (int32_t(x * 1.27323954473516f) + 1) & ~1;    // 4/pi
    const float y = float(octant);
    const int32_t quadrant = cosine ? octant - 2 : octant;
    const bool negative = cosine ? (quadrant & 4) == 0 : std::signbit(a) != ((octant & 4) != 0);
    const float r = std::fma(y, -3.77489497744594108e-8f,
                             std::fma(y, -2.4187564849853515625e-4f, std::fma(y, -0.78515625f, x)));
    const float z = r * r;
    float value;
    if ((quadrant & 2) == 0) {
        const float p = std::fma(std::fma(z, -1.9515295891e-4f, 8.3321608736e-3f), z, -1.6666654611e-1f);
        value = std::fma(p * z, r, r);
    } else {
        const float p = std::fma(std::fma(z, 2.443315711809948e-5f, -1.388731625493765e-3f), z, 4.166664568298827e-2f);
        value = std::fma(z, -0.5f, p * z * z) + 1.0f;
    }
    return std::clamp(negative ? -value : value, -1.0f, 1.0f);
}

float sine(float a)
{
    return sineOrCosine(a, false);
}

float cosine(float a)
{
    return sineOrCosine(a, true);
}

// The lattice values of every texel the flame can meet, each texel's four
// together; 4 MB, the same for every view, made once.
const QVector<float> &texelTable()
{
    static const QVector<float> table = [] {
        constexpr int offsets[texelValues] = { 0, 1, 21, 22 };
        QVector<float> keys(tableTexels + offsets[texelValues - 1]);
        for (int n = 0; n < keys.size(); ++n)
            keys[n] = CpuFlame::latticeValue(float(firstKey + n));
        QVector<float> texels(tableTexels * texelValues);
        for (int texel = 0; texel < tableTexels; ++texel) {
            for (int value = 0; value < texelValues; ++value)
                texels[texel * texelValues + value] = keys[texel + offsets[value]];
        }
        return texels;
    }();
    return table;
}

// The pixels a side of the sparse march's blocks, as on the driver.
constexpr int blockPixels = 8;
// Rays that miss the flame leave the sphere within ten steps, where a step
// changes a pixel by less than three levels (blockagreement.glsl).
constexpr int faintSteps = 10;
constexpr quint8 marches = 255;

} // namespace

CpuFlame::CpuFlame(Vectors vectors, Marching marching)
    : table(texelTable())
    , sparse(marching == Sparse)
{
    using EveryProcessor = flamerows::Kernel<xsimd::default_arch>;
    drawRow = EveryProcessor::draw;
    drawCoarse = EveryProcessor::coarse;
    rowLanes = EveryProcessor::lanes;
#ifdef TARNWICK_AVX2_ROWS
    if (vectors != Baseline && VectorUnit::hasAvx2()) {
        drawRow = drawFlameRowAvx2;
        drawCoarse = drawCoarseRowAvx2;
        rowLanes = 8;
    }
#endif
#ifdef TARNWICK_AVX512_ROWS
    if (vectors == Widest && VectorUnit::hasAvx512()) {
        drawRow = drawFlameRowAvx512;
        drawCoarse = drawCoarseRowAvx512;
        rowLanes = 16;
    }
#endif
    Q_UNUSED(vectors)
    pool.setMaxThreadCount(UsableCores::poolThreads());
    pool.setExpiryTimeout(-1);
}

CpuFlame::~CpuFlame()
{
    pool.waitForDone();
}

float CpuFlame::latticeValue(float key)
{
    return sine(key * cosine(key));
}

// Each core takes the next piece as it finishes one: pieces cost what their
// pixels cost, and none waits for another while any piece is left.
template <typename Share>
void CpuFlame::shareOut(int count, const Share &share)
{
    const int workers = std::min(pool.maxThreadCount() + 1, count);
    std::atomic<int> next { 0 };
    QSemaphore done;
    const auto drawShare = [&] {
        for (int index = next.fetch_add(1, std::memory_order_relaxed); index < count;
             index = next.fetch_add(1, std::memory_order_relaxed))
            share(index);
    };
    for (int worker = 1; worker < workers; ++worker)
        pool.start([&] {
            drawShare();
            done.release();
        });
    drawShare();
    done.acquire(workers - 1);
}

// blockagreement.glsl's rule: a block's pixels take the mean of its four
// corners' steps where the sixteen samples around it (clamped to the
// frame's edge) all settled onto the sphere and agree, or all are faint.
void CpuFlame::agreeOnBlocks(const QSize &pixels, float time)
{
    if (pixels == agreedPixels && time == agreedTime)
        return;
    const int blocksWide = (pixels.width() + blockPixels - 1) / blockPixels;
    const int blocksHigh = (pixels.height() + blockPixels - 1) / blockPixels;
    const int cornersWide = blocksWide + 1, cornersHigh = blocksHigh + 1;
    samples.resize(cornersWide * cornersHigh);
    agreed.resize(blocksWide * blocksHigh);
    quint8 *const corners = samples.data();
    quint8 *const blocks = agreed.data();
    shareOut(cornersHigh, [&](int row) {
        drawCoarse(table.constData(), time, corners + row * cornersWide, cornersWide, pixels.width(), pixels.height(),
                   row, blockPixels);
    });
    // Each row of blocks reads the four rows of corners around it, all
    // marched by now.
    shareOut(blocksHigh, [&](int j) {
        for (int i = 0; i < blocksWide; ++i) {
            int lowest = 63, highest = 0, cornerSum = 0;
            bool settled = true;
            for (int dj = -1; dj <= 2; ++dj) {
                const int y = std::clamp(j + dj, 0, cornersHigh - 1);
                for (int di = -1; di <= 2; ++di) {
                    const quint8 sample = corners[y * cornersWide + std::clamp(i + di, 0, cornersWide - 1)];
                    const int step = sample & ~settledOnSphere;
                    lowest = std::min(lowest, step);
                    highest = std::max(highest, step);
                    settled = settled && (sample & settledOnSphere);
                    if (di >= 0 && di <= 1 && dj >= 0 && dj <= 1)
                        cornerSum += step;
                }
            }
            const bool taken = settled && (highest == lowest || highest <= faintSteps);
            blocks[j * blocksWide + i] = taken ? quint8((cornerSum + 2) / 4) : marches;
        }
    });
    agreedPixels = pixels;
    agreedTime = time;
}

// The band's pieces go to the cores as they come free, the caller's among
// them: the flame's costly rows lie together. A piece is a row, or a part
// of one where the band has fewer rows than there are cores: a band of a
// single row, on a large screen or a slow machine, still takes every core.
void CpuFlame::draw(QImage &frame, float time, int firstRow, int rows)
{
    const int width = frame.width(), height = frame.height();
    rows = std::min(rows, height - firstRow);
    if (rows <= 0 || width <= 0)
        return;
    if (sparse)
        agreeOnBlocks(frame.size(), time);
    const int cores = pool.maxThreadCount() + 1;
    const int lanesPerRow = (width + rowLanes - 1) / rowLanes;
    const int piecesPerRow = std::min((cores + rows - 1) / rows, lanesPerRow);
    const int pieceWidth = (lanesPerRow + piecesPerRow - 1) / piecesPerRow * rowLanes;
    const float *values = table.constData();
    const int blocksWide = (width + blockPixels - 1) / blockPixels;
    // Detached once, here: the workers only write the pixels.
    uchar *const pixels = frame.bits();
    const qsizetype stride = frame.bytesPerLine();
    shareOut(rows * piecesPerRow, [&](int piece) {
        const int row = firstRow + piece / piecesPerRow;
        const int start = piece % piecesPerRow * pieceWidth;
        auto *line = reinterpret_cast<QRgb *>(pixels + stride * (height - 1 - row));
        const quint8 *rowBlocks = sparse ? agreed.constData() + row / blockPixels * blocksWide : nullptr;
        drawRow(values, time, line, start, std::min(start + pieceWidth, width), width, height, row, rowBlocks,
                blockPixels);
    });
}
