/*
 * Adds a texture coordinate buffer to the base class's two and fills all three with a constant
 * four-vertex square; drawing wraps the base class's draw in the texture coordinate array's state.
 */
#include "qvgeometryrectangle.h"

#include <QOpenGLBuffer>
#include <qopengl.h>

#include <array>

namespace {

// Vertex order is strip order: lower left, upper left, lower right, upper right.
constexpr std::array<GLdouble, 8> positions = { -0.5, -0.5, -0.5, 0.5, 0.5, -0.5, 0.5, 0.5 };
// Paired with positions by index: the lower left corner (-0.5, -0.5) gets (0, 1), the upper right
// (0.5, 0.5) gets (1, 0).
constexpr std::array<GLdouble, 8> texCoords = { 0.0, 1.0, 0.0, 0.0, 1.0, 1.0, 1.0, 0.0 };

template <typename T, std::size_t N>
void upload(QOpenGLBuffer &buffer, const std::array<T, N> &data)
{
    buffer.bind();
    buffer.allocate(data.data(), int(sizeof(T) * N));
    buffer.release();
}

} // namespace

QvGeometryRectangle::QvGeometryRectangle(QObject *parent)
    : QvGeometry(parent)
    , texCoordBuffer(new QOpenGLBuffer(QOpenGLBuffer::VertexBuffer))
{
    texCoordBuffer->setUsagePattern(QOpenGLBuffer::StaticDraw);
}

QvGeometryRectangle::~QvGeometryRectangle()
{
    texCoordBuffer->destroy();
}

void QvGeometryRectangle::initialize()
{
    // Comes before the base class's initialize(), which calls generate(), and that uploads into
    // this buffer too.
    texCoordBuffer->create();
    QvGeometry::initialize();
}

void QvGeometryRectangle::generate()
{
    upload(*vertexBuffer, positions);
    upload(*texCoordBuffer, texCoords);

    indexCount = 4;
    upload(*indexBuffer, std::array<GLuint, 4>{ 0, 1, 2, 3 });
}

void QvGeometryRectangle::draw()
{
    if (!texCoordBuffer->isCreated())
        return;

    glEnableClientState(GL_TEXTURE_COORD_ARRAY);

    texCoordBuffer->bind();
    glTexCoordPointer(2, GL_DOUBLE, 0, nullptr);
    texCoordBuffer->release();

    QvGeometry::draw();

    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}
