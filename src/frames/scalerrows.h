#ifndef SCALERROWS_H
#define SCALERROWS_H

#include "framescaler.h"

#include <xsimd/xsimd.hpp>

#include <cstdint>
#include <cstring>

// What FrameScaler scales its rows with, for one instruction set, several
// pixels at once, to the bit as a pixel at a time. As flamerows.h, it is
// compiled once for every instruction set the program chooses from as it
// runs (framescaler.cpp, scalerrows_avx2.cpp), in each file's own unnamed
// namespace, and calls nothing inline from elsewhere but xsimd's and the
// compiler's.
namespace {

namespace scalerrows {

template <class Arch>
using Pixels = xsimd::batch<std::uint32_t, Arch>;
template <class Arch>
using Halves = xsimd::batch<std::uint16_t, Arch>;

// The low half of the product in each half of a word; xsimd has it only
// from AVX2 on, a half at a time before.
template <class Arch>
Halves<Arch> multiply(const Halves<Arch> &a, const Halves<Arch> &b)
{
    return a * b;
}

// The pixels of a vector of the picture's columns, from the frame's row
// blended: the first of each pixel's two in first, the second in second.
// Anywhere, a pixel at a time.
template <class Arch>
void pick(Arch, const FrameScaler::Rows &rows, const quint32 *blended, int x, Pixels<Arch> &first,
          Pixels<Arch> &second)
{
    constexpr int lanes = int(Pixels<Arch>::size);
    alignas(64) std::uint32_t firsts[lanes], seconds[lanes];
    for (int lane = 0; lane < lanes; ++lane) {
        firsts[lane] = blended[rows.firsts[x + lane]];
        seconds[lane] = blended[rows.firsts[x + lane] + 1];
    }
    first = Pixels<Arch>::load_aligned(firsts);
    second = Pixels<Arch>::load_aligned(seconds);
}

#ifdef __SSE2__
inline Halves<xsimd::sse2> multiply(const Halves<xsimd::sse2> &a, const Halves<xsimd::sse2> &b)
{
    return Halves<xsimd::sse2>(_mm_mullo_epi16(a, b));
}

// SSE2 moves no lane by a number it is given: each column's two pixels,
// side by side in the row, are read as one 64-bit word, and the four
// words' halves sorted into the firsts and the seconds.
inline void pick(xsimd::sse2, const FrameScaler::Rows &rows, const quint32 *blended, int x, Pixels<xsimd::sse2> &first,
                 Pixels<xsimd::sse2> &second)
{
    const qint32 *at = rows.firsts + x;
    const __m128i p0 = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(blended + at[0]));
    const __m128i p1 = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(blended + at[1]));
    const __m128i p2 = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(blended + at[2]));
    const __m128i p3 = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(blended + at[3]));
    const __m128i low = _mm_unpacklo_epi32(p0, p1);     // first 0, first 1, second 0, second 1
    const __m128i high = _mm_unpacklo_epi32(p2, p3);
    first = Pixels<xsimd::sse2>(_mm_unpacklo_epi64(low, high));
    second = Pixels<xsimd::sse2>(_mm_unpackhi_epi64(low, high));
}
#endif

#ifdef __AVX2__
// Scaled up, the vector's pixels lie within the eight from its first
// column's first one: two reads of eight pixels, each moved into place.
// Else the pixels are gathered one by one.
inline void pick(xsimd::avx2, const FrameScaler::Rows &rows, const quint32 *blended, int x, Pixels<xsimd::avx2> &first,
                 Pixels<xsimd::avx2> &second)
{
    if (rows.offsetsNear) {
        const quint32 *from = blended + rows.firsts[x];
        const __m256i offsets = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(rows.offsets + x));
        first = Pixels<xsimd::avx2>(
            _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(from)), offsets));
        second = Pixels<xsimd::avx2>(
            _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(from + 1)), offsets));
    } else {
        const __m256i firsts = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(rows.firsts + x));
        const auto *from = reinterpret_cast<const int *>(blended);
        first = Pixels<xsimd::avx2>(_mm256_i32gather_epi32(from, firsts, 4));
        second = Pixels<xsimd::avx2>(_mm256_i32gather_epi32(from + 1, firsts, 4));
    }
}
#endif

// Two opaque 32-bit pixels blended, a channel in each half of a word, as a
// pixel at a time: the second weighs weight/256, each channel rounded to a
// level, (a (256 - w) + b w + 128) / 256, the sum under 65536. The weight
// is as weighed() gives it.
template <class Arch>
Halves<Arch> weighed(Arch, const Halves<Arch> &weight)
{
    return weight;
}

template <class Arch>
Pixels<Arch> blend(Arch, const Pixels<Arch> &a, const Pixels<Arch> &b, const Halves<Arch> &weight)
{
    const Halves<Arch> p = xsimd::bitwise_cast<Halves<Arch>>(a), q = xsimd::bitwise_cast<Halves<Arch>>(b);
    const Halves<Arch> low(std::uint16_t(0x00ff)), high(std::uint16_t(0xff00)), half(std::uint16_t(0x0080));
    const Halves<Arch> keep = Halves<Arch>(std::uint16_t(256)) - weight;
    const Halves<Arch> redBlue = (multiply(p & low, keep) + multiply(q & low, weight) + half) >> 8;
    const Halves<Arch> alphaGreen = (multiply(p >> 8, keep) + multiply(q >> 8, weight) + half) & high;
    return xsimd::bitwise_cast<Pixels<Arch>>(redBlue | alphaGreen);
}

#ifdef __AVX2__
// The same sum over 256 is a + ((b - a) w + 128) / 256, rounded down; AVX2
// multiplies and rounds so in one, (x y + 2^14) / 2^15 rounded down, with
// y = 128 w. Each channel's result, and so a + the rest, stays within its
// half.
inline Halves<xsimd::avx2> weighed(xsimd::avx2, const Halves<xsimd::avx2> &weight)
{
    return weight << 7;
}

inline Halves<xsimd::avx2> multiplyRounded(const Halves<xsimd::avx2> &a, const Halves<xsimd::avx2> &b)
{
    return Halves<xsimd::avx2>(_mm256_mulhrs_epi16(a, b));
}

inline Pixels<xsimd::avx2> blend(xsimd::avx2, const Pixels<xsimd::avx2> &a, const Pixels<xsimd::avx2> &b,
                                 const Halves<xsimd::avx2> &weight)
{
    using Avx2Halves = Halves<xsimd::avx2>;
    const Avx2Halves p = xsimd::bitwise_cast<Avx2Halves>(a), q = xsimd::bitwise_cast<Avx2Halves>(b);
    const Avx2Halves low(std::uint16_t(0x00ff));
    const Avx2Halves redBlue = multiplyRounded((q & low) - (p & low), weight);
    const Avx2Halves alphaGreen = multiplyRounded((q >> 8) - (p >> 8), weight);
    return xsimd::bitwise_cast<Pixels<xsimd::avx2>>(p + redBlue + (alphaGreen << 8));
}
#endif

template <class Arch>
class Kernel
{
public:
    static constexpr int lanes = int(Pixels<Arch>::size);

    static void scale(const FrameScaler::Rows &rows, int firstRow, int endRow, quint32 *blended);
};

// Each row blends the frame's two rows nearest to it, then each pixel the
// two of that blend nearest to it. The last pixels of a row, short of a
// vector, go through one too, apart.
template <class Arch>
void Kernel<Arch>::scale(const FrameScaler::Rows &given, int firstRow, int endRow, quint32 *blended)
{
    // A copy of its own, which the pixels written cannot overlap: kept in
    // registers, not read again after every write.
    const FrameScaler::Rows rows = given;
    const int frameWidth = rows.frameWidth, width = rows.width;
    const int frameRest = frameWidth % lanes, rest = width % lanes;
    for (int y = firstRow; y < endRow; ++y) {
        const FrameScaler::Tap &row = rows.rows[y];
        const auto *above = reinterpret_cast<const quint32 *>(rows.frame + rows.frameStride * row.first);
        const auto *below = reinterpret_cast<const quint32 *>(rows.frame + rows.frameStride * row.second);
        const Halves<Arch> rowWeight = weighed(Arch {}, Halves<Arch>(std::uint16_t(row.weight)));
        int x = 0;
        for (; x < frameWidth - frameRest; x += lanes)
            blend(Arch {}, Pixels<Arch>::load_unaligned(above + x), Pixels<Arch>::load_unaligned(below + x), rowWeight)
                .store_unaligned(blended + x);
        if (frameRest > 0) {
            alignas(64) std::uint32_t a[lanes] = {}, b[lanes] = {};
            std::memcpy(a, above + x, size_t(frameRest) * 4);
            std::memcpy(b, below + x, size_t(frameRest) * 4);
            blend(Arch {}, Pixels<Arch>::load_aligned(a), Pixels<Arch>::load_aligned(b), rowWeight)
                .store_unaligned(blended + x);
        }

        auto *line = reinterpret_cast<quint32 *>(rows.pixels + rows.stride * y);
        Pixels<Arch> first, second;
        for (x = 0; x < width - rest; x += lanes) {
            pick(Arch {}, rows, blended, x, first, second);
            const Halves<Arch> weight =
                weighed(Arch {}, xsimd::bitwise_cast<Halves<Arch>>(Pixels<Arch>::load_unaligned(rows.weights + x)));
            blend(Arch {}, first, second, weight).store_unaligned(line + x);
        }
        if (rest > 0) {
            pick(Arch {}, rows, blended, x, first, second);
            const Halves<Arch> weight =
                weighed(Arch {}, xsimd::bitwise_cast<Halves<Arch>>(Pixels<Arch>::load_unaligned(rows.weights + x)));
            alignas(64) std::uint32_t pixels[lanes];
            blend(Arch {}, first, second, weight).store_aligned(pixels);
            std::memcpy(line + x, pixels, size_t(rest) * 4);
        }
    }
}

} // namespace scalerrows

} // namespace

#endif // SCALERROWS_H
