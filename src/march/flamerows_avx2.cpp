// The flame's rows eight pixels at a time, for processors with AVX2: this
// file alone is compiled for them (CMakeLists.txt), and CpuFlame calls it
// only where the processor and the system have them.
#include "flamerows.h"

#include <QtGlobal>

void drawFlameRowAvx2(const float *table, float time, quint32 *pixels, int start, int end, int width, int height,
                      int row, const quint8 *agreed, int block);
void drawCoarseRowAvx2(const float *table, float time, quint8 *samples, int count, int width, int height, int row,
                       int block);

void drawFlameRowAvx2(const float *table, float time, quint32 *pixels, int start, int end, int width, int height,
                      int row, const quint8 *agreed, int block)
{
    flamerows::Kernel<xsimd::avx2>::draw(table, time, pixels, start, end, width, height, row, agreed, block);
}

void drawCoarseRowAvx2(const float *table, float time, quint8 *samples, int count, int width, int height, int row,
                       int block)
{
    flamerows::Kernel<xsimd::avx2>::coarse(table, time, samples, count, width, height, row, block);
}
