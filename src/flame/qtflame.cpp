#include "qtflame.h"

#include "qvgeometryrectangle.h"

#include <QOpenGLShaderProgram>
#include <QSurfaceFormat>
#include <QTimerEvent>

#include <cmath>

namespace {

constexpr int repaintInterval = 25;        // milliseconds
constexpr float timeScale = 0.0005f;       // per elapsed millisecond
// The noise lattice repeats every 4096 rows along y (fragment.glsl), and the
// time moves the coarse noise by two rows per unit: the picture repeats
// after 2048 units, 4,096,000 ms.
constexpr qint64 timePeriod = 4096000;     // milliseconds

} // namespace

QtFlame::QtFlame(QWidget *parent)
    : QOpenGLWidget(parent)
{
    clock.start();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    QSurfaceFormat surfaceFormat = format();
    surfaceFormat.setSamples(4);
    setFormat(surfaceFormat);

    quad.reset(new QvGeometryRectangle(this));
}

// The program goes before the quad; both release their GL objects through
// Qt's shared-resource guards once the widget's context goes away.
QtFlame::~QtFlame() = default;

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
    update();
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

    quad->initialize();
    setupProjection();
    setupShaders();

    startTimer(repaintInterval, Qt::CoarseTimer);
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

void QtFlame::paintGL()
{
    QOpenGLWidget::paintGL();
    const QSize pixels = pixelSize();

    // A program that failed to link has no uniforms to set; the quad is then
    // drawn by the fixed-function pipeline instead.
    if (shaderProgram->isLinked()) {
        shaderProgram->setUniformValue("iHeight", GLfloat(pixels.height()));
        shaderProgram->setUniformValue("iTime", animationTime(clockStart + clock.elapsed()));
        shaderProgram->setUniformValue("iWidth", GLfloat(pixels.width()));
    }

    glPushMatrix();
    glScaled(pixels.width(), pixels.height(), 1.0);
    glTranslated(0.5, 0.5, 0.0);
    quad->draw();
    glPopMatrix();

    glFinish();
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
    if (!shaderProgram->addShaderFromSourceFile(QOpenGLShader::Fragment, QStringLiteral(":/fragment.glsl")))
        return;
    shaderProgram->bind();    // links first; stays current in this context
}

QSize QtFlame::pixelSize() const
{
    return size() * devicePixelRatioF();
}
