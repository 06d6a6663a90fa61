#ifndef COUNTINGSTEPS_H
#define COUNTINGSTEPS_H

#include <QString>

// The flame's fragment shader rewritten to count each pixel's steps, for a
// raw target: red, the steps through the flame; green, 1 where the pixel's
// ray marched at all (a sparse march's pixel may take its block's step
// instead); blue, the steps settling onto the sphere. Empty where the
// shader no longer has what the rewrite looks for: drawn unchanged, it
// would pass for the rewritten one.
QString countingSteps(const QString &shader);

#endif // COUNTINGSTEPS_H
