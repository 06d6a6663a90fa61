/*
 * Looks the uniform's location up first, since glGetUniformfv takes a location, not a name.
 */
#include "gluniform.h"

float uniformValue(QOpenGLFunctions &f, GLuint program, const char *name)
{
    const GLint location = f.glGetUniformLocation(program, name);
    GLfloat value = -1;
    if (location >= 0)
        f.glGetUniformfv(program, location, &value);
    return value;
}
