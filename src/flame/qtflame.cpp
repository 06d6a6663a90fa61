#include "qtflame.h"

#include "qvgeometryrectangle.h"

#include <QFile>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QOpenGLShaderProgram>
#include <QTimerEvent>

#include <algorithm>

namespace {

constexpr int repaintInterval = 25;        // milliseconds
constexpr float timeScale = 0.0005f;       // per elapsed millisecond
// The noise lattice repeats every 4096 rows along y (fragment.glsl), and the
// time moves the coarse noise by two rows per unit: the picture repeats
// after 2048 units, 4,096,000 ms.
constexpr qint64 timePeriod = 4096000;     // milliseconds
constexpr int frameSamples = 4;            // samples a pixel where frames are drawn
// What one band of a frame should take: input waits for no more than this.
constexpr qint64 bandNanoseconds = 8000000;
// Pixels in the first band, before the bands are fitted to their time.
constexpr qint64 firstBandPixels = 32768;

} // namespace

QtFlame::QtFlame(QWidget *parent)
    : QOpenGLWidget(parent)
{
    clock.start();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The widget's framebuffer holds the last complete frame from one frame
    // to the next; the frames themselves are drawn with four samples a pixel.
    setUpdateBehavior(QOpenGLWidget::PartialUpdate);

    quad.reset(new QvGeometryRectangle(this));

    bandPixels = firstBandPixels;
    bandTimer.setInterval(0);
    connect(&bandTimer, &QTimer::timeout, this, &QtFlame::drawBand);
}

// The program and the quad release their GL objects through Qt's
// shared-resource guards, in whatever context of the share group is current.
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

void QtFlame::timerEvent(QTimerEvent *event)
{
    QOpenGLWidget::timerEvent(event);
    startFrame();
}

void QtFlame::initializeGL()
{
    QOpenGLWidget::initializeGL();
    initializeOpenGLFunctions();

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_MULTISAMPLE);
    glEnable(GL_POLYGON_SMOOTH);
    glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);

    // A widget moved to another window gets a new context, and sets it up
    // again; the old context takes this view's framebuffer objects along.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &QtFlame::releaseFrameBuffers,
            Qt::DirectConnection);

    quad->initialize();
    setupProjection();
    setupShaders();

    startTimer(repaintInterval, Qt::CoarseTimer);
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
}

// The frame on the widget is complete: the bands drew it before.
void QtFlame::paintGL()
{
    QOpenGLWidget::paintGL();
    glFinish();
}

// A frame in progress takes in the ticks that come while it is drawn; it is
// shown once complete, and the next tick starts the next one.
void QtFlame::startFrame()
{
    if (!isValid()) {
        update();
        return;
    }
    if (nextRow >= 0)
        return;
    nextRow = 0;
    frameTime = animationTime(clockStart + clock.elapsed());
    bandTimer.start();
}

void QtFlame::drawBand()
{
    const QSize pixels = pixelSize();
    if (!isValid() || pixels.isEmpty()) {
        nextRow = -1;
        bandTimer.stop();
        update();
        return;
    }
    makeCurrent();
    if (!frame || frame->size() != pixels)
        makeFrameBuffer(pixels);

    const int rows = std::clamp(int(bandPixels / pixels.width()), 1, pixels.height() - nextRow);
    QElapsedTimer bandClock;
    bandClock.start();
    drawRows(pixels, nextRow, rows);
    // The next band is fitted to the time this one took, growing at most
    // twofold at a time.
    const qint64 drawn = qint64(rows) * pixels.width();
    bandPixels = std::clamp(drawn * bandNanoseconds / std::max<qint64>(bandClock.nsecsElapsed(), 1),
                            qint64(pixels.width()), 2 * drawn);

    nextRow += rows;
    if (nextRow >= pixels.height()) {
        nextRow = -1;
        bandTimer.stop();
        showFrame(pixels);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
}

// A new buffer starts empty, and the frame in progress starts over in it.
void QtFlame::makeFrameBuffer(const QSize &pixels)
{
    QOpenGLFramebufferObjectFormat frameFormat;
    frameFormat.setSamples(frameSamples);
    frame.reset(new QOpenGLFramebufferObject(pixels, frameFormat));
    frame->bind();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    nextRow = 0;
}

// Draws the flame over the frame buffer's rows from firstRow (counted from
// the bottom), exactly as the whole frame would be drawn, and waits until
// they are done: nothing else then waits on them.
void QtFlame::drawRows(const QSize &pixels, int firstRow, int rows)
{
    frame->bind();
    glViewport(0, 0, pixels.width(), pixels.height());
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, firstRow, pixels.width(), rows);

    // A program that failed to link has no uniforms to set; the quad is then
    // drawn by the fixed-function pipeline instead.
    if (shaderProgram->isLinked()) {
        shaderProgram->setUniformValue("iHeight", GLfloat(pixels.height()));
        shaderProgram->setUniformValue("iTime", frameTime);
        shaderProgram->setUniformValue("iWidth", GLfloat(pixels.width()));
    }
    noiseTable.bind();
    glPushMatrix();
    glScaled(pixels.width(), pixels.height(), 1.0);
    glTranslated(0.5, 0.5, 0.0);
    quad->draw();
    glPopMatrix();

    glDisable(GL_SCISSOR_TEST);
    glFinish();
}

void QtFlame::releaseFrameBuffers()
{
    makeCurrent();
    frame.reset();
    upright.reset();
    noiseTable.destroy();
    nextRow = -1;
    bandTimer.stop();
    doneCurrent();
}

// The complete frame is resolved onto the widget, which shows it from now on.
void QtFlame::showFrame(const QSize &pixels)
{
    QOpenGLExtraFunctions &extra = *context()->extraFunctions();
    extra.glBindFramebuffer(GL_READ_FRAMEBUFFER, frame->handle());
    extra.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, defaultFramebufferObject());
    extra.glBlitFramebuffer(0, 0, pixels.width(), pixels.height(), 0, 0, pixels.width(), pixels.height(),
                            GL_COLOR_BUFFER_BIT, GL_NEAREST);
    showCompleteFrame();
}

void QtFlame::showCompleteFrame()
{
    update();
}

// The blit turns the frame upright, so that its rows come in the order an
// image keeps them, straight into the image's memory.
void QtFlame::readCompleteFrame(QImage &picture)
{
    const QSize pixels = pixelSize();
    makeCurrent();
    if (!upright || upright->size() != pixels)
        upright.reset(new QOpenGLFramebufferObject(pixels));
    QOpenGLExtraFunctions &extra = *context()->extraFunctions();
    extra.glBindFramebuffer(GL_READ_FRAMEBUFFER, defaultFramebufferObject());
    extra.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, upright->handle());
    extra.glBlitFramebuffer(0, 0, pixels.width(), pixels.height(), 0, pixels.height(), pixels.width(), 0,
                            GL_COLOR_BUFFER_BIT, GL_NEAREST);
    extra.glBindFramebuffer(GL_READ_FRAMEBUFFER, upright->handle());
    if (picture.size() != pixels || picture.format() != QImage::Format_RGB32)
        picture = QImage(pixels, QImage::Format_RGB32);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, pixels.width(), pixels.height(), GL_BGRA, GL_UNSIGNED_BYTE, picture.bits());
    glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
    picture.setDevicePixelRatio(devicePixelRatioF());
}

void QtFlame::setupProjection()
{
    const QSize pixels = pixelSize();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, pixels.width(), 0.0, pixels.height(), -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void QtFlame::setupShaders()
{
    makeCurrent();
    shaderProgram.reset(new QOpenGLShaderProgram(this));

    // Each step stops the set-up at the first failure; the program object
    // stays, unusable, and painting goes on without it.
    if (!shaderProgram->create())
        return;
    if (!shaderProgram->addShaderFromSourceFile(QOpenGLShader::Vertex, QStringLiteral(":/vertex.glsl")))
        return;
    // The noise's lattice values are looked up where the driver can hold
    // them in a table, and computed by the shader where it cannot.
    const bool lookingUp = noiseTable.create(*quad);
    QFile fragment(QStringLiteral(":/fragment.glsl"));
    fragment.open(QIODevice::ReadOnly);
    const QByteArray source = fragment.readAll();
    if (!shaderProgram->addShaderFromSourceCode(QOpenGLShader::Fragment,
                                                lookingUp ? NoiseTable::lookingUp(source) : source))
        return;
    shaderProgram->bind();    // links first; stays current in this context
    if (lookingUp)
        shaderProgram->setUniformValue("iNoise", 0);
}

QSize QtFlame::pixelSize() const
{
    return size() * devicePixelRatioF();
}
