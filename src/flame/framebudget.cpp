#include "framebudget.h"

#include <algorithm>
#include <limits>

namespace {

// A frame is too slow when it is expected to take more than this share of
// the interval: the rest is the event loop's and the window system's.
constexpr double slowShare = 0.9;
// Going down, the scale lands where a frame is expected to fit this share.
constexpr double targetShare = 0.8;
// Going up, the next step must be expected to fit this share: as much as
// going down lands at, so that a driver whose whole frames fit with a
// little room to spare, lowered by a few slow frames, comes back.
constexpr double roomShare = 0.8;
// Frames measured at a scale before it may go down, all of them too slow,
// and before it may go up, all of them with room to spare: a hiccup of the
// machine moves nothing. The first frame at a scale is not measured: it
// pays for the new buffers and the driver's first use of them.
constexpr int framesBeforeDown = 2;
constexpr int framesBeforeUp = 4;

} // namespace

FrameBudget::FrameBudget(qint64 intervalNs)
    : interval(intervalNs)
{
}

void FrameBudget::setShownSize(const QSize &pixels)
{
    if (pixels == shown)
        return;
    shown = pixels;
    scale = wholeScale;
    framesAtScale = 0;
}

void FrameBudget::frameTook(qint64 drawing, qint64 showing)
{
    const QSize drawn = drawnSize();
    if (drawn.isEmpty() || ++framesAtScale == 1)
        return;
    newest = (newest + 1) % int(recent.size());
    recent[size_t(newest)] = { double(drawing) / (double(drawn.width()) * drawn.height()), double(showing) };
    const int measured = framesAtScale - 1;

    if (measured >= framesBeforeDown && expectedNs(scale, framesBeforeDown, Fastest) > slowShare * double(interval)) {
        int lower = scale - 1;
        while (lower > smallestScale && expectedNs(lower, framesBeforeDown, Fastest) > targetShare * double(interval))
            --lower;
        setScale(std::max(lower, smallestScale));
    } else if (measured >= framesBeforeUp && scale < wholeScale
               && expectedNs(scale + 1, framesBeforeUp, Slowest) < roomShare * double(interval)) {
        setScale(scale + 1);
    }
}

QSize FrameBudget::drawnSize(int sixteenths) const
{
    if (sixteenths == wholeScale)
        return shown;
    const auto side = [sixteenths](int pixels) {
        return std::max(1, (pixels * sixteenths + wholeScale / 2) / wholeScale);
    };
    return QSize(side(shown.width()), side(shown.height()));
}

double FrameBudget::expectedNs(int sixteenths, int frames, Pick pick) const
{
    const QSize drawn = drawnSize(sixteenths);
    const double pixels = double(drawn.width()) * drawn.height();
    double expected = pick == Fastest ? std::numeric_limits<double>::max() : 0;
    for (int i = 0; i < frames; ++i) {
        const Measure &measure = recent[size_t((newest - i + int(recent.size())) % int(recent.size()))];
        const double frame = measure.drawingNsPerPixel * pixels + measure.showingNs;
        expected = pick == Fastest ? std::min(expected, frame) : std::max(expected, frame);
    }
    return expected;
}

void FrameBudget::setScale(int sixteenths)
{
    if (sixteenths != scale)
        framesAtScale = 0;
    scale = sixteenths;
}
