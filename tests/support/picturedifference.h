#ifndef PICTUREDIFFERENCE_H
#define PICTUREDIFFERENCE_H

#include <QImage>
#include <QtGlobal>

#include <array>

// How far two pictures of the same size are apart, pixel by pixel: each
// pixel is off by its largest difference in red, green and blue, and in
// alpha too where asked. RGB32 and ARGB32 pictures are read as stored, an
// RGB32 picture's alpha byte included; any other format is converted to
// ARGB32 first (colours not premultiplied, 0xff where it has no alpha), so
// the same colours in two formats are no difference.
//
// Pictures of different sizes, or a null one, cannot be compared: then
// every pixel of the larger one, and at least one, is off by 256 levels,
// more than any channel can be, so they never pass as equal.
class PictureDifference
{
public:
    enum Channels { Colours, ColoursAndAlpha };

    PictureDifference(const QImage &a, const QImage &b, Channels channels);

    bool sameSize() const { return compared; }
    // The largest difference of any pixel, 0 to 255; 256 for pictures that
    // cannot be compared.
    int largest() const;
    // The pixels off by more than so many levels, and their share of all.
    qint64 offBy(int levels) const;
    double shareOffBy(int levels) const { return double(offBy(levels)) / double(total); }
    // The share of the pixels off by no more than so many levels.
    double shareWithin(int levels) const { return double(total - offBy(levels)) / double(total); }
    qint64 pixels() const { return total; }

private:
    // How many pixels are off by each number of levels.
    std::array<qint64, 257> counts{};
    qint64 total = 0;
    bool compared = false;
};

#endif // PICTUREDIFFERENCE_H
