#ifndef FRAMEBUDGET_H
#define FRAMEBUDGET_H

#include <QSize>
#include <QtGlobal>

#include <array>

// The size a view draws its frames at, so that they keep to its frame rate,
// chosen from the times its own frames took. Where the driver draws and
// shows a whole frame within the interval, every frame is drawn at the size
// it is shown at; where it cannot, at a smaller size, the same fraction of
// both sides, which the view then scales up. The choice settles: it goes
// down as soon as two frames in a row are too slow, and up one step at a
// time, only where four frames in a row say that the step up fits with room
// to spare.
class FrameBudget
{
public:
    // The fractions of the shown size are in sixteenths: from the whole
    // size down to three sixteenths.
    static constexpr int wholeScale = 16;
    static constexpr int smallestScale = 3;

    explicit FrameBudget(qint64 intervalNs);

    // The size frames are shown at, in device pixels. Another size starts
    // over, at the whole size.
    void setShownSize(const QSize &pixels);
    QSize shownSize() const { return shown; }
    // The size the next frame is drawn at.
    QSize drawnSize() const { return drawnSize(scale); }
    // The fraction of the shown size that is drawn, in sixteenths.
    int scaleSixteenths() const { return scale; }
    bool isScaled() const { return scale != wholeScale; }

    // A frame drawn at drawnSize() took drawing nanoseconds to draw and
    // showing more to reach the screen (scaled up, read and handed over).
    void frameTook(qint64 drawing, qint64 showing);

private:
    enum Pick { Fastest, Slowest };
    QSize drawnSize(int sixteenths) const;
    // What a whole frame at this scale is expected to take, going by the
    // fastest or the slowest of the last frames measured.
    double expectedNs(int sixteenths, int frames, Pick pick) const;
    void setScale(int sixteenths);

    qint64 interval;
    QSize shown;
    int scale = wholeScale;
    int framesAtScale = 0;          // since the scale was set
    // The last frames measured, at whatever scale; the newest at its index.
    struct Measure
    {
        double drawingNsPerPixel;
        double showingNs;
    };
    std::array<Measure, 4> recent {};
    int newest = -1;
};

#endif // FRAMEBUDGET_H
