#include "framebudget.h"

#include <QVector>

#include <algorithm>
#include <cmath>

namespace {

// Frames measured at a scale before it may go down, and how many of the
// last of them the median is taken over. The first frame at a scale or a
// size is not measured: it pays for the new buffers.
constexpr int framesBeforeDown = 24;
constexpr int framesForDown = 64;
// The scale goes down where the median frame is expected to take more than
// this share of the allowance, and lands where it is expected to take this
// one.
constexpr double slowShare = 0.95;
constexpr double landingShare = 0.8;
// It goes down at once, without waiting for the median, where every one of
// these last frames took far longer than the allowance: another program
// has taken the cores.
constexpr int framesOverloaded = 4;
constexpr double overloadShare = 1.4;
// It goes up only where the median of this many frames at the present scale
// says that a larger one fits a share far enough below the one that takes
// it down that the median's own wander cannot carry it back down: three
// times the median's deviation, as the frames' spread tells it, and a
// twentieth more for what the expectation misses, but no more than this.
// The expectation goes by the pixels alone, so it is on the safe side
// going up: a frame's fixed costs do not grow with them. A first step up,
// right after the first frames, goes sooner.
constexpr int framesBeforeUp = 24;
constexpr int framesBeforeFirstUp = 8;
constexpr double mostRoomShare = 0.8;
constexpr double leastRoomShare = 0.6;
// A scale that has to come down again within this many frames of going up
// went up too far: the next step up waits twice as long, up to the last of
// these doublings (over a minute), and each two minutes that hold one size
// halve it again.
constexpr int framesUpTooFar = 1200;
// A scale that held this long, or the first one, is one the frames may come
// back to once they fit where the scale lands going down: after a load has
// come and gone, the frames are as sharp as before.
constexpr int framesProven = 200;
constexpr int mostPatience = 7;
constexpr int framesPatienceLasts = 4800;
// A step up must also fit this share in the slowest second of the last
// minute, but for seconds this much slower than the minute's median.
constexpr int framesASecond = 40;
constexpr int framesCounted = 1 << 20;
constexpr double slowSecondShare = 0.9;
constexpr double loadedSecond = 1.4;
// A load that came and went: the last stretch of seconds slower by this
// much than the newest ones, once these are as fast again as the seconds
// before it. A minute of a wandering machine holds other slow seconds
// before it, which still count.
constexpr int secondsNow = 2;
constexpr double loadedAgainstNow = 1.15;

QVector<FrameBudget *> &budgets()
{
    static QVector<FrameBudget *> all;
    return all;
}

double area(const QSize &size)
{
    return size.isEmpty() ? 0.0 : double(size.width()) * size.height();
}

} // namespace

FrameBudget::FrameBudget(qint64 intervalNs)
    : interval(intervalNs)
{
    budgets().append(this);
}

FrameBudget::~FrameBudget()
{
    budgets().removeOne(this);
}

void FrameBudget::setShownSize(const QSize &pixels)
{
    if (pixels == shown)
        return;
    shown = pixels;
    framesAtScale = 0;
    if (measured == 0) {
        scale = wholeScale;
        while (scale > smallestScale && area(drawnSize(scale)) > double(firstFramePixels))
            --scale;
        provenScale = scale;
        return;
    }
    const int frames = std::min(measured, framesForDown);
    if (expectedNs(scale, frames) > slowShare * allowanceNs())
        setScale(largestFitting(landingShare, frames));
}

void FrameBudget::setDrawing(bool isDrawing)
{
    drawing = isDrawing;
}

double FrameBudget::allowanceNs() const
{
    if (!drawing)
        return double(interval);
    double all = 0;
    for (const FrameBudget *budget : budgets())
        if (budget->drawing)
            all += area(budget->shown);
    const double mine = area(shown);
    return all > 0 && mine > 0 ? double(interval) * mine / all : double(interval);
}

void FrameBudget::frameTook(qint64 drawingNs, qint64 showingNs)
{
    const QSize drawn = drawnSize();
    if (drawn.isEmpty())
        return;
    // The counts stop where nothing asks more of them: a saver left at one
    // size for years counts no further.
    framesAtScale = std::min(framesAtScale + 1, framesCounted);
    if (framesAtScale == 1)
        return;
    newest = (newest + 1) % int(recent.size());
    recent[size_t(newest)] = { double(drawingNs) / area(drawn), double(showingNs) };
    measured = std::min(measured + 1, int(recent.size()));
    if (++framesThisSecond == framesASecond) {
        framesThisSecond = 0;
        std::array<double, framesASecond> perPixel {}, showing {};
        for (int i = 0; i < framesASecond; ++i) {
            const Measure &m = measuredAgo(i);
            perPixel[size_t(i)] = m.drawingNsPerPixel;
            showing[size_t(i)] = m.showingNs;
        }
        std::nth_element(perPixel.begin(), perPixel.begin() + framesASecond / 2, perPixel.end());
        std::nth_element(showing.begin(), showing.begin() + framesASecond / 2, showing.end());
        newestSecond = (newestSecond + 1) % int(seconds.size());
        seconds[size_t(newestSecond)] = { perPixel[framesASecond / 2], showing[framesASecond / 2] };
        secondsKept = std::min(secondsKept + 1, int(seconds.size()));
    }
    if (framesSinceUp >= 0 && framesSinceUp <= framesUpTooFar)
        ++framesSinceUp;
    if (++framesHeld >= framesPatienceLasts) {
        patience = std::max(patience - 1, 0);
        framesHeld = 0;
    }
    const int atScale = framesAtScale - 1;
    if (atScale >= framesProven)
        provenScale = std::max(provenScale, scale);
    const double allowance = allowanceNs();

    // Another program has taken the cores where every one of the last few
    // frames took far longer than the allowance.
    bool overloaded = atScale >= framesOverloaded;
    for (int i = 0; overloaded && i < framesOverloaded; ++i) {
        const Measure &m = measuredAgo(i);
        overloaded = m.drawingNsPerPixel * area(drawn) + m.showingNs > overloadShare * allowance;
    }
    const int downFrames = std::min(atScale, framesForDown);
    if (scale > smallestScale
        && (overloaded || (atScale >= framesBeforeDown && expectedNs(scale, downFrames) > slowShare * allowance))) {
        if (framesSinceUp >= 0 && framesSinceUp <= framesUpTooFar)
            patience = std::min(patience + 1, mostPatience);
        framesSinceUp = -1;
        moved = true;
        setScale(std::min(scale - 1, largestFitting(landingShare, overloaded ? framesOverloaded : downFrames)));
        return;
    }
    const int upFrames = moved ? framesBeforeUp << patience : framesBeforeFirstUp;
    if (scale < wholeScale && atScale >= upFrames) {
        const int frames = std::min(atScale, int(recent.size()));
        const double room = roomShare(frames);
        int higher = wholeScale;
        while (higher > scale
               && (expectedNs(higher, frames) > std::max(room, higher <= provenScale ? landingShare : 0) * allowance
                   || slowestSecondNs(higher) > slowSecondShare * allowance))
            --higher;
        if (higher > scale) {
            setScale(higher);
            framesSinceUp = 0;
            moved = true;
        }
    }
}

const FrameBudget::Measure &FrameBudget::measuredAgo(int frames) const
{
    const int size = int(recent.size());
    return recent[size_t((newest - frames + size) % size)];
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

double FrameBudget::expectedNs(int sixteenths, int frames) const
{
    const double pixels = area(drawnSize(sixteenths));
    std::array<double, std::tuple_size<decltype(recent)>::value> expected {};
    frames = std::clamp(frames, 1, measured);
    for (int i = 0; i < frames; ++i) {
        const Measure &m = measuredAgo(i);
        expected[size_t(i)] = m.drawingNsPerPixel * pixels + m.showingNs;
    }
    const auto middle = expected.begin() + frames / 2;
    std::nth_element(expected.begin(), middle, expected.begin() + frames);
    if (frames % 2 == 1)
        return *middle;
    return (*middle + *std::max_element(expected.begin(), middle)) / 2;
}

double FrameBudget::roomShare(int frames) const
{
    std::array<double, std::tuple_size<decltype(recent)>::value> taken {};
    frames = std::clamp(frames, 1, measured);
    const double pixels = area(drawnSize());
    for (int i = 0; i < frames; ++i) {
        const Measure &m = measuredAgo(i);
        taken[size_t(i)] = m.drawingNsPerPixel * pixels + m.showingNs;
    }
    const auto middle = [&taken, frames] {
        std::nth_element(taken.begin(), taken.begin() + frames / 2, taken.begin() + frames);
        return taken[size_t(frames / 2)];
    };
    const double median = middle();
    if (median <= 0)
        return mostRoomShare;
    for (int i = 0; i < frames; ++i)
        taken[size_t(i)] = std::abs(taken[size_t(i)] - median);
    // The frames' deviation, from their median deviation, and the median's.
    const double deviation = 1.4826 * middle() / median;
    const double medianDeviation = 1.2533 * deviation / std::sqrt(double(frames));
    return std::clamp(slowShare / ((1 + 3 * medianDeviation) * 1.05), leastRoomShare, mostRoomShare);
}

double FrameBudget::slowestSecondNs(int sixteenths) const
{
    if (secondsKept == 0)
        return 0;
    const double pixels = area(drawnSize(sixteenths));
    constexpr int kept = int(std::tuple_size<decltype(seconds)>::value);
    // Oldest first.
    std::array<double, kept> taken {};
    for (int i = 0; i < secondsKept; ++i) {
        const Measure &m = seconds[size_t((newestSecond - (secondsKept - 1 - i) + kept) % kept)];
        taken[size_t(i)] = m.drawingNsPerPixel * pixels + m.showingNs;
    }
    // The load that came and went, if any: the seconds from loadStart to
    // loadEnd, before the newest ones.
    int loadStart = secondsKept, loadEnd = secondsKept;
    if (secondsKept > secondsNow) {
        const double now = *std::max_element(taken.begin() + (secondsKept - secondsNow), taken.begin() + secondsKept);
        int i = secondsKept - secondsNow;
        while (i > 0 && taken[size_t(i - 1)] <= loadedAgainstNow * now)
            --i;
        loadEnd = i;
        while (i > 0 && taken[size_t(i - 1)] > loadedAgainstNow * now)
            --i;
        loadStart = i;
    }
    std::array<double, kept> counted {};
    int count = 0;
    for (int i = 0; i < secondsKept; ++i) {
        if (i < loadStart || i >= loadEnd)
            counted[size_t(count++)] = taken[size_t(i)];
    }
    // The lower median: of two seconds, a slow one is measured by the other.
    std::array<double, kept> sorted = counted;
    const int middle = (count - 1) / 2;
    std::nth_element(sorted.begin(), sorted.begin() + middle, sorted.begin() + count);
    const double median = sorted[size_t(middle)];
    double slowest = 0;
    for (int i = 0; i < count; ++i)
        if (counted[size_t(i)] <= loadedSecond * median)
            slowest = std::max(slowest, counted[size_t(i)]);
    return slowest;
}

int FrameBudget::largestFitting(double share, int frames) const
{
    const double fits = share * allowanceNs();
    int sixteenths = wholeScale;
    while (sixteenths > smallestScale && expectedNs(sixteenths, frames) > fits)
        --sixteenths;
    return sixteenths;
}

void FrameBudget::setScale(int sixteenths)
{
    if (sixteenths != scale) {
        framesAtScale = 0;
        framesHeld = 0;
    }
    scale = sixteenths;
}
