#include "driverframes.h"

#include "march/drawingpath.h"
#include "pixellayout.h"

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QOpenGLWidget>

#include <cstdio>

namespace {

#ifndef GL_PACK_INVERT_MESA
constexpr GLenum GL_PACK_INVERT_MESA = 0x8758;
#endif

// Once a program: every view meets the same driver.
void reportDriver(const QString &missing)
{
    static bool reported = false;
    if (reported)
        return;
    reported = true;
    std::fprintf(stderr, "%s: the OpenGL driver lacks %s: no flame is drawn\n",
                 qPrintable(QCoreApplication::applicationName()), qPrintable(missing));
}

} // namespace

DriverFrames::DriverFrames(QOpenGLWidget &view, Quad &quad)
    : widget(view)
    , flame(quad)
{
}

DriverFrames::~DriverFrames() = default;

bool DriverFrames::initialize(const QSize &shownPixels)
{
    initializeOpenGLFunctions();
    // A driver below what the view needs leaves it black: the full-screen
    // windows and the preview stay as black as they are from their map.
    const QString missing = DrawingPath::missingFromDriver(*widget.context());
    if (!missing.isEmpty()) {
        reportDriver(missing);
        return false;
    }

    glEnable(GL_BLEND);
    // The colour blends over the frame before; the alpha stays as the
    // buffers are cleared, opaque, and a frame reads as 0xffRRGGBB.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    glEnable(GL_MULTISAMPLE);
    glEnable(GL_POLYGON_SMOOTH);
    glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);

    readsUpsideDown = widget.context()->hasExtension(QByteArrayLiteral("GL_MESA_pack_invert"));
    // Only the rays of the blocks whose coarse samples differ are marched:
    // 1.6 to 1.8 times as fast on llvmpipe, within a few levels of every ray
    // marched.
    flame.create(FlamePass::shippedFragmentShader(), FlamePass::LookedUpWherePossible, FlamePass::Sparse);
    prime(shownPixels);
    return true;
}

// Framebuffer objects are not shared: they go in their own context.
void DriverFrames::release()
{
    widget.makeCurrent();
    frame.reset();
    upright.reset();
    upscaled.reset();
    flame.destroy();
    widget.doneCurrent();
}

bool DriverFrames::isReady() const
{
    return widget.isValid();
}

// A driver may translate its code for a way of drawing only when that way
// is first used: llvmpipe takes a tenth of a second for the flame, and tens
// of milliseconds for a copy, and keeps the code, a megabyte or more of it.
// Each way these frames are drawn is used here once, on a pixel or two,
// before the window is shown: the first frame then takes only its own time,
// and its bands are fitted to that; and a saver that first draws its frames
// smaller an hour on, at a hiccup, translates nothing then, and grows by
// nothing.
void DriverFrames::prime(const QSize &shownPixels)
{
    const QSize pixel(1, 1);
    const QSize twoPixels(2, 2);
    // The driver's code depends on the buffer drawn in, its depth and
    // stencil included: the widget's own has both, the frame buffers
    // neither.
    QOpenGLFramebufferObjectFormat widgetFormat = frameFormat();
    widgetFormat.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
    QOpenGLFramebufferObject drawnHere(pixel, frameFormat());
    QOpenGLFramebufferObject drawnLarger(twoPixels, frameFormat());
    QOpenGLFramebufferObject widgetLike(pixel, widgetFormat);
    QOpenGLFramebufferObject widgetLikeLarger(twoPixels, widgetFormat);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 1, 1);
    drawnHere.bind();
    flame.draw(pixel, 0.0f);
    if (onWidget) {
        widgetLike.bind();
        flame.draw(pixel, 0.0f);
    }
    glDisable(GL_SCISSOR_TEST);
    // A frame shown on the widget, whole and scaled up; a new frame buffer
    // that takes the frame before, scaled, from a buffer or the widget.
    copyFrame(drawnHere.handle(), pixel, widgetLike.handle(), pixel);
    copyFrame(drawnHere.handle(), pixel, widgetLikeLarger.handle(), twoPixels);
    copyFrame(drawnHere.handle(), pixel, drawnLarger.handle(), twoPixels);
    if (onWidget)
        copyFrame(widgetLike.handle(), pixel, drawnLarger.handle(), twoPixels);
    // The frame read, from a buffer and from the widget.
    QImage picture;
    readFrame(drawnHere.handle(), pixel, picture);
    if (onWidget)
        readFrame(widgetLike.handle(), pixel, picture);
    upright.reset();
    glBindFramebuffer(GL_FRAMEBUFFER, widget.defaultFramebufferObject());
    glViewport(0, 0, shownPixels.width(), shownPixels.height());
}

bool DriverFrames::prepare(const QSize &drawnPixels, const QSize &shownPixels)
{
    widget.makeCurrent();
    drawn = drawnPixels;
    if (drawsOnWidget(drawnPixels, shownPixels)) {
        takeFrameOntoWidget(shownPixels);
        return false;
    }
    if (frame && frame->size() == drawnPixels && shown == shownPixels)
        return false;
    makeFrameBuffer(drawnPixels, shownPixels);
    return true;
}

// A new buffer takes the frame before, scaled to its size, where only the
// resolution changes: the frames blend over it, and the change shows no
// flash. A buffer for frames shown at another size starts empty.
void DriverFrames::makeFrameBuffer(const QSize &pixels, const QSize &shownPixels)
{
    QScopedPointer<QOpenGLFramebufferObject> made(new QOpenGLFramebufferObject(pixels, frameFormat()));
    made->bind();
    glClear(GL_COLOR_BUFFER_BIT);
    if (frame && shown == shownPixels)
        copyFrame(frame->handle(), frame->size(), made->handle(), pixels);
    else if (!frame && widgetHoldsFrame)
        copyFrame(widget.defaultFramebufferObject(), shownPixels, made->handle(), pixels);
    frame.swap(made);
    shown = shownPixels;
}

// Frames drawn smaller go back to the widget at its own size: the widget
// takes the frame before from their buffer, scaled up, where it is shown
// at the same size, and the buffer goes.
void DriverFrames::takeFrameOntoWidget(const QSize &shownPixels)
{
    if (!frame)
        return;
    if (shown == shownPixels)
        copyFrame(frame->handle(), frame->size(), widget.defaultFramebufferObject(), shownPixels);
    frame.reset();
}

void DriverFrames::drawRows(float time, int firstRow, int rows)
{
    if (!frame)
        widgetHoldsFrame = true;
    glBindFramebuffer(GL_FRAMEBUFFER, drawnFrame());
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, firstRow, drawn.width(), rows);

    flame.draw(drawn, time);

    glDisable(GL_SCISSOR_TEST);
    glFinish();
    glBindFramebuffer(GL_FRAMEBUFFER, widget.defaultFramebufferObject());
}

// The widget shows the complete frame from now on.
void DriverFrames::showOnWidget()
{
    if (onWidget)
        return;
    widget.makeCurrent();
    copyFrame(frame->handle(), frame->size(), widget.defaultFramebufferObject(), shown);
    glBindFramebuffer(GL_FRAMEBUFFER, widget.defaultFramebufferObject());
}

void DriverFrames::copyFrame(GLuint from, const QSize &fromPixels, GLuint to, const QSize &toPixels, bool upsideDown)
{
    QOpenGLExtraFunctions &extra = *widget.context()->extraFunctions();
    extra.glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
    extra.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
    extra.glBlitFramebuffer(0, 0, fromPixels.width(), fromPixels.height(), 0, upsideDown ? toPixels.height() : 0,
                            toPixels.width(), upsideDown ? 0 : toPixels.height(), GL_COLOR_BUFFER_BIT,
                            fromPixels == toPixels ? GL_NEAREST : GL_LINEAR);
}

// The complete frame, at the size it is shown at: on the widget, in the
// buffer it was drawn in, or scaled up from there. Scaled up on the
// processor, into 32-bit pixels, only the frame as drawn is read back; by
// the driver, for other pixels, every pixel of the frame as shown.
void DriverFrames::read(QImage &picture, const QSize &shownPixels)
{
    widget.makeCurrent();
    if (!frame) {
        readFrame(widget.defaultFramebufferObject(), shownPixels, picture);
    } else if (frame->size() == shownPixels) {
        readFrame(frame->handle(), shownPixels, picture);
        drawnPicture = QImage();
        upscaled.reset();
    } else if (picture.size() != shownPixels || FrameScaler::writes(picture.format())) {
        readFrame(frame->handle(), frame->size(), drawnPicture);
        if (picture.size() != shownPixels || !FrameScaler::writes(picture.format()))
            picture = QImage(shownPixels, QImage::Format_RGB32);
        scaler.scale(drawnPicture, picture);
        upscaled.reset();
    } else {
        if (!upscaled || upscaled->size() != shownPixels)
            upscaled.reset(new QOpenGLFramebufferObject(shownPixels));
        copyFrame(frame->handle(), frame->size(), upscaled->handle(), shownPixels);
        readFrame(upscaled->handle(), shownPixels, picture);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, widget.defaultFramebufferObject());
}

// The frame's rows are read in the order an image keeps them, top row first,
// straight into the image's memory: turned over as they are read where the
// driver can (Mesa), or else by a blit into a buffer that holds the frame
// upright.
void DriverFrames::readFrame(GLuint from, const QSize &pixels, QImage &picture)
{
    // Rows as long as the picture has them: whole pixels, or as OpenGL pads
    // rows to four bytes by itself. A picture the driver cannot write is
    // replaced; where no picture of the frame's size can be had, nothing
    // is read.
    const auto writable = [&pixels](const QImage &image) {
        const PixelLayout layout = PixelLayout::of(image.format());
        const qsizetype padded = (qsizetype(pixels.width()) * layout.bytes + 3) / 4 * 4;
        return image.size() == pixels && layout.bytes > 0
            && (image.bytesPerLine() % layout.bytes == 0 || image.bytesPerLine() == padded);
    };
    if (!writable(picture))
        picture = QImage(pixels, QImage::Format_RGB32);
    if (picture.isNull())
        return;
    const PixelLayout layout = PixelLayout::of(picture.format());
    const bool wholePixels = picture.bytesPerLine() % layout.bytes == 0;

    QOpenGLExtraFunctions &extra = *widget.context()->extraFunctions();
    if (readsUpsideDown) {
        extra.glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
        glPixelStorei(GL_PACK_INVERT_MESA, GL_TRUE);
    } else {
        if (!upright || upright->size() != pixels)
            upright.reset(new QOpenGLFramebufferObject(pixels));
        copyFrame(from, pixels, upright->handle(), pixels, true);
        extra.glBindFramebuffer(GL_READ_FRAMEBUFFER, upright->handle());
    }
    glPixelStorei(GL_PACK_ALIGNMENT, wholePixels ? 1 : 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, wholePixels ? int(picture.bytesPerLine() / layout.bytes) : 0);
    glReadPixels(0, 0, pixels.width(), pixels.height(), layout.format, layout.type, picture.bits());
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    if (readsUpsideDown)
        glPixelStorei(GL_PACK_INVERT_MESA, GL_FALSE);
}

// One sample a pixel. The quad covers every pixel whole, so more samples
// would all hold the same colour and only cost memory and a resolve; and
// where a band's scissor meets several samples, llvmpipe blends the band into
// the last row of the band below it a second time.
QOpenGLFramebufferObjectFormat DriverFrames::frameFormat()
{
    return QOpenGLFramebufferObjectFormat();
}

GLuint DriverFrames::drawnFrame() const
{
    return frame ? frame->handle() : widget.defaultFramebufferObject();
}
