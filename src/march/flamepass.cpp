#include "flamepass.h"

#include "quad.h"

#include <QFile>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>

FlamePass::FlamePass(Quad &covering)
    : quad(covering)
{
}

// The program and the quad release their GL objects through Qt's
// shared-resource guards, in whatever context of the share group is current.
FlamePass::~FlamePass() = default;

QByteArray FlamePass::shippedFragmentShader()
{
    QFile fragment(QStringLiteral(":/fragment.glsl"));
    if (!fragment.open(QIODevice::ReadOnly))
        return QByteArray();
    return fragment.readAll();
}

void FlamePass::setProjection(const QSize &pixels)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, pixels.width(), 0.0, pixels.height(), -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

bool FlamePass::create(const QByteArray &fragmentSource, Noise noise, Marching marching, int blockPixels)
{
    sparseMarch.forget();
    quad.initialize();
    // The noise's lattice values are looked up where the driver can hold
    // them in a table, and computed by the shader where it cannot.
    const bool lookingUp = noise == LookedUpWherePossible && noiseTable.create(quad);
    const QByteArray source = lookingUp ? NoiseTable::lookingUp(fragmentSource) : fragmentSource;
    // A sparse march that cannot be made, its coarse half or the program
    // that takes the blocks' steps, marches every pixel: the same picture,
    // only slower.
    bool sparse = marching == Sparse && sparseMarch.create(source, blockPixels);
    if (sparse && !link(SparseMarch::sparse(source))) {
        sparseMarch.forget();
        sparse = false;
    }
    if (!sparse && !link(source))
        return false;
    if (lookingUp)
        program->setUniformValue("iNoise", 0);
    if (sparse) {
        program->setUniformValue("iBlocks", 1);
        program->setUniformValue("iBlock", GLfloat(sparseMarch.blockPixels()));
    }
    return true;
}

// The program of the shipped vertex shader and this fragment shader, bound.
// Each step stops at the first failure.
bool FlamePass::link(const QByteArray &fragmentSource)
{
    program.reset(new QOpenGLShaderProgram);
    return program->create()
        && program->addShaderFromSourceFile(QOpenGLShader::Vertex, QStringLiteral(":/vertex.glsl"))
        && program->addShaderFromSourceCode(QOpenGLShader::Fragment, fragmentSource)
        && program->bind();    // links first; stays current in this context
}

bool FlamePass::isLinked() const
{
    return program && program->isLinked();
}

bool FlamePass::looksUp() const
{
    return noiseTable.isCreated();
}

FlamePass::Marching FlamePass::marching() const
{
    return sparseMarch.isCreated() ? Sparse : EveryPixel;
}

QString FlamePass::log() const
{
    return program ? program->log() : QString();
}

void FlamePass::destroy()
{
    noiseTable.destroy();
    sparseMarch.destroy();
}

void FlamePass::prepare(const QSize &pixels, float time)
{
    if (isLinked() && sparseMarch.isCreated()) {
        noiseTable.bind();
        sparseMarch.prepare(quad, pixels, time);
    }
}

void FlamePass::draw(const QSize &pixels, float time)
{
    prepare(pixels, time);
    if (sparseMarch.isCreated())
        sparseMarch.bind();
    QOpenGLContext::currentContext()->functions()->glViewport(0, 0, pixels.width(), pixels.height());
    setProjection(pixels);
    // A program that failed to link has no uniforms to set; the quad is then
    // drawn by the fixed-function pipeline instead.
    if (isLinked()) {
        program->bind();
        program->setUniformValue("iHeight", GLfloat(pixels.height()));
        program->setUniformValue("iTime", time);
        program->setUniformValue("iWidth", GLfloat(pixels.width()));
        if (sparseMarch.isCreated())
            program->setUniformValue("iBlocksSize", QSizeF(sparseMarch.blocks(pixels)));
    }
    noiseTable.bind();
    glPushMatrix();
    glScaled(pixels.width(), pixels.height(), 1.0);
    glTranslated(0.5, 0.5, 0.0);
    quad.draw();
    glPopMatrix();
}
