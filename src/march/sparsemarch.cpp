/*
 * Prepares a sparse march on the GPU in two small passes: the first marches one ray for each block
 * corner, the second turns the corner samples into one texel a block. prepare() runs both, but
 * only after create() has built their programs, and keeps the result until the frame's size or
 * time changes. bind() then offers the block texels on texture unit 1, leaving unit 0 to the noise
 * table.
 */
#include "sparsemarch.h"

#include "flamepass.h"
#include "quad.h"

#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>

namespace {

// The definition put in front of the source; a #version line stays the first.
QByteArray defining(const QByteArray &name, const QByteArray &fragmentSource)
{
    // For "#version 120\n..." the newline is at index 12, so the definition goes in at 13, the
    // start of the second line. Without a #version line it goes in at 0.
    const int versionEnd = fragmentSource.startsWith("#version") ? fragmentSource.indexOf('\n') + 1 : 0;
    return fragmentSource.left(versionEnd) + "#define " + name + "\n" + fragmentSource.mid(versionEnd);
}

// A target of 8-bit texels, read texel by texel: the steps, 0 to 63, are
// levels of it exactly. The active texture unit keeps its texture: making
// the target unbinds it, and it is the noise table.
QOpenGLFramebufferObject *target(const QSize &size)
{
    QOpenGLFunctions &f = *QOpenGLContext::currentContext()->functions();
    GLint bound = 0;
    f.glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    auto *made = new QOpenGLFramebufferObject(size, QOpenGLFramebufferObject::NoAttachment, GL_TEXTURE_2D, GL_RGBA8);
    f.glBindTexture(GL_TEXTURE_2D, made->texture());
    f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    f.glBindTexture(GL_TEXTURE_2D, GLuint(bound));
    return made;
}

// Draws the unit square over a target of this size, with the program bound.
void cover(Quad &square, const QSize &size)
{
    QOpenGLContext::currentContext()->functions()->glViewport(0, 0, size.width(), size.height());
    FlamePass::setProjection(size);
    glScaled(size.width(), size.height(), 1.0);
    // The call nearest the draw acts first: the square moves from -0.5..0.5 to 0..1, then is
    // stretched to the target's size, so a target 14 wide is covered from 0 to 14.
    glTranslated(0.5, 0.5, 0.0);
    square.draw();
    glLoadIdentity();
}

} // namespace

SparseMarch::SparseMarch() = default;

SparseMarch::~SparseMarch() = default;

QByteArray SparseMarch::coarse(const QByteArray &fragmentSource)
{
    return defining("COARSE_MARCH", fragmentSource);
}

QByteArray SparseMarch::sparse(const QByteArray &fragmentSource)
{
    return defining("SPARSE_MARCH", fragmentSource);
}

bool SparseMarch::create(const QByteArray &fragmentSource, int blockPixels)
{
    block = blockPixels;
    // No real frame has this size, so the next prepare() draws afresh even for an unchanged time.
    preparedPixels = QSize();
    coarseProgram.reset();
    agreementProgram.reset();
    if (!QOpenGLFramebufferObject::hasOpenGLFramebufferObjects())
        return false;
    coarseProgram.reset(new QOpenGLShaderProgram);
    agreementProgram.reset(new QOpenGLShaderProgram);
    const bool made = coarseProgram->addShaderFromSourceFile(QOpenGLShader::Vertex, QStringLiteral(":/vertex.glsl"))
        && coarseProgram->addShaderFromSourceCode(QOpenGLShader::Fragment, coarse(fragmentSource))
        && coarseProgram->link()
        && agreementProgram->addShaderFromSourceFile(QOpenGLShader::Vertex, QStringLiteral(":/vertex.glsl"))
        && agreementProgram->addShaderFromSourceFile(QOpenGLShader::Fragment, QStringLiteral(":/blockagreement.glsl"))
        && agreementProgram->link();
    // Both programs or neither: isCreated() looks at the first alone and answers for the pair.
    if (!made) {
        coarseProgram.reset();
        agreementProgram.reset();
    }
    return made;
}

bool SparseMarch::isCreated() const
{
    return !coarseProgram.isNull();
}

int SparseMarch::blockPixels() const
{
    return block;
}

QSize SparseMarch::blocks(const QSize &pixels) const
{
    // Rounds up, so a partial block at the edge counts: 100 pixels in blocks of 8 give 107 / 8 =
    // 13, the last covering 4 pixels. The block size must not be zero.
    return QSize((pixels.width() + block - 1) / block, (pixels.height() + block - 1) / block);
}

void SparseMarch::destroy()
{
    samples.reset();
    agreement.reset();
    // Without this, prepare() would take the deleted targets for current and return early.
    preparedPixels = QSize();
}

void SparseMarch::forget()
{
    // With the programs gone too, prepare() does nothing until create() succeeds again.
    destroy();
    coarseProgram.reset();
    agreementProgram.reset();
}

void SparseMarch::prepare(Quad &square, const QSize &pixels, float time)
{
    // The times are compared exactly, so several draws of one frame share a single preparation.
    if (!isCreated() || (pixels == preparedPixels && time == preparedTime))
        return;
    QOpenGLFunctions &f = *QOpenGLContext::currentContext()->functions();
    GLint framebuffer = 0;
    f.glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    GLint viewport[4] = {};
    f.glGetIntegerv(GL_VIEWPORT, viewport);
    // Every sample gets the shader's value as it stands.
    const bool scissor = f.glIsEnabled(GL_SCISSOR_TEST);
    const bool blend = f.glIsEnabled(GL_BLEND);
    const bool smooth = f.glIsEnabled(GL_POLYGON_SMOOTH);
    f.glDisable(GL_SCISSOR_TEST);
    f.glDisable(GL_BLEND);
    f.glDisable(GL_POLYGON_SMOOTH);

    // A sample at every block corner: one more each way than blocks.
    const QSize corners = blocks(pixels) + QSize(1, 1);
    // The samples' size answers for both targets: they are made together, and the agreement is one
    // smaller each way. 100 x 50 pixels in blocks of 8 give 13 x 7 blocks and 14 x 8 corners.
    if (!samples || samples->size() != corners) {
        samples.reset(target(corners));
        agreement.reset(target(blocks(pixels)));
    }
    samples->bind();
    coarseProgram->bind();
    coarseProgram->setUniformValue("iHeight", GLfloat(pixels.height()));
    coarseProgram->setUniformValue("iTime", time);
    coarseProgram->setUniformValue("iWidth", GLfloat(pixels.width()));
    coarseProgram->setUniformValue("iBlock", GLfloat(block));
    coarseProgram->setUniformValue("iNoise", 0);
    cover(square, corners);

    agreement->bind();
    f.glActiveTexture(GL_TEXTURE1);
    f.glBindTexture(GL_TEXTURE_2D, samples->texture());
    // Back to unit 0, since target() and later texture calls work on whichever unit is active.
    f.glActiveTexture(GL_TEXTURE0);
    agreementProgram->bind();
    agreementProgram->setUniformValue("iCoarse", 1);
    agreementProgram->setUniformValue("iCoarseSize", QSizeF(corners));
    cover(square, agreement->size());

    f.glBindFramebuffer(GL_FRAMEBUFFER, GLuint(framebuffer));
    f.glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    if (scissor)
        f.glEnable(GL_SCISSOR_TEST);
    if (blend)
        f.glEnable(GL_BLEND);
    if (smooth)
        f.glEnable(GL_POLYGON_SMOOTH);
    preparedPixels = pixels;
    preparedTime = time;
}

void SparseMarch::bind()
{
    QOpenGLFunctions &f = *QOpenGLContext::currentContext()->functions();
    f.glActiveTexture(GL_TEXTURE1);
    // Takes the place of the corner samples that prepare() left on this unit; with no target made,
    // the unit is emptied.
    f.glBindTexture(GL_TEXTURE_2D, agreement ? agreement->texture() : 0);
    f.glActiveTexture(GL_TEXTURE0);
}
