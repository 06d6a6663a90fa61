#include "qtflame.h"

#include "cpuflame.h"
#include "drawingpath.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QPainter>
#include <QTimerEvent>
#include <QWindow>

#include <cstdio>

// The size each view's frames are drawn at, as the frame budget changes it:
// QT_LOGGING_RULES=tarnwick.budget.debug=true tells it.
Q_LOGGING_CATEGORY(budgetLog, "tarnwick.budget", QtWarningMsg)

namespace {

constexpr float timeScale = 0.0005f;       // per elapsed millisecond
// The noise lattice repeats every 4096 rows along y (fragment.glsl), and the
// time moves the coarse noise by two rows per unit: the picture repeats
// after 2048 units, 4,096,000 ms.
constexpr qint64 timePeriod = 4096000;     // milliseconds

#ifndef GL_PACK_INVERT_MESA
constexpr GLenum GL_PACK_INVERT_MESA = 0x8758;
#endif

// How glReadPixels writes a picture's pixels: the same bits, opaque. Pixels
// that a picture keeps as words are read as words, in the processor's byte
// order; those it keeps as bytes, as bytes.
struct PixelLayout
{
    GLenum format = 0;
    GLenum type = 0;
    int bytes = 0;      // a pixel's; 0 for a picture it cannot write
};

PixelLayout pixelLayout(QImage::Format format)
{
    switch (format) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return { GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 4 };
    case QImage::Format_RGBX8888:
        return { GL_RGBA, GL_UNSIGNED_BYTE, 4 };
    case QImage::Format_RGB30:
        return { GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV, 4 };
    case QImage::Format_BGR30:
        return { GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, 4 };
    case QImage::Format_RGB16:
        return { GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2 };
    case QImage::Format_RGB555:
        return { GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2 };
    case QImage::Format_RGB888:
        return { GL_RGB, GL_UNSIGNED_BYTE, 3 };
    case QImage::Format_BGR888:
        return { GL_BGR, GL_UNSIGNED_BYTE, 3 };
    default:
        return {};
    }
}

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

QtFlame::QtFlame(QWidget *parent)
    : QOpenGLWidget(parent)
    , windowSight([this] { sightChanged(); })
    , onProcessor(DrawingPath::onProcessor())
    , schedule([this] { drawBand(); })
{
    clock.start();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The widget's framebuffer holds the last complete frame from one frame
    // to the next; the frames themselves are drawn in a buffer of their own.
    setUpdateBehavior(QOpenGLWidget::PartialUpdate);
}

// Framebuffer objects are not shared: they go first, in their own context.
QtFlame::~QtFlame()
{
    if (QOpenGLContext *glContext = context()) {
        disconnect(glContext, nullptr, this, nullptr);
        releaseFrameBuffers();
    }
}

float QtFlame::animationTime(qint64 elapsedMs)
{
    // The remainder is exact, and below 2^24 as a float: a millisecond
    // stays a millisecond.
    return GLfloat(elapsedMs % timePeriod) * timeScale;
}

void QtFlame::startClockAt(qint64 elapsedMs)
{
    clockStart = elapsedMs;
    clock.start();
}

QSize QtFlame::minimumSizeHint() const
{
    return QSize(logicalDpiX() * 3 / 2, logicalDpiY());
}

QSize QtFlame::sizeHint() const
{
    return minimumSizeHint() * 2.0;
}

// Where the frames are drawn on the processor, the OpenGL widget is never
// set up: its context would go unused, or fail to be made at all. These are
// the events it sets itself up on; the plain widget takes them instead.
bool QtFlame::event(QEvent *event)
{
    if (onProcessor) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::WindowChangeInternal:
        case QEvent::ScreenChangeInternal:
            return QWidget::event(event);
        default:
            break;
        }
    }
    return QOpenGLWidget::event(event);
}

void QtFlame::resizeEvent(QResizeEvent *event)
{
    if (onProcessor)
        QWidget::resizeEvent(event);
    else
        QOpenGLWidget::resizeEvent(event);
}

void QtFlame::timerEvent(QTimerEvent *event)
{
    QOpenGLWidget::timerEvent(event);
    schedule.tickCame();
    startFrame();
}

// The screen window is watched from before it is first mapped: the window
// system tells whether a window is covered only as that changes.
void QtFlame::showEvent(QShowEvent *event)
{
    QOpenGLWidget::showEvent(event);
    // On the processor nothing waits for a context: the frames start now.
    if (onProcessor) {
        if (!processorFlame)
            processorFlame.reset(new CpuFlame);
        startFrame();
    }
    QWidget *shown = screenWindow();
    if (!shown)
        return;
    windowSight.watch(shown->winId());
    QWindow *window = shown->windowHandle();
    if (window != watchedWindow) {
        if (watchedWindow)
            watchedWindow->removeEventFilter(this);
        watchedWindow = window;
        if (window)
            window->installEventFilter(this);
    }
}

bool QtFlame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == watchedWindow && event->type() == QEvent::Expose)
        sightChanged();
    return QOpenGLWidget::eventFilter(watched, event);
}

QWidget *QtFlame::screenWindow() const
{
    return window();
}

bool QtFlame::canBeSeen() const
{
    const QWidget *shown = screenWindow();
    const QWindow *window = shown ? shown->windowHandle() : nullptr;
    return window && window->isExposed() && windowSight.canBeSeen();
}

void QtFlame::sightChanged()
{
    startFrame();
}

void QtFlame::initializeGL()
{
    QOpenGLWidget::initializeGL();
    initializeOpenGLFunctions();
    glClearColor(0, 0, 0, 1);
    if (onProcessor)
        return;
    // A driver below what the view needs leaves it black: the full-screen
    // windows and the preview stay as black as they are from their map.
    const QString missing = DrawingPath::missingFromDriver(*context());
    driverTooSmall = !missing.isEmpty();
    if (driverTooSmall) {
        reportDriver(missing);
        return;
    }

    glEnable(GL_BLEND);
    // The colour blends over the frame before; the alpha stays as the
    // buffers are cleared, opaque, and a frame reads as 0xffRRGGBB.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    glEnable(GL_MULTISAMPLE);
    glEnable(GL_POLYGON_SMOOTH);
    glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);

    // A widget moved to another window gets a new context, and sets it up
    // again; the old context takes this view's framebuffer objects along.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &QtFlame::releaseFrameBuffers,
            Qt::DirectConnection);

    readsUpsideDown = context()->hasExtension(QByteArrayLiteral("GL_MESA_pack_invert"));
    flame.create();
    primeDrawing();
    setupProjection();

    startFrame();
}

void QtFlame::resizeGL(int w, int h)
{
    QOpenGLWidget::resizeGL(w, h);
    // Qt hands over the size in device-independent pixels; the drawable,
    // the viewport and gl_FragCoord count device pixels.
    const QSize pixels = pixelSize();
    glViewport(0, 0, pixels.width(), pixels.height());
    setupProjection();
    // The widget's framebuffer is new, and clear: a frame drawn on it
    // starts over.
    if (framesOnWidget)
        schedule.restartFrame();
}

// The frame on the widget is complete: the bands drew it before.
void QtFlame::paintGL()
{
    QOpenGLWidget::paintGL();
    if (driverTooSmall)
        glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
}

// A driver may translate its code for a way of drawing only when that way
// is first used: llvmpipe takes a tenth of a second for the flame, and tens
// of milliseconds for a copy, and keeps the code, a megabyte or more of it.
// Each way this view draws is used here once, on a pixel or two, before the
// window is shown: the first frame then takes only its own time, and its
// bands are fitted to that; and a saver that first draws its frames smaller
// an hour on, at a hiccup, translates nothing then, and grows by nothing.
void QtFlame::primeDrawing()
{
    const QSize pixel(1, 1);
    const QSize twoPixels(2, 2);
    // The driver's code depends on the buffer drawn in, its depth and
    // stencil included: the widget's own has both, the view's frame
    // buffers neither.
    QOpenGLFramebufferObjectFormat widgetFormat = frameFormat();
    widgetFormat.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
    QOpenGLFramebufferObject drawn(pixel, frameFormat());
    QOpenGLFramebufferObject drawnLarger(twoPixels, frameFormat());
    QOpenGLFramebufferObject widgetLike(pixel, widgetFormat);
    QOpenGLFramebufferObject widgetLikeLarger(twoPixels, widgetFormat);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 1, 1);
    drawn.bind();
    flame.draw(pixel, 0.0f);
    if (framesOnWidget) {
        widgetLike.bind();
        flame.draw(pixel, 0.0f);
    }
    glDisable(GL_SCISSOR_TEST);
    // A frame shown on the widget, whole and scaled up; a new frame buffer
    // that takes the frame before, scaled, from a buffer or the widget.
    copyFrame(drawn.handle(), pixel, widgetLike.handle(), pixel);
    copyFrame(drawn.handle(), pixel, widgetLikeLarger.handle(), twoPixels);
    copyFrame(drawn.handle(), pixel, drawnLarger.handle(), twoPixels);
    if (framesOnWidget)
        copyFrame(widgetLike.handle(), pixel, drawnLarger.handle(), twoPixels);
    // The frame read, from a buffer and from the widget.
    QImage picture;
    readFrame(drawn.handle(), pixel, picture);
    if (framesOnWidget)
        readFrame(widgetLike.handle(), pixel, picture);
    upright.reset();
    glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
    const QSize pixels = pixelSize();
    glViewport(0, 0, pixels.width(), pixels.height());
}

// A frame in progress takes in the ticks that come while it is drawn; it is
// shown once complete, and the next tick starts the next one. While the view
// cannot be seen, the ticks rest too, until sightChanged() says it can be
// seen again.
void QtFlame::startFrame()
{
    if (!isReady()) {
        update();
        return;
    }
    if (driverTooSmall)
        return;
    if (!canBeSeen()) {
        schedule.rest();
        return;
    }
    schedule.tick(this);
    if (schedule.isDrawing())
        return;
    frameTime = animationTime(clockStart + clock.elapsed());
    beginFrame(pixelSize());
}

// The frame starts at its first row, at the size the budget gives frames
// shown at these pixels.
void QtFlame::beginFrame(const QSize &pixels)
{
    const QSize before = schedule.drawnSize();
    schedule.beginFrame(pixels);
    const QSize drawn = schedule.drawnSize();
    if (drawn != before) {
        const QWidget *shown = screenWindow();
        qCDebug(budgetLog, "window 0x%llx: frames drawn at %dx%d, shown at %dx%d",
                shown ? qulonglong(shown->internalWinId()) : 0ULL, drawn.width(), drawn.height(), pixels.width(),
                pixels.height());
    }
}

void QtFlame::drawBand()
{
    const QSize pixels = pixelSize();
    if (!isReady() || pixels.isEmpty()) {
        schedule.abandonFrame();
        update();
        return;
    }
    // A frame no one can see is left unfinished; the next one starts when
    // the view is seen again.
    if (!canBeSeen()) {
        schedule.abandonFrame();
        return;
    }
    // Resized meanwhile: the frame starts over, at the new size.
    if (pixels != schedule.shownSize())
        beginFrame(pixels);
    const QSize drawn = schedule.drawnSize();
    if (onProcessor) {
        if (processorFrame.size() != drawn || frameShownSize != pixels)
            makeProcessorFrame(drawn);
    } else {
        makeCurrent();
        if (drawsOnWidget())
            takeFrameOntoWidget();
        else if (!frame || frame->size() != drawn || frameShownSize != pixels)
            makeFrameBuffer(drawn);
    }

    QElapsedTimer bandClock;
    bandClock.start();
    drawRows(drawn, schedule.firstRow(), schedule.bandRows());
    if (schedule.bandDrawn(bandClock.nsecsElapsed()))
        finishFrame();
    if (!onProcessor)
        glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
}

// What it takes to show the frame counts against the budget too.
void QtFlame::finishFrame()
{
    QElapsedTimer showing;
    showing.start();
    showCompleteFrame();
    schedule.frameShown(showing.nsecsElapsed());
    if (schedule.takeLateTick())
        startFrame();
}

// A new buffer takes the frame before, scaled to its size, where only the
// resolution changes: the frames blend over it, and the change shows no
// flash. A buffer for frames shown at another size starts empty. The frame
// under way starts over in it.
void QtFlame::makeFrameBuffer(const QSize &pixels)
{
    QScopedPointer<QOpenGLFramebufferObject> made(new QOpenGLFramebufferObject(pixels, frameFormat()));
    made->bind();
    glClear(GL_COLOR_BUFFER_BIT);
    const QSize shown = pixelSize();
    if (frame && frameShownSize == shown)
        copyFrame(frame->handle(), frame->size(), made->handle(), pixels);
    else if (!frame && framesOnWidget)
        copyFrame(defaultFramebufferObject(), shown, made->handle(), pixels);
    frame.swap(made);
    frameShownSize = shown;
    schedule.restartFrame();
}

// Frames drawn smaller go back to the widget at its own size: the widget
// takes the frame before from their buffer, scaled up, where it is shown
// at the same size, and the buffer goes.
void QtFlame::takeFrameOntoWidget()
{
    if (!frame)
        return;
    if (frameShownSize == pixelSize())
        copyFrame(frame->handle(), frame->size(), defaultFramebufferObject(), pixelSize());
    frame.reset();
}

// A new frame on the processor starts from the frame before, scaled, as a
// new frame buffer does.
void QtFlame::makeProcessorFrame(const QSize &pixels)
{
    const QSize shown = pixelSize();
    if (!processorFrame.isNull() && frameShownSize == shown) {
        processorFrame = processorFrame.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    } else {
        processorFrame = QImage(pixels, QImage::Format_RGB32);
        processorFrame.fill(Qt::black);
    }
    frameShownSize = shown;
    schedule.restartFrame();
}

// Draws the flame over the frame buffer's rows from firstRow (counted from
// the bottom), exactly as the whole frame would be drawn, and waits until
// they are done: nothing else then waits on them.
void QtFlame::drawRows(const QSize &pixels, int firstRow, int rows)
{
    if (onProcessor) {
        if (!processorFrame.isNull())
            processorFlame->draw(processorFrame, frameTime, firstRow, rows);
        return;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, drawnFrame());
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, firstRow, pixels.width(), rows);

    flame.draw(pixels, frameTime);

    glDisable(GL_SCISSOR_TEST);
    glFinish();
}

void QtFlame::releaseFrameBuffers()
{
    makeCurrent();
    frame.reset();
    upright.reset();
    upscaled.reset();
    flame.destroy();
    schedule.abandonFrame();
    doneCurrent();
}

// The widget shows the complete frame from now on.
void QtFlame::showCompleteFrame()
{
    if (!framesOnWidget && !onProcessor) {
        makeCurrent();
        copyFrame(frame->handle(), frame->size(), defaultFramebufferObject(), pixelSize());
        glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
    }
    update();
}

void QtFlame::copyFrame(GLuint from, const QSize &fromPixels, GLuint to, const QSize &toPixels, bool upsideDown)
{
    QOpenGLExtraFunctions &extra = *context()->extraFunctions();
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
void QtFlame::readCompleteFrame(QImage &picture)
{
    if (onProcessor) {
        readProcessorFrame(picture);
        return;
    }
    makeCurrent();
    const QSize pixels = pixelSize();
    if (!frame) {
        readFrame(defaultFramebufferObject(), pixels, picture);
    } else if (frame->size() == pixels) {
        readFrame(frame->handle(), pixels, picture);
        drawnPicture = QImage();
        upscaled.reset();
    } else if (picture.size() != pixels || FrameScaler::writes(picture.format())) {
        readFrame(frame->handle(), frame->size(), drawnPicture);
        if (picture.size() != pixels || !FrameScaler::writes(picture.format()))
            picture = QImage(pixels, QImage::Format_RGB32);
        scaler.scale(drawnPicture, picture);
        upscaled.reset();
    } else {
        if (!upscaled || upscaled->size() != pixels)
            upscaled.reset(new QOpenGLFramebufferObject(pixels));
        copyFrame(frame->handle(), frame->size(), upscaled->handle(), pixels);
        readFrame(upscaled->handle(), pixels, picture);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
    picture.setDevicePixelRatio(devicePixelRatioF());
}

// The frame drawn on the processor, scaled up where it was drawn smaller,
// into any picture a painter can paint on.
void QtFlame::readProcessorFrame(QImage &picture)
{
    const QSize pixels = pixelSize();
    if (picture.size() != pixels || pixelLayout(picture.format()).bytes == 0)
        picture = QImage(pixels, QImage::Format_RGB32);
    if (picture.isNull() || processorFrame.isNull())
        return;
    if (FrameScaler::writes(picture.format())) {
        scaler.scale(processorFrame, picture);
    } else {
        picture.setDevicePixelRatio(1);
        QPainter painter(&picture);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, processorFrame.size() != pixels);
        painter.drawImage(QRect(QPoint(0, 0), pixels), processorFrame);
    }
    picture.setDevicePixelRatio(devicePixelRatioF());
}

// The frame's rows are read in the order an image keeps them, top row first,
// straight into the image's memory: turned over as they are read where the
// driver can (Mesa), or else by a blit into a buffer that holds the frame
// upright.
void QtFlame::readFrame(GLuint from, const QSize &pixels, QImage &picture)
{
    // Rows as long as the picture has them: whole pixels, or as OpenGL pads
    // rows to four bytes by itself. A picture the driver cannot write is
    // replaced; where no picture of the frame's size can be had, nothing
    // is read.
    const auto writable = [&pixels](const QImage &image) {
        const PixelLayout layout = pixelLayout(image.format());
        const qsizetype padded = (qsizetype(pixels.width()) * layout.bytes + 3) / 4 * 4;
        return image.size() == pixels && layout.bytes > 0
            && (image.bytesPerLine() % layout.bytes == 0 || image.bytesPerLine() == padded);
    };
    if (!writable(picture))
        picture = QImage(pixels, QImage::Format_RGB32);
    if (picture.isNull())
        return;
    const PixelLayout layout = pixelLayout(picture.format());
    const bool wholePixels = picture.bytesPerLine() % layout.bytes == 0;

    QOpenGLExtraFunctions &extra = *context()->extraFunctions();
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
QOpenGLFramebufferObjectFormat QtFlame::frameFormat()
{
    return QOpenGLFramebufferObjectFormat();
}

void QtFlame::drawFramesOnWidget()
{
    framesOnWidget = true;
}

void QtFlame::setFramePixels(const QSize &pixels)
{
    framePixels = pixels;
}

bool QtFlame::isReady() const
{
    return onProcessor ? processorFlame != nullptr : isValid();
}

bool QtFlame::drawsOnWidget() const
{
    return framesOnWidget && schedule.drawnSize() == pixelSize();
}

GLuint QtFlame::drawnFrame() const
{
    return frame ? frame->handle() : defaultFramebufferObject();
}

void QtFlame::setupProjection()
{
    FlamePass::setProjection(pixelSize());
}

QSize QtFlame::pixelSize() const
{
    return framePixels.isEmpty() ? size() * devicePixelRatioF() : framePixels;
}
