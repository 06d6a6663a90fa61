#include "rendererreport.h"

#include <GL/glx.h>
#include <GL/glxext.h>

#include <cstring>

namespace {

// Whether the space-separated list holds the word.
bool listHolds(const char *list, const char *word)
{
    const std::size_t length = std::strlen(word);
    for (const char *at = list; at && (at = std::strstr(at, word)); at += length) {
        if ((at == list || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0'))
            return true;
    }
    return false;
}

} // namespace

// A GLX context is current only where Qt speaks GLX (its xcb platform's
// default); natively on Wayland, or with EGL on X11, none is, and the
// driver's name has to do.
std::optional<bool> RendererReport::accelerated()
{
    Display *const display = glXGetCurrentDisplay();
    if (!display || !glXGetCurrentContext())
        return std::nullopt;
    if (!listHolds(glXQueryExtensionsString(display, DefaultScreen(display)), "GLX_MESA_query_renderer"))
        return std::nullopt;
    const auto query = reinterpret_cast<PFNGLXQUERYCURRENTRENDERERINTEGERMESAPROC>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte *>("glXQueryCurrentRendererIntegerMESA")));
    unsigned int accelerated = 0;
    if (!query || !query(GLX_RENDERER_ACCELERATED_MESA, &accelerated))
        return std::nullopt;
    return accelerated != 0;
}
