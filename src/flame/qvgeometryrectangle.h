#ifndef QVGEOMETRYRECTANGLE_H
#define QVGEOMETRYRECTANGLE_H

#include "march/quad.h"
#include "qvgeometry.h"

// A square of side 1 centred on the origin at z = 0, with texture
// coordinates: t is 1 on the lower edge and 0 on the upper one: the quad
// a pass of the flame covers its pixels with.
class QvGeometryRectangle : public QvGeometry, public Quad
{
    Q_OBJECT

public:
    explicit QvGeometryRectangle(QObject *parent = nullptr);
    ~QvGeometryRectangle() override;

    void draw() override;
    void initialize() override;

protected:
    void generate() override;

    QScopedPointer<QOpenGLBuffer> texCoordBuffer;
};

#endif // QVGEOMETRYRECTANGLE_H
