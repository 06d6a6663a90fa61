#ifndef GLUNIFORM_H
#define GLUNIFORM_H

#include <QOpenGLFunctions>

// A float uniform's value in a linked program, as the driver holds it, in
// the current context; -1 where the program has no such uniform.
float uniformValue(QOpenGLFunctions &f, GLuint program, const char *name);

#endif // GLUNIFORM_H
