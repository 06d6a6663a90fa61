#ifndef SPARSEMARCH_H
#define SPARSEMARCH_H

#include <QByteArray>
#include <QScopedPointer>
#include <QSize>

class QOpenGLFramebufferObject;
class QOpenGLShaderProgram;
class Quad;

// The coarse half of a sparse march. A pixel's colour rests on the steps its
// ray takes inside the bounding sphere and on where it meets the sphere, and
// the steps change only along contours. So the flame is first marched at the
// corners of blocks of pixels, one ray a block, and the blocks whose sixteen
// coarse samples around them agree are told so (blockagreement.glsl): their
// pixels take that step and meet the sphere where a straight ray does, and
// only the others march (fragment.glsl, SPARSE_MARCH). Blocks of 4 or 8
// pixels each way lie on the grid of 4 x 4 that llvmpipe shades together, so
// an agreeing block skips the march whole.
class SparseMarch
{
public:
    SparseMarch();
    ~SparseMarch();

    // The flame's fragment source made to march the coarse samples, or the
    // pixels between them.
    static QByteArray coarse(const QByteArray &fragmentSource);
    static QByteArray sparse(const QByteArray &fragmentSource);

    // Makes the programs in the current context from the flame's fragment
    // source, as FlamePass compiles it (the noise table's definition and
    // all), for blocks of this many pixels each way. False if one fails, or
    // the context has no framebuffer objects to draw the samples in.
    bool create(const QByteArray &fragmentSource, int blockPixels);
    bool isCreated() const;
    int blockPixels() const;
    // The blocks of a frame of this many pixels, which the agreement
    // texture holds one texel each.
    QSize blocks(const QSize &pixels) const;
    // Gives back the targets, which are the context's alone.
    void destroy();
    // Gives back the programs too, as if none had been made.
    void forget();

    // Marches the coarse samples of a frame of this many pixels at this time,
    // drawing the given unit square over them, with the noise table bound as
    // the flame looks it up, and finds the blocks that agree; again only when
    // the size or the time changes. Leaves the bound framebuffer, the
    // viewport, the scissor, blending and polygon smoothing as it found
    // them, and the projection, the program and texture unit 1 changed.
    void prepare(Quad &square, const QSize &pixels, float time);
    // Binds the agreement texture on texture unit 1, where iBlocks looks for
    // it, and leaves unit 0 active.
    void bind();

private:
    QScopedPointer<QOpenGLShaderProgram> coarseProgram;
    QScopedPointer<QOpenGLShaderProgram> agreementProgram;
    QScopedPointer<QOpenGLFramebufferObject> samples;
    QScopedPointer<QOpenGLFramebufferObject> agreement;
    int block = 4;
    QSize preparedPixels;
    float preparedTime = 0;
};

#endif // SPARSEMARCH_H
