/*
 * Applies four pattern edits to the shader's text one after another, each searching what the ones
 * before it left. They add a global steps vector, fill its channels and write it out in place of
 * the colour.
 */
#include "countingsteps.h"

#include <QRegularExpression>

QString countingSteps(const QString &shader)
{
    const struct
    {
        const char *pattern;
        const char *replacement;
    } edits[] = {
        { R"(vec4 raymarch\(vec3 origin, vec3 direction\)\n\{\n)",
          "vec3 steps = vec3(0.0);\n\nvec4 raymarch(vec3 origin, vec3 direction)\n{\n    steps.y = 1.0;\n" },
        { R"(float d = scene\(p\);)", "float d = scene(p);\n        steps.x += 1.0;" },
        { R"(float step = 100\.0 - length\(p\) \+ eps;)", "float step = 100.0 - length(p) + eps;\n        steps.z += 1.0;" },
        { R"(gl_FragColor = mix\(vec4\(0\.0\), colour, weight\);)", "gl_FragColor = vec4(steps, 1.0);" },
    };
    QString counting = shader;
    for (const auto &edit : edits) {
        const QRegularExpression expression(QString::fromLatin1(edit.pattern));
        // replace() passes silently over a pattern without a match, which would leave the shader
        // half edited.
        if (!expression.match(counting).hasMatch())
            return QString();
        counting.replace(expression, QString::fromLatin1(edit.replacement));
    }
    return counting;
}
