#ifndef FLAMERENDERER_H
#define FLAMERENDERER_H

#include "flame/qvgeometryrectangle.h"
#include "glcontext.h"
#include "march/flamepass.h"

#include <QOpenGLFramebufferObject>
#include <QScopedPointer>
#include <QVector4D>
#include <QVector>

// Draws the flame offscreen in one pass, as the view draws it (FlamePass),
// with a fragment shader of the caller's choice and a time of the caller's
// choice.
class FlameRenderer
{
public:
    enum Target {
        Raw,        // 32-bit float colour, no blending: gl_FragColor as computed
        Screen,     // 8-bit colour over black, blended as the view blends
    };
    // How the shipped shader gets the noise's lattice values.
    enum Noise {
        LookedUp,   // from the table, as on a driver with float render targets
        Computed,   // by the shader itself, as on a driver without them
    };

    explicit FlameRenderer(const QString &fragmentSource = shippedFragmentShader(), Noise noise = LookedUp,
                           FlamePass::Marching marching = FlamePass::EveryPixel);
    ~FlameRenderer();

    static QString shippedFragmentShader();
    // The flame as first written: all 64 steps for every pixel.
    static QString referenceFragmentShader();
    // A shader's easing of its noise across a cell: its ease() function,
    // whole; empty if it has none.
    static QString easing(const QString &shader);
    // The shader with its ease() function replaced by the given one, whole; empty
    // if either has none.
    static QString withEasing(const QString &shader, const QString &function);

    bool isValid() const;
    // The pass it draws with.
    const FlamePass &pass() const { return flame; }
    QString log() const;

    // Renders one frame into a target of this size: whole, or in bands of
    // a number of rows, each finished before the next, as the view draws.
    void render(const QSize &size, float time, Target target = Screen, int bandRows = 0);
    // Renders one more frame over the last one (Screen target), as the view
    // draws each frame over the one before.
    void renderOver(float time);
    // The median milliseconds a frame of this size takes, over a number of
    // frames 25 ms of animation apart, after one to warm up.
    double medianFrameMs(const QSize &size, int frames, int bandRows = 0);
    // Raw target: gl_FragColor per pixel, bottom row first.
    QVector<QVector4D> readRaw();
    // The largest difference of two raw outputs in any channel, each clamped
    // to 0..1 as the colour buffer clamps it. A channel that is not a number
    // in either differs without limit: the colour buffer has no right value
    // for it.
    static float difference(const QVector4D &a, const QVector4D &b);
    // The pixels with a channel that is not a number.
    static int notANumber(const QVector<QVector4D> &pixels);
    // Screen target: the colour channels as they reach the screen.
    QImage readScreen();

private:
    GLContext gl;
    QvGeometryRectangle quad;
    FlamePass flame { quad };
    const Noise noise;
    const FlamePass::Marching marching;
    QScopedPointer<QOpenGLFramebufferObject> framebuffer;
    Target currentTarget = Screen;
};

#endif // FLAMERENDERER_H
