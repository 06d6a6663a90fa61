#ifndef FRAMESCALER_H
#define FRAMESCALER_H

#include <QImage>
#include <QThreadPool>

#include <vector>

// Scales a frame drawn smaller up to the pixels it is shown at, on the
// processor, as OpenGL's linear filter does: each pixel blends the four
// pixels of the smaller frame nearest to its centre, the edges clamped. Its
// rows are shared out among the cores. Where a frame is scaled up a few
// times, this costs far less than having the driver scale it and then
// reading back every pixel of the large frame: only the small frame is read.
class FrameScaler
{
public:
    FrameScaler();
    ~FrameScaler();

    // Whether it writes pictures of this format: 32-bit pixels, written
    // opaque.
    static bool writes(QImage::Format format);

    // Scales the frame, opaque 32-bit pixels, to the whole of the picture,
    // whose format writes() takes; a frame of the picture's size is copied.
    void scale(const QImage &frame, QImage &picture);

private:
    // Where a pixel's centre falls between two pixels of the smaller frame
    // along one side: the two, and the second one's weight in 256ths.
    struct Tap
    {
        int first;
        int second;
        quint32 weight;
    };
    static void fitTaps(std::vector<Tap> &taps, int from, int to);
    void scaleRows(const QImage &frame, uchar *pixels, qsizetype stride, int width, int firstRow, int endRow,
                   std::vector<quint32> &blended) const;

    std::vector<Tap> columns, rows;     // for each column and row of the picture
    QSize tapsFrom, tapsTo;             // the sizes they were fitted to
    std::vector<std::vector<quint32>> rowBuffers;   // a worker's row of the frame, blended between two
    QThreadPool pool;                               // the cores besides the caller's
};

#endif // FRAMESCALER_H
