#ifndef FLAMEPASS_H
#define FLAMEPASS_H

#include "noisetable.h"
#include "sparsemarch.h"

#include <QByteArray>
#include <QScopedPointer>
#include <QSize>
#include <QString>

class QOpenGLShaderProgram;
class Quad;

// One pass of the flame over whatever framebuffer is bound: the shaders'
// program and the noise table, drawn on a quad that covers the pixels, set
// up once in a context and then drawn at any size and any time. The view
// draws its frames with it a band at a time; the picture tests and the icon
// tool draw whole frames with it. It draws with the context's blending and sampling
// as it finds them, and changes no other state than it says.
class FlamePass
{
public:
    // Where the noise's lattice values come from.
    enum Noise {
        LookedUpWherePossible,  // the table, where the driver can hold it
        Computed,               // the shader computes them, as without a table
    };
    // Which pixels march their rays.
    enum Marching {
        EveryPixel,
        // Those of the blocks whose coarse samples differ (SparseMarch); the
        // others take the samples' steps. Within three levels of EveryPixel
        // but for single pixels where a ray grazes the flame.
        Sparse,
    };

    // The quad is its owner's, and outlives the pass.
    explicit FlamePass(Quad &quad);
    ~FlamePass();

    // ":/fragment.glsl" as it stands; empty if the resource is missing.
    static QByteArray shippedFragmentShader();
    // The orthographic projection over these pixels, with an identity
    // model-view matrix, which is left current.
    static void setProjection(const QSize &pixels);

    // Sets the pass up in the current context, again after a change of
    // context. Each step stops at the first failure: the program then stays
    // unlinked, and the quad is drawn without it. True if it linked.
    // A sparse march samples the flame at the corners of blocks of this
    // many pixels each way: a multiple of 4 lies on llvmpipe's grid, and 8
    // marches a quarter of 4's samples for a few more pixels.
    bool create(const QByteArray &fragmentSource = shippedFragmentShader(), Noise noise = LookedUpWherePossible,
                Marching marching = EveryPixel, int blockPixels = 8);
    bool isLinked() const;
    // Whether the shader looks the noise up in the table.
    bool looksUp() const;
    // How it marches: every pixel where a sparse march was asked for and
    // cannot be made (no framebuffer objects, or its shaders fail).
    Marching marching() const;
    // What the program's compiler and linker said.
    QString log() const;
    // Gives back the noise table, the one object that is its context's
    // alone; that context must be current.
    void destroy();

    // Draws the flame at this time over the bound framebuffer, which is this
    // many pixels: the viewport and the projection cover it, and the program
    // stays current with its uniforms set. A scissor limits it to some rows.
    // A sparse march first marches the frame's coarse samples, whole, when
    // the size or the time is not the last draw's: the first band of a frame
    // takes them, and the others find them made. Its blocks stay bound on
    // texture unit 1.
    void draw(const QSize &pixels, float time);
    // Marches a sparse march's coarse samples for a frame, if they are not
    // made yet, without drawing a pixel: a step of its own before the
    // frame's first band. Changes the projection and the program.
    void prepare(const QSize &pixels, float time);

private:
    bool link(const QByteArray &fragmentSource);

    Quad &quad;
    QScopedPointer<QOpenGLShaderProgram> program;
    NoiseTable noiseTable;
    SparseMarch sparseMarch;
};

#endif // FLAMEPASS_H
