#include "noisetable.h"

#include "quad.h"

#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>

namespace {

constexpr int tableWidth = 512;    // texels a row, and rows; as in the shaders

#ifndef GL_RGBA32F
constexpr GLenum GL_RGBA32F = 0x8814;
#endif

// Sets a capability for the lifetime of this object, then puts it back.
class Capability
{
public:
    Capability(QOpenGLFunctions &functions, GLenum name, bool enabled)
        : f(functions), capability(name), wasEnabled(functions.glIsEnabled(name))
    {
        set(enabled);
    }
    ~Capability() { set(wasEnabled); }

private:
    void set(bool enabled) { enabled ? f.glEnable(capability) : f.glDisable(capability); }

    QOpenGLFunctions &f;
    const GLenum capability;
    const bool wasEnabled;
};

} // namespace

NoiseTable::NoiseTable() = default;

NoiseTable::~NoiseTable() = default;

QByteArray NoiseTable::lookingUp(const QByteArray &fragmentSource)
{
    // A #version line stays the first.
    const int versionEnd = fragmentSource.startsWith("#version") ? fragmentSource.indexOf('\n') + 1 : 0;
    return fragmentSource.left(versionEnd) + "#define NOISE_TABLE\n" + fragmentSource.mid(versionEnd);
}

// OpenGL 3.0 renders into float textures unclamped. Before it, the float
// formats come with ARB_texture_float, and ARB_color_buffer_float keeps the
// colours drawn into them from being clamped to 0..1.
bool NoiseTable::isSupported(const QOpenGLContext &context)
{
    return context.format().version() >= qMakePair(3, 0)
        || (context.hasExtension("GL_ARB_texture_float") && context.hasExtension("GL_ARB_color_buffer_float"));
}

bool NoiseTable::create(Quad &square)
{
    QOpenGLContext &context = *QOpenGLContext::currentContext();
    if (!isSupported(context))
        return false;
    QOpenGLFunctions &f = *context.functions();
    QOpenGLShaderProgram program;
    if (!program.addShaderFromSourceFile(QOpenGLShader::Vertex, QStringLiteral(":/vertex.glsl"))
        || !program.addShaderFromSourceFile(QOpenGLShader::Fragment, QStringLiteral(":/noisetable.glsl"))
        || !program.link())
        return false;

    GLint framebuffer = 0;
    f.glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    GLint viewport[4] = {};
    f.glGetIntegerv(GL_VIEWPORT, viewport);
    GLint currentProgram = 0;
    f.glGetIntegerv(GL_CURRENT_PROGRAM, &currentProgram);

    table.reset(new QOpenGLFramebufferObject(tableWidth, tableWidth, QOpenGLFramebufferObject::NoAttachment,
                                             GL_TEXTURE_2D, GL_RGBA32F));
    const bool made = table->isValid() && table->bind();
    if (made) {
        // Every texel gets the shader's value as it stands.
        const Capability blend(f, GL_BLEND, false);
        const Capability smooth(f, GL_POLYGON_SMOOTH, false);
        f.glViewport(0, 0, tableWidth, tableWidth);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glScaled(2.0, 2.0, 1.0);    // the square covers the whole table
        program.bind();
        square.draw();
        glPopMatrix();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);

        // Looked up texel by texel, never blended between them.
        f.glBindTexture(GL_TEXTURE_2D, table->texture());
        f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        f.glBindTexture(GL_TEXTURE_2D, 0);
    }
    f.glUseProgram(GLuint(currentProgram));
    f.glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    f.glBindFramebuffer(GL_FRAMEBUFFER, GLuint(framebuffer));
    if (!made)
        table.reset();
    return made;
}

bool NoiseTable::isCreated() const
{
    return !table.isNull();
}

void NoiseTable::destroy()
{
    table.reset();
}

void NoiseTable::bind()
{
    QOpenGLFunctions &f = *QOpenGLContext::currentContext()->functions();
    f.glActiveTexture(GL_TEXTURE0);
    f.glBindTexture(GL_TEXTURE_2D, table ? table->texture() : 0);
}
