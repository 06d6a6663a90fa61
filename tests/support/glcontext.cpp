#include "glcontext.h"

GLContext::GLContext()
{
    surface.create();
    if (glContext.create())
        glContext.makeCurrent(&surface);
}

bool GLContext::isValid() const
{
    return glContext.isValid() && QOpenGLContext::currentContext() == &glContext;
}
