#ifndef SCALARSCALER_H
#define SCALARSCALER_H

#include <QImage>

// FrameScaler as it was before its rows went through the vector unit: a
// pixel at a time, two channels in the halves of a word, on one core. What
// the vector rows must come out as, to the bit.
class ScalarScaler
{
public:
    // Scales the frame to the whole of the picture, as FrameScaler::scale
    // does; writes every pixel but nothing past them on a row.
    static void scale(const QImage &frame, QImage &picture);
};

#endif // SCALARSCALER_H
