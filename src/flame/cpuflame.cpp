#include "cpuflame.h"

#include <QSemaphore>

#include <xsimd/xsimd.hpp>

#include <algorithm>
#include <cmath>

namespace {

// As in fragment.glsl: the lattice's repeat along y, and the noise table.
constexpr float rowBase = -320.0f;
constexpr float rowPeriod = 4096.0f;
constexpr int firstKey = -32768;
constexpr int tableWidth = 512;
// The table holds the texels' four values as one row of keys: texel n's
// are those of the keys n, n + 1, n + 21 and n + 22 from firstKey.
constexpr int tableKeys = tableWidth * tableWidth + 22;

constexpr float eps = 0.02f;
constexpr int steps = 64;

using Floats = xsimd::batch<float>;
using Ints = xsimd::batch<int32_t>;
using Mask = Floats::batch_bool_type;
constexpr int lanes = int(Floats::size);

// The built-in linear blend, x (1 - a) + y a.
template <typename T>
inline T mix(const T &x, const T &y, const T &a)
{
    return x * (T(1.0f) - a) + y * a;
}

struct Vector
{
    Floats x, y, z;
};

inline Floats length(const Floats &x, const Floats &y, const Floats &z)
{
    return xsimd::sqrt(x * x + y * y + z * z);
}

// The easing across a cell: the shader's polynomial, term for term.
inline Floats ease(const Floats &f)
{
    const Floats x = f - 0.5f;
    const Floats x2 = x * x;
    return 0.5f
        + x * (1.5707963f + x2 * (-2.5838564f + x2 * (1.2750820f + x2 * (-0.2996323f + x2 * 0.0410729f))));
}

// GLSL's mod: x - y floor(x / y).
inline Floats glslMod(const Floats &x, float y)
{
    return x - y * xsimd::floor(x / y);
}

class Marcher
{
public:
    Marcher(const float *table, float time)
        : h(table), shift(2.0f * time)
    {
    }

    // The four lattice values of the texel that holds key k: as a texture
    // lookup clamped to the table's edge, rows clamped, columns wrapped.
    void lattice(const Floats &k, Floats (&values)[4]) const
    {
        const Ints n = xsimd::to_int(k) - firstKey;
        const Ints row = xsimd::max(xsimd::min(n >> 9, Ints(tableWidth - 1)), Ints(0));
        const Ints texel = row * tableWidth + (n & (tableWidth - 1));
        values[0] = Floats::gather(h, texel);
        values[1] = Floats::gather(h + 1, texel);
        values[2] = Floats::gather(h + 21, texel);
        values[3] = Floats::gather(h + 22, texel);
    }

    Floats noise(const Floats &px, const Floats &py, const Floats &pz) const
    {
        const Floats ix = xsimd::floor(px), iy = xsimd::floor(py), iz = xsimd::floor(pz);
        const Floats fx = ease(px - ix), fy = ease(py - iy), fz = ease(pz - iz);
        const Floats row0 = glslMod(iy - rowBase, rowPeriod) + rowBase;
        const Floats row1 = glslMod((iy + 1.0f) - rowBase, rowPeriod) + rowBase;
        const Floats base = ix + 0.0f;
        Floats nearValues[4], farValues[4];
        lattice(base + 57.0f * row0 + 21.0f * iz, nearValues);
        lattice(base + 57.0f * row1 + 21.0f * iz, farValues);
        const Floats e0 = mix(nearValues[0], nearValues[1], fx);
        const Floats e1 = mix(farValues[0], farValues[1], fx);
        const Floats e2 = mix(nearValues[2], nearValues[3], fx);
        const Floats e3 = mix(farValues[2], farValues[3], fx);
        return mix(mix(e0, e1, fy), mix(e2, e3, fy), fz);
    }

    Floats flame(const Vector &p) const
    {
        const Floats body = length(0.0f - p.x, -1.0f - 0.5f * p.y, 0.0f - p.z) - 1.0f;
        const Floats n = noise(p.x, p.y + shift, p.z) + 0.5f * noise(3.0f * p.x, 3.0f * p.y, 3.0f * p.z);
        return body + 0.25f * p.y * n;
    }

    Floats scene(const Vector &p) const
    {
        return xsimd::min(100.0f - length(p.x, p.y, p.z), xsimd::abs(flame(p)));
    }

    // The march of fragment.glsl's raymarch(): the end point, and the glow.
    void march(const Vector &direction, Vector &p, Floats &glow) const
    {
        p = { Floats(0.0f), Floats(-2.0f), Floats(4.0f) };
        glow = Floats(0.0f);
        Mask inside(true);
        Floats left = Floats(float(steps));  // the step at which each ray left the sphere
        for (int i = 0; i < steps && xsimd::any(inside); ++i) {
            const Floats d = scene(p);
            const Floats advance = xsimd::select(inside, d + eps, Floats(0.0f));
            p.x += advance * direction.x;
            p.y += advance * direction.y;
            p.z += advance * direction.z;
            glow = xsimd::select(inside && d > 0.0f, Floats(float(i) / 64.0f), glow);
            const Mask leaving = inside && d < 0.0f;
            left = xsimd::select(leaving, Floats(float(i)), left);
            inside = inside && !leaving;
        }
        // Out of the sphere, each ray settles onto it; no noise is needed.
        alignas(64) float x[lanes], y[lanes], z[lanes], dx[lanes], dy[lanes], dz[lanes];
        alignas(64) float leftAt[lanes];
        p.x.store_aligned(x);
        p.y.store_aligned(y);
        p.z.store_aligned(z);
        direction.x.store_aligned(dx);
        direction.y.store_aligned(dy);
        direction.z.store_aligned(dz);
        left.store_aligned(leftAt);
        for (int lane = 0; lane < lanes; ++lane) {
            for (int i = int(leftAt[lane]) + 1; i < steps; ++i) {
                const float step = 100.0f - std::sqrt(x[lane] * x[lane] + y[lane] * y[lane] + z[lane] * z[lane]) + eps;
                x[lane] += step * dx[lane];
                y[lane] += step * dy[lane];
                z[lane] += step * dz[lane];
                if (std::abs(step) < 0.0001f)
                    break;
            }
        }
        p = { Floats::load_aligned(x), Floats::load_aligned(y), Floats::load_aligned(z) };
    }

private:
    const float *h;
    const float shift;
};

// A colour channel as the framebuffer takes it: clamped, then the nearest
// of 256 levels.
inline Ints toLevel(const Floats &value)
{
    return xsimd::nearbyint_as_int(xsimd::min(xsimd::max(value, Floats(0.0f)), Floats(1.0f)) * 255.0f);
}

// The product of two levels, as a level: x y / 255 to the nearest.
inline int product(int x, int y)
{
    const int t = x * y + 0x80;
    return (t + (t >> 8)) >> 8;
}

// One row of the frame: the shader's main() for each pixel, blended over
// the row as it is, source colour by its alpha.
void drawRow(const float *table, float time, QRgb *line, int width, int height, int row)
{
    const Marcher marcher(table, time);
    const float w = float(width), hgt = float(height);
    const float fragY = float(row) + 0.5f;
    const Floats uy = 2.0f * Floats(fragY) / hgt - 1.0f;
    alignas(64) float offsets[lanes];
    for (int lane = 0; lane < lanes; ++lane)
        offsets[lane] = float(lane);
    const Floats laneOffsets = Floats::load_aligned(offsets);
    for (int x = 0; x < width; x += lanes) {
        const Floats fragX = Floats(float(x) + 0.5f) + laneOffsets;
        Floats ux = 2.0f * fragX / w - 1.0f;
        ux *= w / hgt;
        Vector direction = { 1.6f * ux, -uy, Floats(-1.5f) };
        const Floats norm = length(direction.x, direction.y, direction.z);
        direction = { direction.x / norm, direction.y / norm, direction.z / norm };

        Vector end;
        Floats glow;
        marcher.march(direction, end, glow);

        const Floats t = 0.4f + 0.02f * end.y;
        const Floats twice = 2.0f * glow;
        const Floats weight = (twice * twice) * (twice * twice);
        const Floats red = mix(Floats(1.0f), Floats(0.1f), t) * weight;
        const Floats green = Floats(0.5f) * weight;
        const Floats blue = mix(Floats(0.1f), Floats(1.0f), t) * weight;

        alignas(64) int32_t r[lanes], g[lanes], b[lanes], a[lanes];
        toLevel(red).store_aligned(r);
        toLevel(green).store_aligned(g);
        toLevel(blue).store_aligned(b);
        toLevel(weight).store_aligned(a);
        const int count = std::min(lanes, width - x);
        for (int lane = 0; lane < count; ++lane) {
            const QRgb below = line[x + lane];
            const auto blend = [&](int source, int under) {
                return std::min(product(source, a[lane]) + product(under, 255 - a[lane]), 255);
            };
            line[x + lane] = qRgb(blend(r[lane], qRed(below)), blend(g[lane], qGreen(below)),
                                  blend(b[lane], qBlue(below)));
        }
    }
}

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

} // namespace

CpuFlame::CpuFlame()
    : table(tableKeys)
{
    for (int n = 0; n < tableKeys; ++n)
        table[n] = latticeValue(float(firstKey + n));
    pool.setMaxThreadCount(std::max(QThread::idealThreadCount() - 1, 1));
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

// The rows go to the cores in turn, the caller's among them: the flame's
// costly rows lie together.
void CpuFlame::draw(QImage &frame, float time, int firstRow, int rows)
{
    const int width = frame.width(), height = frame.height();
    rows = std::min(rows, height - firstRow);
    if (rows <= 0 || width <= 0)
        return;
    const int workers = std::min(pool.maxThreadCount() + 1, rows);
    QSemaphore done;
    const float *values = table.constData();
    // Detached once, here: the workers only write the pixels.
    uchar *const pixels = frame.bits();
    const qsizetype stride = frame.bytesPerLine();
    const auto drawShare = [&](int share) {
        for (int row = firstRow + share; row < firstRow + rows; row += workers)
            drawRow(values, time, reinterpret_cast<QRgb *>(pixels + stride * (height - 1 - row)), width, height, row);
    };
    for (int share = 1; share < workers; ++share)
        pool.start([&, share] {
            drawShare(share);
            done.release();
        });
    drawShare(0);
    done.acquire(workers - 1);
}
