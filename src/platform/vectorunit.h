#ifndef VECTORUNIT_H
#define VECTORUNIT_H

// What the processor's vector unit offers this program, as it runs: the
// flame's and the scaler's rows are compiled for AVX2 in files of their own,
// and run only where this says so.
class VectorUnit
{
public:
    // The processor has AVX2, and the system saves the AVX registers
    // across a switch of threads (the OS has set XCR0's SSE and AVX state
    // bits): on a processor that has AVX but a system that does not keep
    // its registers, AVX instructions fault.
    static bool hasAvx2();
    // The processor has AVX-512 (its foundation), and the system saves its
    // registers too (XCR0's opmask and upper ZMM state bits).
    static bool hasAvx512();
};

#endif // VECTORUNIT_H
