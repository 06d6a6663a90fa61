/*
 * Checks a square held in three OpenGL buffers: what is uploaded, what is drawn, and what OpenGL
 * state is left behind. init() makes a new context before each test function and data row, and the
 * tests call OpenGL straight after it, so they rely on it to leave that context current. Each test
 * builds its own rectangle, which goes out of scope before the next init() replaces the context
 * its buffers belong to.
 */
#include "flame/qvgeometryrectangle.h"
#include "glcontext.h"

#include <QOpenGLBuffer>
#include <QOpenGLFramebufferObject>
#include <QtTest>

#include <vector>

namespace {

// Opens the rectangle's buffers to inspection.
class InspectedRectangle : public QvGeometryRectangle
{
public:
    using QvGeometryRectangle::QvGeometryRectangle;
    // Any name but index and vertex gives the texture coordinates, so a data row must spell those
    // two exactly.
    QOpenGLBuffer &buffer(const QByteArray &name)
    {
        return name == "index" ? *indexBuffer : name == "vertex" ? *vertexBuffer : *texCoordBuffer;
    }
    int count() const { return indexCount; }
};

// size() asks OpenGL about the bound buffer, hence the bind. The release leaves the target at
// zero, so a test for leftover bindings must query them before calling this.
int byteSize(QOpenGLBuffer &buffer)
{
    buffer.bind();
    const int size = buffer.size();
    buffer.release();
    return size;
}

template <typename T>
std::vector<T> contents(QOpenGLBuffer &buffer)
{
    std::vector<T> data(std::size_t(byteSize(buffer)) / sizeof(T));
    buffer.bind();
    buffer.read(0, data.data(), int(data.size() * sizeof(T)));
    buffer.release();
    return data;
}

GLint integer(GLenum name)
{
    // A query that fails writes nothing, and -1 then fails the comparisons with 0.
    GLint value = -1;
    glGetIntegerv(name, &value);
    return value;
}

} // namespace

class tst_Geometry : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void buffersHoldTheSquare_data();
    void buffersHoldTheSquare();
    void initializeLeavesNoBufferBound();
    void drawCoversExactlyTheSquare();
    void drawLeavesNoClientArrayEnabled();
    void drawBeforeInitializeDrawsNothing();

private:
    QScopedPointer<GLContext> gl;
};

void tst_Geometry::init()
{
    gl.reset(new GLContext);
    QVERIFY2(gl->isValid(), "no OpenGL context: run under an X server with GLX");
}

void tst_Geometry::buffersHoldTheSquare_data()
{
    QTest::addColumn<QByteArray>("buffer");
    QTest::addColumn<QVariantList>("expected");

    // Four x, y pairs in strip order: corners 0, 1, 2 make one triangle and 1, 2, 3 the other,
    // sharing the diagonal from upper left to lower right.
    QTest::addRow("positions: lower left, upper left, lower right, upper right")
        << QByteArray("vertex") << QVariantList{ -0.5, -0.5, -0.5, 0.5, 0.5, -0.5, 0.5, 0.5 };
    QTest::addRow("texture coordinates: t is 1 on the lower edge")
        << QByteArray("texcoord") << QVariantList{ 0.0, 1.0, 0.0, 0.0, 1.0, 1.0, 1.0, 0.0 };
    QTest::addRow("indices: one strip of four")
        << QByteArray("index") << QVariantList{ 0u, 1u, 2u, 3u };
}

void tst_Geometry::buffersHoldTheSquare()
{
    QFETCH(QByteArray, buffer);
    QFETCH(QVariantList, expected);

    InspectedRectangle rectangle;
    QCOMPARE(rectangle.count(), 0);
    rectangle.initialize();
    QCOMPARE(rectangle.count(), 4);

    QOpenGLBuffer &glBuffer = rectangle.buffer(buffer);
    QVERIFY(glBuffer.isCreated());
    if (buffer == "index") {
        QCOMPARE(glBuffer.type(), QOpenGLBuffer::IndexBuffer);
        // Four indices of 4 bytes. The loop below stops at the expected values, so only this size
        // shows surplus ones.
        QCOMPARE(byteSize(glBuffer), 16);
        const auto data = contents<GLuint>(glBuffer);
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(data.at(std::size_t(i)), expected.at(i).toUInt());
    } else {
        QCOMPARE(glBuffer.type(), QOpenGLBuffer::VertexBuffer);
        // Four corners of two 8-byte doubles: 4 * 2 * 8 = 64.
        QCOMPARE(byteSize(glBuffer), 64);
        const auto data = contents<GLdouble>(glBuffer);
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(data.at(std::size_t(i)), expected.at(i).toDouble());
    }
    GLint usage = 0;
    glBuffer.bind();
    // Qt's buffer types have the values of the OpenGL targets, so type() names the target just
    // bound.
    gl->functions().glGetBufferParameteriv(glBuffer.type(), GL_BUFFER_USAGE, &usage);
    glBuffer.release();
    QCOMPARE(usage, GL_STATIC_DRAW);
}

void tst_Geometry::initializeLeavesNoBufferBound()
{
    InspectedRectangle rectangle;
    rectangle.initialize();
    QCOMPARE(integer(GL_ARRAY_BUFFER_BINDING), 0);
    QCOMPARE(integer(GL_ELEMENT_ARRAY_BUFFER_BINDING), 0);
}

// Drawn with an identity transform the square covers the middle half of the
// target in each direction, and nothing else.
void tst_Geometry::drawCoversExactlyTheSquare()
{
    InspectedRectangle rectangle;
    rectangle.initialize();
    QOpenGLFramebufferObject target(64, 64);
    target.bind();
    gl->functions().glViewport(0, 0, 64, 64);
    gl->functions().glClearColor(0, 0, 0, 1);
    gl->functions().glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor4f(1, 1, 1, 1);
    rectangle.draw();

    const QImage image = target.toImage();
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            // The viewport maps -0.5 to (-0.5 + 1) / 2 * 64 = 16 and 0.5 to 48, so pixels 16 to 47
            // are covered. The range is symmetric, so a picture flipped top to bottom would pass
            // too.
            const bool inside = x >= 16 && x < 48 && y >= 16 && y < 48;
            QVERIFY2(QColor(image.pixel(x, y)).value() == (inside ? 255 : 0),
                     qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
        }
    }
}

void tst_Geometry::drawLeavesNoClientArrayEnabled()
{
    InspectedRectangle rectangle;
    rectangle.initialize();
    rectangle.draw();
    QVERIFY(!glIsEnabled(GL_VERTEX_ARRAY));
    QVERIFY(!glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    QCOMPARE(integer(GL_ARRAY_BUFFER_BINDING), 0);
    QCOMPARE(integer(GL_ELEMENT_ARRAY_BUFFER_BINDING), 0);
}

void tst_Geometry::drawBeforeInitializeDrawsNothing()
{
    QOpenGLFramebufferObject target(16, 16);
    target.bind();
    gl->functions().glClearColor(0, 0, 0, 1);
    gl->functions().glClear(GL_COLOR_BUFFER_BIT);
    glColor4f(1, 1, 1, 1);

    InspectedRectangle rectangle;
    rectangle.draw();
    QCOMPARE(rectangle.count(), 0);
    QVERIFY(!glIsEnabled(GL_VERTEX_ARRAY));
    QVERIFY(!glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    // The error flag stays set until read, so this covers the earlier calls of the test as well.
    QCOMPARE(gl->functions().glGetError(), GLenum(GL_NO_ERROR));
    QCOMPARE(target.toImage().pixel(8, 8), qRgb(0, 0, 0));
}

QTEST_MAIN(tst_Geometry)
#include "tst_geometry.moc"
