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
    QScopedPointer<QvGeometryRectangle> quad;
    QScopedPointer<QOpenGLShaderProgram> shaderProgram;
};

#endif // QTFLAME_H
