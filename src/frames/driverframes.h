#ifndef DRIVERFRAMES_H
#define DRIVERFRAMES_H

#include "framescaler.h"
#include "framesource.h"
#include "march/flamepass.h"

#include <QOpenGLFunctions>
#include <QScopedPointer>

class QOpenGLFramebufferObject;
class QOpenGLFramebufferObjectFormat;
class QOpenGLWidget;

// Frames drawn by the OpenGL driver in the widget's context: each over the
// one before in a buffer of their own, never cleared; a complete frame is
// copied onto the widget's own framebuffer, which then shows it until the
// next one. For a view whose widget is never shown, whose frames reach the
// screen as they are read (drawsOnWidget), frames are drawn straight on the
// widget's framebuffer where they are drawn at the size they are shown at,
// and read from there.
//
// Frames drawn smaller are read as drawn and scaled up on the processor,
// into a picture of 32-bit pixels (FrameScaler), or else scaled up by the
// driver and read from there.
class DriverFrames : public FrameSource, private QOpenGLFunctions
{
public:
    // The quad is the view's, and outlives its frames.
    DriverFrames(QOpenGLWidget &widget, Quad &quad);
    ~DriverFrames() override;

    void drawOnWidget() override { onWidget = true; }
    // Whether frames drawn at drawn pixels and shown at shown are drawn on
    // the widget's framebuffer itself.
    bool drawsOnWidget(const QSize &drawnPixels, const QSize &shownPixels) const
    {
        return onWidget && drawnPixels == shownPixels;
    }

    // Where the driver lacks what the flame needs, says so in one line on
    // standard error, once a program.
    bool initialize(const QSize &shown) override;
    void release() override;
    bool widgetCleared(const QSize &drawnPixels, const QSize &shownPixels) override
    {
        widgetHoldsFrame = false;
        return drawsOnWidget(drawnPixels, shownPixels);
    }

    bool isReady() const override;
    bool prepare(const QSize &drawn, const QSize &shown) override;
    void drawRows(float time, int firstRow, int rows) override;
    void showOnWidget() override;
    void read(QImage &picture, const QSize &shown) override;

    // The format of the buffer frames are drawn in, over the frame before.
    static QOpenGLFramebufferObjectFormat frameFormat();

private:
    void prime(const QSize &shown);
    void makeFrameBuffer(const QSize &pixels, const QSize &shown);
    void takeFrameOntoWidget(const QSize &shown);
    // Copies a frame between framebuffers, scaled to the size of the one it
    // goes to, and turned upside down if asked.
    void copyFrame(GLuint from, const QSize &fromPixels, GLuint to, const QSize &toPixels, bool upsideDown = false);
    void readFrame(GLuint from, const QSize &pixels, QImage &picture);
    // The framebuffer the frames are drawn in.
    GLuint drawnFrame() const;

    QOpenGLWidget &widget;
    bool onWidget = false;
    // Whether the widget's framebuffer holds a frame drawn on it: a buffer
    // made for frames drawn smaller then takes it, scaled. At the start it
    // is black, as a new buffer is, and a scaled copy of it, on llvmpipe's
    // slow path, held back the first frame by 50 ms at 1920x1080.
    bool widgetHoldsFrame = false;
    FlamePass flame;

    // Where frames are drawn; none while frames are drawn on the widget at
    // the size they are shown at.
    QScopedPointer<QOpenGLFramebufferObject> frame;
    QSize drawn;                // the frame prepared
    QSize shown;                // the size the frames in it are shown at
    // The complete frame, drawn smaller and read: read as drawn and scaled
    // up on the processor; or else scaled up by the driver, and read from
    // there.
    QImage drawnPicture;
    FrameScaler scaler;
    QScopedPointer<QOpenGLFramebufferObject> upscaled;
    // The complete frame turned upright, where it is read back from, unless
    // the driver reads rows upside down itself.
    QScopedPointer<QOpenGLFramebufferObject> upright;
    bool readsUpsideDown = false;
};

#endif // DRIVERFRAMES_H
