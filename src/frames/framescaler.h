#ifndef FRAMESCALER_H
#define FRAMESCALER_H

#include <QImage>
#include <QThreadPool>

#include <vector>

// Scales a frame drawn smaller up to the pixels it is shown at, on the
// processor, as OpenGL's linear filter does: each pixel blends the four
// pixels of the smaller frame nearest to its centre, the edges clamped. Its
// rows are shared out among the cores, and several pixels of a row go
// through the vector unit at once. Where a frame is scaled up a few times,
// this costs far less than having the driver scale it and then reading back
// every pixel of the large frame: only the small frame is read.
class FrameScaler
{
public:
    // The instruction set the rows are scaled with.
    enum Vectors {
        Widest,     // the widest the processor and the system have
        Baseline,   // what every processor of its kind has (SSE2 on x86-64)
    };

    explicit FrameScaler(Vectors vectors = Widest);
    ~FrameScaler();

    // Whether it writes pictures of this format: 32-bit pixels, written
    // opaque.
    static bool writes(QImage::Format format);

    // Scales the frame, opaque 32-bit pixels, to the whole of the picture,
    // whose format writes() takes; a frame of the picture's size is copied.
    void scale(const QImage &frame, QImage &picture);
    // As scale(), but only the picture's rows firstRow to endRow, and on
    // the caller's core alone: one core's share of it.
    void scale(const QImage &frame, QImage &picture, int firstRow, int endRow);

    // How many pixels go through the vector unit at once.
    int lanes() const { return rowLanes; }

    // Where a pixel's centre falls between two pixels of the smaller frame
    // along one side: the two, and the second one's weight in 256ths.
    struct Tap
    {
        int first;
        int second;
        quint32 weight;
    };

    // What a core scales rows with, in plain numbers, for the rows' code of
    // each instruction set (scalerrows.h). For the picture's columns, in
    // whole vectors (the last padded with the last column, weighing
    // nothing): the first of the two pixels, the second being the next one
    // or weighing nothing; how far it is from the first pixel of its
    // vector's first column; and the second's weight, in both halves of a
    // word.
    struct Rows
    {
        const uchar *frame;
        qsizetype frameStride;
        int frameWidth;
        uchar *pixels;
        qsizetype stride;
        int width;
        const Tap *rows;                // for each of the picture's rows
        const qint32 *firsts;
        const qint32 *offsets;
        const quint32 *weights;
        bool offsetsNear;                      // every offset is within a vector
    };
    // Scales the picture's rows firstRow to endRow, each through a row of
    // the frame blended between two, held in blended: frameWidth and two
    // vectors of pixels.
    using RowScaler = void (*)(const Rows &, int, int, quint32 *);

private:
    static void fitTaps(std::vector<Tap> &taps, int from, int to);
    // The taps for the frame's size and the picture's, fitted where either
    // changed, the workers' rows long enough, and the picture detached.
    Rows fit(const QImage &frame, QImage &picture);

    RowScaler scaleRows = nullptr;
    int rowLanes = 0;
    std::vector<Tap> columns, rows;     // for each column and row of the picture
    std::vector<qint32> firsts, offsets;
    std::vector<quint32> weights;       // the columns' as Rows holds them
    bool offsetsNear = false;
    QSize tapsFrom, tapsTo;             // the sizes they were fitted to
    std::vector<std::vector<quint32>> rowBuffers;   // a worker's row of the frame, blended between two
    QThreadPool pool;                               // the cores besides the caller's
};

#endif // FRAMESCALER_H
