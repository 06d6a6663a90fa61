/*
 * Creates the vertex and index buffers, lets generate() fill them, then draws indexCount indices
 * from them; the buffers must exist before generate() uploads.
 */
#include "qvgeometry.h"

#include <QOpenGLBuffer>
#include <qopengl.h>

QvGeometry::QvGeometry(QObject *parent)
    : QObject(parent)
    , indexBuffer(new QOpenGLBuffer(QOpenGLBuffer::IndexBuffer))
    , vertexBuffer(new QOpenGLBuffer(QOpenGLBuffer::VertexBuffer))
{
    indexBuffer->setUsagePattern(QOpenGLBuffer::StaticDraw);
    vertexBuffer->setUsagePattern(QOpenGLBuffer::StaticDraw);
}

QvGeometry::~QvGeometry()
{
    indexBuffer->destroy();
    vertexBuffer->destroy();
}

void QvGeometry::initialize()
{
    indexBuffer->create();
    vertexBuffer->create();
    generate();
}

void QvGeometry::draw()
{
    // Without buffer objects the pointers below would address client memory.
    if (!indexBuffer->isCreated() || !vertexBuffer->isCreated())
        return;

    glEnableClientState(GL_VERTEX_ARRAY);

    vertexBuffer->bind();
    // With a buffer bound, the null pointer means offset zero in it. The call records that buffer,
    // so it can be released before drawing; the index buffer must stay bound through
    // glDrawElements.
    glVertexPointer(2, GL_DOUBLE, 0, nullptr);
    vertexBuffer->release();

    indexBuffer->bind();
    glDrawElements(GL_TRIANGLE_STRIP, indexCount, GL_UNSIGNED_INT, nullptr);
    indexBuffer->release();

    glDisableClientState(GL_VERTEX_ARRAY);
}
