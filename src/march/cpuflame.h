#ifndef CPUFLAME_H
#define CPUFLAME_H

#include <QImage>
#include <QThreadPool>
#include <QVector>

// The flame drawn on the processor, for a driver that cannot draw it: the
// fragment shader's maths (fragment.glsl) step for step, in single
// precision, with the noise's lattice values looked up in a table as the
// shader looks them up, and each pixel blended over the frame before as
// the view's framebuffer blends it. Several pixels go at once through the
// processor's vector unit, and the rows of a band are shared out among
// its cores.
//
// As on the driver (SparseMarch), only the pixels of the blocks whose
// coarse samples disagree march, unless every pixel is asked for: a frame
// first marches one ray at every corner of its blocks of 8 x 8 pixels, and
// a block whose sixteen samples around it agree gives its pixels that step.
class CpuFlame
{
public:
    // The instruction set the rows are drawn with.
    enum Vectors {
        Widest,     // the widest the processor and the system have
        AtMostEight,    // no wider than eight pixels (AVX2), where it has more
        Baseline,   // what every processor of its kind has (SSE2 on x86-64)
    };

    // Which pixels march.
    enum Marching {
        Sparse,     // those of the blocks whose coarse samples disagree
        EveryPixel,
    };

    explicit CpuFlame(Vectors vectors = Widest, Marching marching = Sparse);
    ~CpuFlame();

    // Draws the rows from firstRow (counted from the bottom, as OpenGL
    // counts) of the frame at this time over what the frame holds. The
    // frame is an RGB32 picture, top row first; its size is the frame's.
    void draw(QImage &frame, float time, int firstRow, int rows);

    // The lattice value h(k) = sin(k cos(k)) of the key k, in single
    // precision, as the table holds it.
    static float latticeValue(float key);

    // How many pixels go through the vector unit at once.
    int lanes() const { return rowLanes; }

    // Draws pixels start to end of one row of a frame over what they hold:
    // the table, the time, the row's pixels, start, end, the frame's width
    // and height, the row's number from the bottom, and the steps its
    // blocks agreed on (none: every pixel marches) with the block's pixels.
    using RowDrawer = void (*)(const float *, float, quint32 *, int, int, int, int, int, const quint8 *, int);
    // Marches the coarse samples of one row of block corners: the table, the
    // time, the samples, their count, the frame's width and height, the
    // row of corners and the block's pixels.
    using CoarseDrawer = void (*)(const float *, float, quint8 *, int, int, int, int, int);

private:
    // Runs share(0) to share(count - 1) on the cores, the caller's among
    // them, and waits for them.
    template <typename Share>
    void shareOut(int count, const Share &share);
    // The steps the blocks of a frame of this size at this time agree on.
    void agreeOnBlocks(const QSize &pixels, float time);

    const QVector<float> table;     // h(k) for every texel the flame can meet, shared
    const bool sparse;
    RowDrawer drawRow = nullptr;
    CoarseDrawer drawCoarse = nullptr;
    // The frame's blocks, a step each where their coarse samples agree, or
    // 255 where its pixels march; and what they were found for.
    QVector<quint8> agreed;
    QVector<quint8> samples;
    QSize agreedPixels;
    float agreedTime = 0;
    int rowLanes = 0;
    QThreadPool pool;       // the cores besides the caller's
};

#endif // CPUFLAME_H
