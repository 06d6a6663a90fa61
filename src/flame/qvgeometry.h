#ifndef QVGEOMETRY_H
#define QVGEOMETRY_H

#include <QObject>
#include <QScopedPointer>

class QOpenGLBuffer;

// Indexed geometry kept in OpenGL buffer objects and drawn as one triangle
// strip through the fixed-function client arrays. Subclasses fill the buffers
// in generate(). initialize() and draw() need the drawing context current.
class QvGeometry : public QObject
{
    Q_OBJECT

public:
    explicit QvGeometry(QObject *parent = nullptr);
    ~QvGeometry() override;

    virtual void draw();
    virtual void initialize();

protected:
    virtual void generate() = 0;

    qint32 indexCount = 0;
    QScopedPointer<QOpenGLBuffer> indexBuffer;
    QScopedPointer<QOpenGLBuffer> vertexBuffer;
};

#endif // QVGEOMETRY_H
