#ifndef FLAMEROWS_H
#define FLAMEROWS_H

#include <xsimd/xsimd.hpp>

#include <algorithm>
#include <cstdint>

#if defined(__SSE2__) || defined(__AVX2__) || defined(__AVX512F__)
#include <immintrin.h>
#endif

// What CpuFlame draws a row with, for one instruction set: the fragment
// shader's main() for every pixel of the row, several pixels at once, each
// blended over the row as it is. It is compiled once for every instruction
// set the program chooses from as it runs (cpuflame.cpp, flamerows_avx2.cpp),
// in each file's own unnamed namespace and calling nothing inline from
// elsewhere but xsimd's, which are made for each instruction set apart (and
// the compiler's builtins): no code made for a larger instruction set is
// ever shared with code that runs where the processor lacks it.
namespace {

namespace flamerows {

// As in fragment.glsl: the lattice's repeat along y, and the noise table.
constexpr float rowBase = -320.0f;
constexpr float rowPeriod = 4096.0f;
constexpr int firstKey = -32768;
constexpr int tableWidth = 512;
// The table keeps each texel's four values together, as the shader's
// texture does: texel n's are those of the keys n, n + 1, n + 21 and n + 22
// from firstKey, one after the other. A lane's four come in one load.
constexpr int tableTexels = tableWidth * tableWidth;
constexpr int texelValues = 4;

// The four values of each lane's texel, one batch for each: lane by lane,
// for any instruction set; a load a lane and a transpose where the
// instruction set has them (below).
template <class Arch>
void fetchTexels(const float *table, const xsimd::batch<std::int32_t, Arch> &texel,
                 xsimd::batch<float, Arch> (&values)[texelValues])
{
    constexpr int lanes = int(xsimd::batch<float, Arch>::size);
    alignas(64) std::int32_t at[lanes];
    alignas(64) float fetched[texelValues][lanes];
    texel.store_aligned(at);
    for (int lane = 0; lane < lanes; ++lane) {
        for (int value = 0; value < texelValues; ++value)
            fetched[value][lane] = table[texelValues * at[lane] + value];
    }
    for (int value = 0; value < texelValues; ++value)
        values[value] = xsimd::batch<float, Arch>::load_aligned(fetched[value]);
}

#if defined(__SSE2__)
inline void fetchTexels(const float *table, const xsimd::batch<std::int32_t, xsimd::sse2> &texel,
                        xsimd::batch<float, xsimd::sse2> (&values)[texelValues])
{
    alignas(16) std::int32_t at[4];
    texel.store_aligned(at);
    __m128 v0 = _mm_loadu_ps(table + texelValues * at[0]);
    __m128 v1 = _mm_loadu_ps(table + texelValues * at[1]);
    __m128 v2 = _mm_loadu_ps(table + texelValues * at[2]);
    __m128 v3 = _mm_loadu_ps(table + texelValues * at[3]);
    _MM_TRANSPOSE4_PS(v0, v1, v2, v3);
    values[0] = v0;
    values[1] = v1;
    values[2] = v2;
    values[3] = v3;
}
#endif

#if defined(__AVX2__)
// Each 128-bit half holds four lanes' texels, turned from a texel a
// register into a value a register.
inline void fetchTexels(const float *table, const xsimd::batch<std::int32_t, xsimd::avx2> &texel,
                        xsimd::batch<float, xsimd::avx2> (&values)[texelValues])
{
    alignas(32) std::int32_t at[8];
    texel.store_aligned(at);
    const auto lanes = [&](int lane) {
        return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(table + texelValues * at[lane])),
                                    _mm_loadu_ps(table + texelValues * at[lane + 4]), 1);
    };
    const __m256 r0 = lanes(0), r1 = lanes(1), r2 = lanes(2), r3 = lanes(3);
    const __m256 t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpackhi_ps(r0, r1);
    const __m256 t2 = _mm256_unpacklo_ps(r2, r3), t3 = _mm256_unpackhi_ps(r2, r3);
    values[0] = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
    values[1] = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
    values[2] = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
    values[3] = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
}
#endif

#if defined(__AVX512F__)
// Each 128-bit quarter holds four lanes' texels.
inline void fetchTexels(const float *table, const xsimd::batch<std::int32_t, xsimd::avx512f> &texel,
                        xsimd::batch<float, xsimd::avx512f> (&values)[texelValues])
{
    alignas(64) std::int32_t at[16];
    texel.store_aligned(at);
    const auto lanes = [&](int lane) {
        __m512 quarters = _mm512_castps128_ps512(_mm_loadu_ps(table + texelValues * at[lane]));
        quarters = _mm512_insertf32x4(quarters, _mm_loadu_ps(table + texelValues * at[lane + 4]), 1);
        quarters = _mm512_insertf32x4(quarters, _mm_loadu_ps(table + texelValues * at[lane + 8]), 2);
        return _mm512_insertf32x4(quarters, _mm_loadu_ps(table + texelValues * at[lane + 12]), 3);
    };
    const __m512 r0 = lanes(0), r1 = lanes(1), r2 = lanes(2), r3 = lanes(3);
    const __m512 t0 = _mm512_unpacklo_ps(r0, r1), t1 = _mm512_unpackhi_ps(r0, r1);
    const __m512 t2 = _mm512_unpacklo_ps(r2, r3), t3 = _mm512_unpackhi_ps(r2, r3);
    values[0] = _mm512_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
    values[1] = _mm512_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
    values[2] = _mm512_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
    values[3] = _mm512_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
}
#endif

constexpr float eps = 0.02f;
constexpr int steps = 64;
// A coarse sample's flag: its ray settled onto the sphere.
constexpr std::uint8_t settledOnSphere = 0x80;

template <class Arch>
class Kernel
{
public:
    static constexpr int lanes = int(xsimd::batch<float, Arch>::size);

    // Pixels start to end of one row of a frame over what they hold: the
    // row's pixels 0xffRRGGBB, the frame's width and height, the row's
    // number from the bottom. Where agreed is given, it holds a step for
    // each block of this many pixels along the row, and the pixels of a
    // block with a step below 64 take it and meet the sphere where a
    // straight ray does; only the others march (the sparse march).
    static void draw(const float *table, float time, std::uint32_t *pixels, int start, int end, int width,
                     int height, int row, const std::uint8_t *agreed, int block);
    // The coarse samples of a sparse march along one row of block corners:
    // the ray through (i block, row block) for i from 0 to count - 1, its
    // last step inside the sphere, 0 to 63, with settledOnSphere added
    // where it settled onto the sphere.
    static void coarse(const float *table, float time, std::uint8_t *samples, int count, int width, int height,
                       int row, int block);

private:
    using Floats = xsimd::batch<float, Arch>;
    using Ints = xsimd::batch<std::int32_t, Arch>;
    using Mask = typename Floats::batch_bool_type;

    struct Vector
    {
        Floats x, y, z;
    };

    // The built-in linear blend, x (1 - a) + y a.
    static Floats mix(const Floats &x, const Floats &y, const Floats &a) { return x * (Floats(1.0f) - a) + y * a; }
    static Floats length(const Floats &x, const Floats &y, const Floats &z) { return xsimd::sqrt(x * x + y * y + z * z); }
    // The easing across a cell: the shader's polynomial, term for term.
    static Floats ease(const Floats &f)
    {
        const Floats x = f - 0.5f;
        const Floats x2 = x * x;
        return 0.5f
            + x * (1.5707963f + x2 * (-2.5838564f + x2 * (1.2750820f + x2 * (-0.2996323f + x2 * 0.0410729f))));
    }

    // The four lattice values of the texel that holds key firstKey + n: as
    // a texture lookup clamped to the table's edge, rows clamped, columns
    // wrapped.
    static void lattice(const float *h, const Ints &n, Floats (&values)[texelValues])
    {
        const Ints row = xsimd::max(xsimd::min(n >> 9, Ints(tableWidth - 1)), Ints(0));
        const Ints texel = row * tableWidth + (n & (tableWidth - 1));
        fetchTexels(h, texel, values);
    }

    // The shader's keys are whole numbers far below 2^24 in single
    // precision, and the row period a power of two: the same keys come
    // exactly from whole numbers, the mod as a mask.
    static Floats noise(const float *h, const Floats &px, const Floats &py, const Floats &pz)
    {
        const Floats ix = xsimd::floor(px), iy = xsimd::floor(py), iz = xsimd::floor(pz);
        const Floats fx = ease(px - ix), fy = ease(py - iy), fz = ease(pz - iz);
        const Ints row = xsimd::to_int(iy) - int(rowBase);
        const Ints period(int(rowPeriod) - 1);
        const Ints column = xsimd::to_int(ix) + 21 * xsimd::to_int(iz) + 57 * int(rowBase) - firstKey;
        Floats nearValues[4], farValues[4];
        lattice(h, column + 57 * (row & period), nearValues);
        lattice(h, column + 57 * ((row + 1) & period), farValues);
        const Floats e0 = mix(nearValues[0], nearValues[1], fx);
        const Floats e1 = mix(farValues[0], farValues[1], fx);
        const Floats e2 = mix(nearValues[2], nearValues[3], fx);
        const Floats e3 = mix(farValues[2], farValues[3], fx);
        return mix(mix(e0, e1, fy), mix(e2, e3, fy), fz);
    }

    static Floats flame(const float *h, float shift, const Vector &p)
    {
        const Floats body = length(0.0f - p.x, -1.0f - 0.5f * p.y, 0.0f - p.z) - 1.0f;
        const Floats n = noise(h, p.x, p.y + shift, p.z) + 0.5f * noise(h, 3.0f * p.x, 3.0f * p.y, 3.0f * p.z);
        return body + 0.25f * p.y * n;
    }

    static Floats scene(const float *h, float shift, const Vector &p)
    {
        return xsimd::min(100.0f - length(p.x, p.y, p.z), xsimd::abs(flame(h, shift, p)));
    }

    static void march(const float *h, float time, const Vector &direction, Vector &p, Floats &glow);
    // The normalised ray through a point of the frame, as the shader's
    // rayThrough().
    static Vector rayThrough(const Floats &pointX, const Floats &uy, float w, float hgt)
    {
        Floats ux = 2.0f * pointX / w - 1.0f;
        ux *= w / hgt;
        Vector direction = { 1.6f * ux, -uy, Floats(-1.5f) };
        const Floats norm = length(direction.x, direction.y, direction.z);
        return { direction.x / norm, direction.y / norm, direction.z / norm };
    }
    // Blends the colour of the lanes' end points and glows over the pixels
    // at xs, count of them.
    static void shade(const Floats &endY, const Floats &glow, std::uint32_t *pixels, const std::int32_t *xs,
                      int count);
    // A level of 255, the framebuffer's: clamped, then the nearest.
    static Ints toLevel(const Floats &value)
    {
        return xsimd::nearbyint_as_int(xsimd::min(xsimd::max(value, Floats(0.0f)), Floats(1.0f)) * 255.0f);
    }
    // The product of two levels, as a level: x y / 255 to the nearest, as
    // the framebuffer blends.
    static Ints product(const Ints &x, const Ints &y)
    {
        const Ints t = x * y + 0x80;
        return (t + (t >> 8)) >> 8;
    }
};

// The march of fragment.glsl's raymarch(): the end point, and the glow.
template <class Arch>
void Kernel<Arch>::march(const float *h, float time, const Vector &direction, Vector &p, Floats &glow)
{
    const float shift = 2.0f * time;
    p = { Floats(0.0f), Floats(-2.0f), Floats(4.0f) };
    glow = Floats(0.0f);
    Mask inside(true);
    Floats left = Floats(float(steps));     // the step at which each ray left the sphere
    for (int i = 0; i < steps && xsimd::any(inside); ++i) {
        const Floats d = scene(h, shift, p);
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
    alignas(64) float x[lanes], y[lanes], z[lanes], dx[lanes], dy[lanes], dz[lanes], leftAt[lanes];
    p.x.store_aligned(x);
    p.y.store_aligned(y);
    p.z.store_aligned(z);
    direction.x.store_aligned(dx);
    direction.y.store_aligned(dy);
    direction.z.store_aligned(dz);
    left.store_aligned(leftAt);
    for (int lane = 0; lane < lanes; ++lane) {
        for (int i = int(leftAt[lane]) + 1; i < steps; ++i) {
            const float step = 100.0f - __builtin_sqrtf(x[lane] * x[lane] + y[lane] * y[lane] + z[lane] * z[lane]) + eps;
            x[lane] += step * dx[lane];
            y[lane] += step * dy[lane];
            z[lane] += step * dz[lane];
            if (__builtin_fabsf(step) < 0.0001f)
                break;
        }
    }
    p = { Floats::load_aligned(x), Floats::load_aligned(y), Floats::load_aligned(z) };
}

template <class Arch>
void Kernel<Arch>::shade(const Floats &endY, const Floats &glow, std::uint32_t *pixels, const std::int32_t *xs,
                         int count)
{
    const Floats t = 0.4f + 0.02f * endY;
    const Floats twice = 2.0f * glow;
    const Floats weight = (twice * twice) * (twice * twice);
    const Ints alpha = toLevel(weight);
    const Ints r = toLevel(mix(Floats(1.0f), Floats(0.1f), t) * weight);
    const Ints g = toLevel(Floats(0.5f) * weight);
    const Ints b = toLevel(mix(Floats(0.1f), Floats(1.0f), t) * weight);
    alignas(64) std::int32_t colours[lanes];
    for (int lane = 0; lane < count; ++lane)
        colours[lane] = std::int32_t(pixels[xs[lane]]);
    for (int lane = count; lane < lanes; ++lane)
        colours[lane] = 0;
    const Ints below = Ints::load_aligned(colours);
    const Ints mask(0xff);
    const Ints under = Ints(255) - alpha;
    const auto channel = [&](const Ints &source, int shift) {
        const Ints level = product(source, alpha) + product((below >> shift) & mask, under);
        return xsimd::min(level, mask) << shift;
    };
    (Ints(std::int32_t(0xff000000u)) | channel(r, 16) | channel(g, 8) | channel(b, 0)).store_aligned(colours);
    for (int lane = 0; lane < count; ++lane)
        pixels[xs[lane]] = std::uint32_t(colours[lane]);
}

// The row's pixels go through the lanes in two queues: those that march,
// and those whose block agreed on a step. A queue is drawn as it fills, and
// what is left of each at the row's end.
template <class Arch>
void Kernel<Arch>::draw(const float *table, float time, std::uint32_t *pixels, int start, int end, int width,
                        int height, int row, const std::uint8_t *agreed, int block)
{
    const float w = float(width), hgt = float(height);
    const Floats uy = 2.0f * Floats(float(row) + 0.5f) / hgt - 1.0f;
    alignas(64) std::int32_t marching[lanes], taking[lanes];
    alignas(64) float takenSteps[lanes];
    int marchingCount = 0, takingCount = 0;
    const auto centres = [](const std::int32_t *xs) {
        return xsimd::to_float(Ints::load_aligned(xs)) + 0.5f;
    };
    const auto drawMarching = [&] {
        for (int lane = marchingCount; lane < lanes; ++lane)
            marching[lane] = marching[0];
        const Vector direction = rayThrough(centres(marching), uy, w, hgt);
        Vector endPoint;
        Floats glow;
        march(table, time, direction, endPoint, glow);
        shade(endPoint.y, glow, pixels, marching, marchingCount);
        marchingCount = 0;
    };
    // Where a straight ray from the origin meets the sphere the settling
    // steps stop at, 100 + eps: where every ray that settled ends.
    const auto drawTaking = [&] {
        for (int lane = takingCount; lane < lanes; ++lane) {
            taking[lane] = taking[0];
            takenSteps[lane] = takenSteps[0];
        }
        const Vector direction = rayThrough(centres(taking), uy, w, hgt);
        const Floats b = -2.0f * direction.y + 4.0f * direction.z;
        const Floats t = xsimd::sqrt(b * b - 20.0f + 100.02f * 100.02f) - b;
        shade(-2.0f + t * direction.y, Floats::load_aligned(takenSteps) / 64.0f, pixels, taking, takingCount);
        takingCount = 0;
    };
    for (int x = start; x < end; ++x) {
        const int step = agreed ? agreed[x / block] : steps;
        if (step >= steps) {
            marching[marchingCount++] = x;
            if (marchingCount == lanes)
                drawMarching();
        } else {
            taking[takingCount] = x;
            takenSteps[takingCount] = float(step);
            if (++takingCount == lanes)
                drawTaking();
        }
    }
    if (marchingCount > 0)
        drawMarching();
    if (takingCount > 0)
        drawTaking();
}

template <class Arch>
void Kernel<Arch>::coarse(const float *table, float time, std::uint8_t *samples, int count, int width, int height,
                          int row, int block)
{
    const float w = float(width), hgt = float(height);
    const Floats uy = 2.0f * Floats(float(row * block)) / hgt - 1.0f;
    alignas(64) std::int32_t corners[lanes];
    alignas(64) float glows[lanes], distances[lanes];
    for (int first = 0; first < count; first += lanes) {
        for (int lane = 0; lane < lanes; ++lane)
            corners[lane] = std::min(first + lane, count - 1) * block;
        const Vector direction = rayThrough(xsimd::to_float(Ints::load_aligned(corners)), uy, w, hgt);
        Vector endPoint;
        Floats glow;
        march(table, time, direction, endPoint, glow);
        (glow * 64.0f).store_aligned(glows);
        xsimd::abs(length(endPoint.x, endPoint.y, endPoint.z) - 100.02f).store_aligned(distances);
        for (int lane = 0; lane < lanes && first + lane < count; ++lane)
            samples[first + lane] = std::uint8_t(int(glows[lane]) + (distances[lane] < 0.001f ? settledOnSphere : 0));
    }
}

} // namespace flamerows

} // namespace

#endif // FLAMEROWS_H
