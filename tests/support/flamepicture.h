#ifndef FLAMEPICTURE_H
#define FLAMEPICTURE_H

#include <QImage>
#include <QRect>
#include <QString>

// What a person sees in a picture of the flame: a black background, a lit
// region standing in the middle, bluish at its lowest rows and reddish at
// its highest ones.
class FlamePicture
{
public:
    explicit FlamePicture(const QImage &image);

    bool isFlame() const { return blackBackground && centred && blueBase && orangeTip; }
    QString describe() const;
    // A pixel's brightest colour channel, 0 to 255.
    static int brightest(QRgb pixel);

    bool blackBackground = false;
    bool centred = false;
    bool blueBase = false;
    bool orangeTip = false;
    QRect litBounds;    // the pixels bright enough to count as flame
    double baseBlue = 0, baseRed = 0, tipBlue = 0, tipRed = 0;
    double litFraction = 0;
};

#endif // FLAMEPICTURE_H
