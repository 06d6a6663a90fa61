#ifndef FRAMEBUDGET_H
#define FRAMEBUDGET_H

#include <QSize>
#include <QtGlobal>

#include <array>

// The size a view draws its frames at, so that they keep to its frame rate,
// chosen from the times its own frames took. Where the driver draws and
// shows a whole frame within the interval, every frame is drawn at the size
// it is shown at; where it cannot, at a smaller size, the same fraction of
// both sides, which the view then scales up.
//
// A frame's time is noisy: at one size, on a busy machine, one frame takes
// twice as long as another. The choice goes by the median of many frames,
// and the rules to go down and to go up lie far enough apart that the
// median's own wander cannot cross from one to the other, so the size
// holds: a change of it is a change of sharpness that the user sees. A step
// up must also fit the slower seconds of the last minute, as a shared
// machine's speed wanders; one that still turned out too far makes the
// next try wait twice as long.
// A machine whose cores are taken by another program brings the size down
// within a few frames, and back up to where it was within a few seconds
// once they are free again.
//
// Every view of the process draws in the one event loop: they share the
// interval, each by its share of the pixels shown.
class FrameBudget
{
public:
    // The fractions of the shown size are in sixteenths: from the whole
    // size down to three sixteenths.
    static constexpr int wholeScale = 16;
    static constexpr int smallestScale = 3;
    // Before any frame has been measured, the first one is drawn at no
    // more pixels than this: on any driver that can draw the flame at all
    // it reaches the screen at once, and the size rises from there.
    static constexpr qint64 firstFramePixels = 640 * 360;

    explicit FrameBudget(qint64 intervalNs);
    ~FrameBudget();
    FrameBudget(const FrameBudget &) = delete;
    FrameBudget &operator=(const FrameBudget &) = delete;

    // The size frames are shown at, in device pixels. Where frames have
    // been measured, another size keeps the fraction drawn wherever that
    // still fits, as a dialog being resized does; the first size starts at
    // no more than firstFramePixels.
    void setShownSize(const QSize &pixels);
    QSize shownSize() const { return shown; }
    // The size the next frame is drawn at.
    QSize drawnSize() const { return drawnSize(scale); }
    // The fraction of the shown size that is drawn, in sixteenths.
    int scaleSixteenths() const { return scale; }
    bool isScaled() const { return scale != wholeScale; }

    // Whether the view draws frames now: one that rests takes no share of
    // the interval.
    void setDrawing(bool drawing);
    // The share of the interval this view's frames may take.
    double allowanceNs() const;

    // A frame drawn at drawnSize() took drawing nanoseconds to draw and
    // showing more to reach the screen (scaled up, read and handed over).
    void frameTook(qint64 drawing, qint64 showing);

private:
    QSize drawnSize(int sixteenths) const;
    // The median of what a whole frame at this scale is expected to take,
    // going by the last frames measured, as many as given.
    double expectedNs(int sixteenths, int frames) const;
    // The largest scale whose frames are expected to fit this share of the
    // allowance, or the smallest scale there is.
    int largestFitting(double share, int frames) const;
    // The share of the allowance a larger scale must be expected to fit to
    // go up, from the spread of the last frames at this scale.
    double roomShare(int frames) const;
    // What a whole frame at this scale is expected to take in the slowest
    // of the last minute's seconds, but for a load that came and went: the
    // seconds slower than their median by far, and the last stretch of
    // seconds slower than the newest ones, once these are fast again; 0
    // before the first second.
    double slowestSecondNs(int sixteenths) const;
    void setScale(int sixteenths);

    qint64 interval;
    QSize shown;
    int scale = wholeScale;
    bool drawing = true;
    int framesAtScale = 0;          // since the scale or the size was set
    int framesHeld = 0;             // since the scale last changed, or patience last grew shorter
    int framesSinceUp = -1;         // -1: not since the last step down
    bool moved = false;             // the scale has gone up or down since the first frames
    int patience = 0;               // how often a step up has had to come back, lately
    int provenScale = wholeScale;   // the largest that held for a while, or the first
    // The last frames measured; the newest at its index.
    struct Measure
    {
        double drawingNsPerPixel;
        double showingNs;
    };
    std::array<Measure, 64> recent {};
    // The frame measured so many frames before the newest.
    const Measure &measuredAgo(int frames) const;
    int newest = -1;
    int measured = 0;               // of them, in all
    // The last minute's frames, a second at a time: the median of each
    // second's frames. A machine's speed wanders over tens of seconds (on
    // a shared two-core machine the same frame takes 16 ms for a while,
    // then 22): a step up must fit its slower seconds too.
    std::array<Measure, 60> seconds {};
    int newestSecond = -1;
    int secondsKept = 0;
    int framesThisSecond = 0;
};

#endif // FRAMEBUDGET_H
