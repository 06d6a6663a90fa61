/*
 * Draws a frame in bands from a zero-interval timer, so the event loop runs between them.
 * beginFrame() fixes the size and starts the timer; bandDrawn() adds up the times reported until
 * it returns true. frameShown() then gives the budget the sum, from which later frames get their
 * size.
 */
#include "frameschedule.h"

#include <algorithm>
#include <utility>

namespace {

// Pixels in the first band, before the bands are fitted to their time.
constexpr qint64 firstBandPixels = 32768;

} // namespace

FrameSchedule::FrameSchedule(const std::function<void()> &drawBand)
    : budget(qint64(intervalMs) * 1000000)
    , bandPixels(firstBandPixels)
{
    bands.setInterval(0);
    QObject::connect(&bands, &QTimer::timeout, drawBand);
}

void FrameSchedule::tick(QObject *receiver)
{
    budget.setDrawing(true);
    // Starting a running timer again would put off its next tick.
    if (!ticks.isActive())
        ticks.start(intervalMs, Qt::CoarseTimer, receiver);
}

void FrameSchedule::tickCame()
{
    if (isDrawing())
        lateTick = true;
}

void FrameSchedule::rest()
{
    ticks.stop();
    budget.setDrawing(false);
    lateTick = false;
}

bool FrameSchedule::takeLateTick()
{
    return std::exchange(lateTick, false);
}

void FrameSchedule::beginFrame(const QSize &shown)
{
    budget.setShownSize(shown);
    drawn = budget.drawnSize();
    drawingNs = 0;
    next = 0;
    lateTick = false;
    bands.start();
}

void FrameSchedule::restartFrame()
{
    if (next > 0)
        next = 0;
}

void FrameSchedule::abandonFrame()
{
    next = -1;
    bands.stop();
}

int FrameSchedule::bandRows() const
{
    if (next < 0 || drawn.isEmpty())
        return 0;
    // At least one row is left here, as bandDrawn() ends the frame at its height.
    return std::clamp(int(bandPixels / drawn.width()), 1, drawn.height() - next);
}

// The next band is fitted to the time this one took, growing at most
// twofold at a time.
bool FrameSchedule::bandDrawn(qint64 ns)
{
    const int rows = bandRows();
    if (rows == 0)
        return false;
    // Keeps the division below from dividing by zero.
    ns = std::max<qint64>(ns, 1);
    const qint64 pixels = qint64(rows) * drawn.width();
    // At 640 wide, 51 rows that took 16 ms give 16320 pixels, so 25 rows next.
    bandPixels = std::clamp(pixels * bandNs / ns, qint64(drawn.width()), 2 * pixels);
    drawingNs += ns;
    next += rows;
    if (next < drawn.height())
        return false;
    // drawingNs is left as it is, for frameShown().
    abandonFrame();
    return true;
}

void FrameSchedule::frameShown(qint64 ns)
{
    budget.frameTook(drawingNs, ns);
}
