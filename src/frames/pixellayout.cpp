/*
 * Pairs each picture format with the component order and packing that match its bits, so that
 * pixels read need no conversion.
 */
#include "pixellayout.h"

PixelLayout PixelLayout::of(QImage::Format format)
{
    switch (format) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        // The reversed type puts the first component lowest: blue there and alpha on top make
        // 0xAARRGGBB.
        return { GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 4 };
    case QImage::Format_RGBX8888:
        return { GL_RGBA, GL_UNSIGNED_BYTE, 4 };
    case QImage::Format_RGB30:
        return { GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV, 4 };
    case QImage::Format_BGR30:
        // Red takes the lowest ten bits, where RGB30 has blue.
        return { GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, 4 };
    case QImage::Format_RGB16:
        return { GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2 };
    case QImage::Format_RGB555:
        return { GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2 };
    case QImage::Format_RGB888:
        return { GL_RGB, GL_UNSIGNED_BYTE, 3 };
    case QImage::Format_BGR888:
        return { GL_BGR, GL_UNSIGNED_BYTE, 3 };
    default:
        return {};
    }
}
