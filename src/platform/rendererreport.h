#ifndef RENDERERREPORT_H
#define RENDERERREPORT_H

#include <optional>

// What the OpenGL driver of the current context says of itself beyond
// OpenGL's own strings: whether it draws on a GPU. GLX offers it where the
// driver has GLX_MESA_query_renderer (Mesa's drivers, llvmpipe reporting
// itself unaccelerated); EGL, WGL and GLX without it say nothing. One file
// per window system's OpenGL binding.
class RendererReport
{
public:
    // The driver's own flag: true where it draws on a GPU, false where on
    // the processor; none where the binding offers no such word, or no
    // context of its is current.
    static std::optional<bool> accelerated();
};

#endif // RENDERERREPORT_H
