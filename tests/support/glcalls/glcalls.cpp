// Preloaded into a program under test: notes each frame it reads back from
// the OpenGL driver (glReadPixels of more than one pixel) and each buffer
// swap it asks of GLX, one byte each ('r', 's'), at the end of the file that
// TARNWICK_GL_CALLS names. Qt reaches OpenGL's functions through
// glXGetProcAddress, so that is where the read is handed out. Written as the
// calls come, so that a count is whole however the program ends.
#include <GL/gl.h>
#include <GL/glx.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

using ReadPixels = void (*)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void *);
using SwapBuffers = void (*)(Display *, GLXDrawable);
using GetProcAddress = __GLXextFuncPtr (*)(const GLubyte *);

template<typename Function>
Function next(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

void note(char call)
{
    static int log = -2;
    if (log == -2) {
        const char *path = std::getenv("TARNWICK_GL_CALLS");
        log = path ? open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600) : -1;
    }
    if (log >= 0 && write(log, &call, 1) != 1)
        log = -1;
}

ReadPixels realReadPixels()
{
    static ReadPixels real;
    if (!real) {
        const auto lookUp = next<GetProcAddress>("glXGetProcAddressARB");
        real = lookUp ? reinterpret_cast<ReadPixels>(lookUp(reinterpret_cast<const GLubyte *>("glReadPixels")))
                      : next<ReadPixels>("glReadPixels");
    }
    return real;
}

} // namespace

extern "C" {

void glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void *pixels)
{
    if (long(width) * height > 1)
        note('r');
    realReadPixels()(x, y, width, height, format, type, pixels);
}

void glXSwapBuffers(Display *display, GLXDrawable drawable)
{
    static SwapBuffers real;
    if (!real)
        real = next<SwapBuffers>("glXSwapBuffers");
    note('s');
    real(display, drawable);
}

static __GLXextFuncPtr lookUp(const char *name, const GLubyte *procName)
{
    const char *const wanted = reinterpret_cast<const char *>(procName);
    if (std::strcmp(wanted, "glReadPixels") == 0)
        return reinterpret_cast<__GLXextFuncPtr>(glReadPixels);
    if (std::strcmp(wanted, "glXSwapBuffers") == 0)
        return reinterpret_cast<__GLXextFuncPtr>(glXSwapBuffers);
    const auto real = next<GetProcAddress>(name);
    return real ? real(procName) : nullptr;
}

__GLXextFuncPtr glXGetProcAddressARB(const GLubyte *procName)
{
    return lookUp("glXGetProcAddressARB", procName);
}

__GLXextFuncPtr glXGetProcAddress(const GLubyte *procName)
{
    return lookUp("glXGetProcAddress", procName);
}

} // extern "C"
