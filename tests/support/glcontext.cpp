/*
 * Creates the surface before the context, because makeCurrent() needs an existing surface.
 */
#include "glcontext.h"

GLContext::GLContext()
{
    surface.create();
    valid = glContext.create() && glContext.makeCurrent(&surface);
}

void GLContext::makeCurrent()
{
    glContext.makeCurrent(&surface);
}
