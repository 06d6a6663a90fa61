#include "qtflame.h"

#include "frames/driverframes.h"
#include "frames/processorframes.h"
#include "march/drawingpath.h"
#include "march/flamepass.h"
#include "qvgeometryrectangle.h"

#include <QLoggingCategory>
#include <QOpenGLContext>
#include <QTimerEvent>
#include <QWindow>

// The size each view's frames are drawn at, as the frame budget changes it:
// QT_LOGGING_RULES=tarnwick.budget.debug=true tells it.
Q_LOGGING_CATEGORY(budgetLog, "tarnwick.budget", QtWarningMsg)

namespace {

constexpr float timeScale = 0.0005f;       // per elapsed millisecond
// The noise lattice repeats every 4096 rows along y (fragment.glsl), and the
// time moves the coarse noise by two rows per unit: the picture repeats
// after 2048 units, 4,096,000 ms.
constexpr qint64 timePeriod = 4096000;     // milliseconds

} // namespace

QtFlame::QtFlame(QWidget *parent)
    : QOpenGLWidget(parent)
    , windowSight([this] { sightChanged(); })
    , onProcessor(DrawingPath::onProcessor())
    , quad(new QvGeometryRectangle(this))
    , frames(onProcessor ? std::unique_ptr<FrameSource>(std::make_unique<ProcessorFrames>())
                         : std::make_unique<DriverFrames>(*this, *quad))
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
        releaseFrames();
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
    frames->viewShown();
    if (frames->isReady())
        startFrame();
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
    driverTooSmall = !frames->initialize(pixelSize());
    if (driverTooSmall)
        return;
    // A widget moved to another window gets a new context, and sets it up
    // again; the old context takes this view's framebuffer objects along.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &QtFlame::releaseFrames, Qt::DirectConnection);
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
    // The widget's framebuffer is new, and made clear here (a driver may
    // hand over any bytes): shown before its first frame, it is black, and
    // a frame drawn on it starts over.
    glClear(GL_COLOR_BUFFER_BIT);
    if (frames->widgetCleared(schedule.drawnSize(), pixels))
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

// A frame in progress takes in the ticks that come while it is drawn; it is
// shown once complete, and the next tick starts the next one. While the view
// cannot be seen, the ticks rest too, until sightChanged() says it can be
// seen again.
void QtFlame::startFrame()
{
    if (!frames->isReady()) {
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
    if (!frames->isReady() || pixels.isEmpty()) {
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
    if (frames->prepare(schedule.drawnSize(), pixels))
        schedule.restartFrame();

    QElapsedTimer bandClock;
    bandClock.start();
    frames->drawRows(frameTime, schedule.firstRow(), schedule.bandRows());
    if (schedule.bandDrawn(bandClock.nsecsElapsed()))
        finishFrame();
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

void QtFlame::releaseFrames()
{
    frames->release();
    schedule.abandonFrame();
}

// The widget shows the complete frame from now on.
void QtFlame::showCompleteFrame()
{
    frames->showOnWidget();
    update();
}

void QtFlame::presentCompleteFrame()
{
    frames->showOnWidget();
    repaint();
}

void QtFlame::readCompleteFrame(QImage &picture)
{
    frames->read(picture, pixelSize());
    picture.setDevicePixelRatio(devicePixelRatioF());
}

void QtFlame::drawFramesOnWidget()
{
    frames->drawOnWidget();
}

void QtFlame::setFramePixels(const QSize &pixels)
{
    framePixels = pixels;
}

void QtFlame::setupProjection()
{
    FlamePass::setProjection(pixelSize());
}

QSize QtFlame::pixelSize() const
{
    return framePixels.isEmpty() ? size() * devicePixelRatioF() : framePixels;
}
