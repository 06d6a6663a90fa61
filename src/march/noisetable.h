#ifndef NOISETABLE_H
#define NOISETABLE_H

#include <QByteArray>
#include <QScopedPointer>

class QOpenGLContext;
class QOpenGLFramebufferObject;
class Quad;

// The lattice values of the flame's noise, computed once on the GPU by
// ":/noisetable.glsl" into a 512 x 512 floating-point texture that
// fragment.glsl samples as iNoise. A lookup costs far less than the sines
// and cosines it replaces, and gives exactly their value. A driver without
// floating-point render targets gets no table; the shader then computes the
// values itself, and draws the same picture.
class NoiseTable
{
public:
    NoiseTable();
    ~NoiseTable();

    // The fragment shader's source, made to look the values up in the
    // table: without the definition put in front, it computes them.
    static QByteArray lookingUp(const QByteArray &fragmentSource);
    // Whether the context can draw into the table's 32-bit float texels,
    // as they are, negative ones too.
    static bool isSupported(const QOpenGLContext &context);

    // Fills the table, drawing the given unit square (-0.5 to 0.5) over it.
    // Needs the context current; leaves its state as it found it. False when
    // the table cannot be made: the context lacks floating-point render
    // targets, or the table's shader is missing or broken.
    bool create(Quad &square);
    bool isCreated() const;
    // Gives the table back; needs the context that made it current, since
    // the framebuffer object that holds it is that context's alone.
    void destroy();
    // Binds the table on texture unit 0, where iNoise looks for it.
    void bind();

private:
    QScopedPointer<QOpenGLFramebufferObject> table;
};

#endif // NOISETABLE_H
