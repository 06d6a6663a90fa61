// The scaler's rows eight pixels at a time, for processors with AVX2: this
// file alone is compiled for them (CMakeLists.txt), and FrameScaler calls
// it only where the processor and the system have them.
#include "scalerrows.h"

void scaleRowsAvx2(const FrameScaler::Rows &rows, int firstRow, int endRow, quint32 *blended);

void scaleRowsAvx2(const FrameScaler::Rows &rows, int firstRow, int endRow, quint32 *blended)
{
    scalerrows::Kernel<xsimd::avx2>::scale(rows, firstRow, endRow, blended);
}
