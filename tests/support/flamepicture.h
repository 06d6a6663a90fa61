#ifndef FLAMEPICTURE_H
#define FLAMEPICTURE_H

#include <QImage>
#include <QRect>
#include <QString>

// What a person sees in a picture of the flame: a black background, a lit
// region standing in the middle, bluish at its lowest rows and reddish at
// its highest ones, its upper part broken into tongues that no mirror
// image repeats (a smooth, symmetric egg is not a flame).
class FlamePicture
{
public:
    explicit FlamePicture(const QImage &image);

    bool isFlame() const { return blackBackground && centred && blueBase && orangeTip && tongues; }
    QString describe() const;
    // How much a picture changed: the mean absolute difference of the
    // colour channels, 0 to 255.
    static double change(const QImage &before, const QImage &after);
    // A pixel's brightest colour channel, 0 to 255.
    static int brightest(QRgb pixel);

    bool blackBackground = false;
    bool centred = false;
    bool blueBase = false;
    bool orangeTip = false;
    bool tongues = false;
    QRect litBounds;    // the pixels bright enough to count as flame
    double baseBlue = 0, baseRed = 0, tipBlue = 0, tipRed = 0;
    double litFraction = 0;
    // Of the lit pixels in the upper half of the lit region, the share whose
    // mirror image across the picture's middle is dark.
    double asymmetry = 0;
};

#endif // FLAMEPICTURE_H
