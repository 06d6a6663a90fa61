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
class CpuFlame
{
public:
    // The instruction set the rows are drawn with.
    enum Vectors {
        Widest,     // the widest the processor and the system have
        AtMostEight,    // no wider than eight pixels (AVX2), where it has more
        Baseline,   // what every processor of its kind has (SSE2 on x86-64)
    };

    explicit CpuFlame(Vectors vectors = Widest);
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
    // and height, and the row's number from the bottom.
    using RowDrawer = void (*)(const float *, float, quint32 *, int, int, int, int, int);

private:
    const QVector<float> table;     // h(k) for every texel the flame can meet, shared
    RowDrawer drawRow = nullptr;
    int rowLanes = 0;
    QThreadPool pool;       // the cores besides the caller's
};

#endif // CPUFLAME_H
