#ifndef FRAMESOURCE_H
#define FRAMESOURCE_H

#include <QImage>
#include <QSize>

// Where a view's frames are drawn and kept: by the OpenGL driver, in the
// view's context (DriverFrames), or on the processor (ProcessorFrames).
// The view holds the clock, the schedule and the sight, and asks its source
// for each band of each frame, drawn over the frame before, at the size the
// budget gives; and, once a frame is complete, to show it or read it.
class FrameSource
{
public:
    virtual ~FrameSource() = default;

    // Sets the frames up in the view's context, current, for frames shown
    // at these pixels; false where the driver lacks what the flame needs:
    // nothing is drawn then. Only a source that draws with the view's
    // context is ever set up.
    virtual bool initialize(const QSize &/*shown*/) { return true; }
    // Gives back what the frames hold in the view's context, before it
    // goes.
    virtual void release() {}
    // Frames are drawn straight on the view's own framebuffer where they
    // are drawn at the size they are shown at, and read from there: for a
    // view whose widget is never shown. Called before it is set up.
    virtual void drawOnWidget() {}
    // The view's own framebuffer is new, and clear. True where the frame
    // under way was being drawn on it, and must start over.
    virtual bool widgetCleared(const QSize & /*drawn*/, const QSize & /*shown*/) { return false; }
    // Whether frames can be drawn now.
    virtual bool isReady() const = 0;
    // The view has been shown.
    virtual void viewShown() {}
    // The next band belongs to a frame drawn at drawn pixels and shown at
    // shown: where the frames were drawn at another size or shown at
    // another, they go on in a new place, which takes the frame before,
    // scaled. True where the frame under way must then start over.
    virtual bool prepare(const QSize &drawn, const QSize &shown) = 0;
    // Draws the flame at this time over the rows from firstRow (counted
    // from the bottom) of the frame prepared, exactly as the whole frame
    // would be drawn, and waits until they are done.
    virtual void drawRows(float time, int firstRow, int rows) = 0;
    // The complete frame is to be shown on the view's widget.
    virtual void showOnWidget() {}
    // Reads the complete frame, at the size it is shown at, into the
    // picture, opaque, top row first (QtFlame::readCompleteFrame()).
    virtual void read(QImage &picture, const QSize &shown) = 0;
};

#endif // FRAMESOURCE_H
