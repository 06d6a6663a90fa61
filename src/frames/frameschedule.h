#ifndef FRAMESCHEDULE_H
#define FRAMESCHEDULE_H

#include "framebudget.h"

#include <QBasicTimer>
#include <QSize>
#include <QTimer>

#include <functional>

// When a view draws. A tick every 25 ms starts a frame, unless one is under
// way; the frame is drawn in bands, one at each turn of the event loop, each
// fitted to the time the last one took so that it takes about 8 ms: input,
// other windows and dialogs never wait for more than one band. The frame is
// drawn at the size its budget gives (FrameBudget), from the times the
// frames took to draw and to show. A frame that takes a little longer than
// the interval delays the next one by as much, not by a whole interval. The schedule draws nothing and needs no
// window: its owner draws each band it is given and tells how long it took.
class FrameSchedule
{
public:
    static constexpr int intervalMs = 25;
    // What a band should take.
    static constexpr qint64 bandNs = 8000000;

    // drawBand is called at each turn of the event loop while a frame is
    // under way.
    explicit FrameSchedule(const std::function<void()> &drawBand);

    // The receiver gets a timer event every interval from now on, until
    // the ticks rest.
    void tick(QObject *receiver);
    void rest();
    // A tick has come. One that comes while a frame is under way is kept:
    // the next frame is due as soon as that one is shown.
    void tickCame();
    // Whether a tick came while the frame just shown was drawn; it is taken.
    bool takeLateTick();
    bool isResting() const { return !ticks.isActive(); }

    // A frame starts at its first row, shown at these device pixels, drawn
    // at the size the budget gives for them.
    void beginFrame(const QSize &shown);
    // The frame under way starts over at its first row.
    void restartFrame();
    // The frame under way is left unfinished.
    void abandonFrame();
    bool isDrawing() const { return next >= 0; }

    // The size the frame under way, or else the last one, is shown at and
    // drawn at.
    QSize shownSize() const { return budget.shownSize(); }
    QSize drawnSize() const { return drawn; }
    // The next band: its first row, counted from the bottom, and its rows.
    int firstRow() const { return next; }
    int bandRows() const;
    // The band took so long to draw. True where it completed the frame.
    bool bandDrawn(qint64 ns);
    // The complete frame took so long to show (scaled up, read and handed
    // over): it counts against the budget too.
    void frameShown(qint64 ns);

private:
    FrameBudget budget;
    QBasicTimer ticks;
    QTimer bands;
    QSize drawn;
    int next = -1;              // the next band's first row; -1 between frames
    bool lateTick = false;
    qint64 bandPixels;          // pixels a band, fitted to the time a band should take
    qint64 drawingNs = 0;       // the frame's bands so far
};

#endif // FRAMESCHEDULE_H
