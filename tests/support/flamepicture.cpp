/*
 * Measures a picture and decides whether it shows the flame. The constructor does all the work, in
 * an order that matters: the lit pixels give the bounds, and the bounds give the colour bands and
 * the upper half that is compared with its mirror image. The results stay in public fields, which
 * isFlame() combines and describe() prints. A null or wholly dark picture ends the work early,
 * with the remaining fields at their defaults, so it is no flame.
 */
#include "flamepicture.h"

#include <QColor>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int litLevel = 80;       // brightest channel of a lit pixel
// Levels from 25 to 79 are neither lit nor dark: a dim glow does not widen the flame, but does
// spoil a corner.
constexpr int darkLevel = 24;      // brightest channel of a background pixel
// The undisplaced body is its own mirror image to within a few pixels of
// rounding; the noise's tongues leave a good part of the upper half
// unmatched.
constexpr double minimumAsymmetry = 0.2;

} // namespace

int FlamePicture::brightest(QRgb pixel)
{
    // The maximum, not the mean, lets pure colours count: (0, 0, 200) is lit, though its mean is
    // only 67.
    return std::max({ qRed(pixel), qGreen(pixel), qBlue(pixel) });
}

FlamePicture::FlamePicture(const QImage &source)
{
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    if (image.isNull())
        return;

    int lit = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (brightest(image.pixel(x, y)) >= litLevel) {
                litBounds |= QRect(x, y, 1, 1);
                ++lit;
            }
        }
    }
    litFraction = double(lit) / (double(image.width()) * image.height());

    // An eighth of the shorter side, at least one pixel: 75 for a picture of 800 x 600.
    const int corner = std::max(1, std::min(image.width(), image.height()) / 8);
    int dark = 0, cornerPixels = 0;
    for (const QPoint &origin : { QPoint(0, 0), QPoint(image.width() - corner, 0),
                                  QPoint(0, image.height() - corner),
                                  QPoint(image.width() - corner, image.height() - corner) }) {
        for (int y = origin.y(); y < origin.y() + corner; ++y)
            for (int x = origin.x(); x < origin.x() + corner; ++x, ++cornerPixels)
                dark += brightest(image.pixel(x, y)) <= darkLevel;
    }
    // Allows one stray pixel in a hundred: of 4 x 75 x 75 = 22500 corner pixels, 22275 must be
    // dark.
    blackBackground = dark >= cornerPixels * 99 / 100;

    if (litBounds.isEmpty())
        return;

    const double centre = litBounds.center().x() / double(image.width());
    // In a picture 800 wide the middle must lie between 320 and 480.
    centred = centre > 0.4 && centre < 0.6 && litBounds.height() > image.height() / 3;

    // Average colour of the lit pixels in the lowest and highest fifth.
    const int band = std::max(1, litBounds.height() / 5);
    // Sums into the fields themselves, which must start at 0. Unlit pixels are left out, as the
    // background would pull both averages down.
    auto average = [&](int top, double &red, double &blue) {
        int count = 0;
        for (int y = top; y < top + band; ++y) {
            for (int x = litBounds.left(); x <= litBounds.right(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                if (brightest(pixel) >= litLevel) {
                    red += qRed(pixel);
                    blue += qBlue(pixel);
                    ++count;
                }
            }
        }
        if (count) {
            red /= count;
            blue /= count;
        }
    };
    // bottom() is the last lit row itself: with bottom 499 and a band of 60, rows 440 to 499 are
    // read.
    average(litBounds.bottom() + 1 - band, baseRed, baseBlue);
    average(litBounds.top(), tipRed, tipBlue);
    blueBase = baseBlue > 1.2 * baseRed;
    orangeTip = tipRed > 1.2 * tipBlue;

    int upper = 0, unmatched = 0;
    for (int y = litBounds.top(); y < litBounds.center().y(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (brightest(image.pixel(x, y)) < litLevel)
                continue;
            ++upper;
            // Mirrored across the picture's middle, not the flame's: at width 800, column 300 is
            // compared with column 499.
            unmatched += brightest(image.pixel(image.width() - 1 - x, y)) < litLevel;
        }
    }
    // 250 unmatched of 1000 give 0.25, enough for tongues. A region too low to have an upper half
    // gives 0.
    asymmetry = upper ? double(unmatched) / upper : 0;
    tongues = asymmetry > minimumAsymmetry;
}

double FlamePicture::change(const QImage &before, const QImage &after)
{
    const QImage a = before.convertToFormat(QImage::Format_RGB32);
    const QImage b = after.convertToFormat(QImage::Format_RGB32);
    if (a.size() != b.size() || a.isNull())
        return -1;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    }
    // Three channels a pixel: all black against all white gives 765 / 3 = 255.
    return sum / (3.0 * a.width() * a.height());
}

QString FlamePicture::describe() const
{
    return QStringLiteral("black background %1, centred %2, lit %3 at (%4,%5 %6x%7), "
                          "base red %8 blue %9, tip red %10 blue %11, asymmetry %12")
        .arg(blackBackground).arg(centred).arg(litFraction, 0, 'f', 3)
        .arg(litBounds.x()).arg(litBounds.y()).arg(litBounds.width()).arg(litBounds.height())
        .arg(baseRed, 0, 'f', 0).arg(baseBlue, 0, 'f', 0).arg(tipRed, 0, 'f', 0).arg(tipBlue, 0, 'f', 0).arg(asymmetry, 0, 'f', 3);
}
