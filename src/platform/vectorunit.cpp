#include "vectorunit.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>

namespace {

// XCR0 once the OS said it set it (OSXSAVE); 0 where it did not.
unsigned savedState()
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || !(ecx & bit_OSXSAVE))
        return 0;
    unsigned low = 0, high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return low;
}

// CPUID leaf 7's EBX, where the processor has that leaf.
unsigned extendedFeatures()
{
    if (__get_cpuid_max(0, nullptr) < 7)
        return 0;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    return ebx;
}

bool askAvx512()
{
    // XCR0: bits 1 and 2 the SSE and AVX registers, 5 the opmask registers,
    // 6 and 7 the upper halves of ZMM0-15 and ZMM16-31.
    return (savedState() & 0xe6) == 0xe6 && (extendedFeatures() & bit_AVX512F);
}

bool askAvx2()
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return false;
    const bool osSavesState = ecx & bit_OSXSAVE;
    if (!osSavesState || !(ecx & bit_AVX))
        return false;
    // XCR0: bit 1 the SSE registers, bit 2 the upper halves of the AVX
    // ones. Read only once the OS said it set XCR0 (OSXSAVE).
    unsigned low = 0, high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    if ((low & 0x6) != 0x6)
        return false;
    if (__get_cpuid_max(0, nullptr) < 7)
        return false;
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    return ebx & bit_AVX2;
}

} // namespace

bool VectorUnit::hasAvx2()
{
    static const bool avx2 = askAvx2();
    return avx2;
}

bool VectorUnit::hasAvx512()
{
    static const bool avx512 = askAvx512();
    return avx512;
}
#else
bool VectorUnit::hasAvx2()
{
    return false;
}

bool VectorUnit::hasAvx512()
{
    return false;
}
#endif
