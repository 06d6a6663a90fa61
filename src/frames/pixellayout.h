#ifndef PIXELLAYOUT_H
#define PIXELLAYOUT_H

#include <QImage>
#include <qopengl.h>

// How glReadPixels writes a picture's pixels: the same bits, opaque. Pixels
// that a picture keeps as words are read as words, in the processor's byte
// order; those it keeps as bytes, as bytes. The formats are those a screen
// takes: RGB32, ARGB32 premultiplied or not, RGBX8888, RGB30, BGR30,
// RGB16, RGB555, RGB888, BGR888.
struct PixelLayout
{
    GLenum format = 0;
    GLenum type = 0;
    int bytes = 0;      // a pixel's; 0 for a picture it cannot write

    static PixelLayout of(QImage::Format format);
};

#endif // PIXELLAYOUT_H
