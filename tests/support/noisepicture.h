#ifndef NOISEPICTURE_H
#define NOISEPICTURE_H

#include <QImage>

// Opaque 32-bit noise: every pixel unlike its neighbours, the hardest
// picture to scale. The same for the same size, every run.
class NoisePicture
{
public:
    static QImage make(const QSize &size);
};

#endif // NOISEPICTURE_H
