#ifndef QTFLAME_H
#define QTFLAME_H

#include <QElapsedTimer>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QScopedPointer>

class QOpenGLShaderProgram;
class QvGeometryRectangle;

// The OpenGL widget that shows the animated flame. Once shown it sets up its
// context, then repaints itself every 25 ms; every timer event that reaches
// it, whichever timer sent it, schedules one repaint.
class QtFlame : public QOpenGLWidget, private QOpenGLFunctions
{
    Q_OBJECT

public:
    explicit QtFlame(QWidget *parent = nullptr);
    ~QtFlame() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The shaders' time for a view that has run elapsedMs milliseconds:
    // half the elapsed seconds, in single precision. The flame repeats
    // itself every 4,096,000 ms (68 min 16 s), so the time starts over
    // then, after the first hour, and stays as fine as in the first hour
    // however long the view runs.
    static float animationTime(qint64 elapsedMs);
    // Sets the clock as if the view had been running for elapsedMs.
    void startClockAt(qint64 elapsedMs);

protected:
    void timerEvent(QTimerEvent *event) override;
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;

private:
    void setupProjection();
    void setupShaders();
    QSize pixelSize() const;

    QElapsedTimer clock;
    qint64 clockStart = 0;      // milliseconds on the clock before it started
    QScopedPointer<QvGeometryRectangle> quad;
    QScopedPointer<QOpenGLShaderProgram> shaderProgram;
};

#endif // QTFLAME_H
