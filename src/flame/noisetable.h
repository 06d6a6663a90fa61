#ifndef NOISETABLE_H
#define NOISETABLE_H

#include <QScopedPointer>

class QOpenGLFramebufferObject;
class QvGeometry;

// The lattice values of the flame's noise, computed once on the GPU by
// ":/noisetable.glsl" into a 512 x 512 floating-point texture that
// fragment.glsl samples as iNoise. A lookup costs far less than the sines
// and cosines it replaces, and gives exactly their value.
class NoiseTable
{
public:
    NoiseTable();
    ~NoiseTable();

    // Fills the table, drawing the given unit square (-0.5 to 0.5) over it.
    // Needs the context current; leaves its state as it found it. False when
    // the table cannot be made: the context lacks floating-point render
    // targets (OpenGL 3.0), or the table's shader is missing or broken.
    bool create(QvGeometry &square);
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
