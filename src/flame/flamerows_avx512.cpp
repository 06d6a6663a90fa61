// The flame's rows sixteen pixels at a time, for processors with AVX-512:
// this file alone is compiled for them (CMakeLists.txt), and CpuFlame calls
// it only where the processor and the system have them.
#include "flamerows.h"

#include <QtGlobal>

void drawFlameRowAvx512(const float *table, float time, quint32 *pixels, int start, int end, int width, int height,
                        int row);

void drawFlameRowAvx512(const float *table, float time, quint32 *pixels, int start, int end, int width, int height,
                        int row)
{
    flamerows::Kernel<xsimd::avx512f>::draw(table, time, pixels, start, end, width, height, row);
}
