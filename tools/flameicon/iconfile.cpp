/*
 * Builds a Windows icon file in memory from the images added so far. Each image is encoded before
 * anything is written, because the directory at the front states the length and offset of every
 * one. The data then follows in the order of the directory entries, which the running offset
 * relies on.
 */
#include "iconfile.h"

#include <QBuffer>
#include <QDataStream>

void IconFile::addImage(const QImage &image)
{
    // Unpremultiplied 32-bit pixels let bitmap() read the rows as QRgb and store the alpha as it
    // is.
    images.append(image.convertToFormat(QImage::Format_ARGB32));
}

QByteArray IconFile::toByteArray() const
{
    QList<QByteArray> data;
    for (const QImage &image : images)
        data.append(image.width() >= 256 ? png(image) : bitmap(image));

    QByteArray file;
    QDataStream out(&file, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out << quint16(0) << quint16(1) << quint16(images.size());     // ICONDIR

    constexpr int directorySize = 6, entrySize = 16;
    // Offsets count from the start of the file: with six images the first one's data begins at 6 +
    // 16 * 6 = 102.
    quint32 offset = quint32(directorySize + entrySize * images.size());
    for (int i = 0; i < images.size(); ++i) {                        // ICONDIRENTRY
        const QImage &image = images.at(i);
        // The size fields are single bytes, in which 0 stands for 256.
        out << quint8(image.width() >= 256 ? 0 : image.width())
            << quint8(image.height() >= 256 ? 0 : image.height())
            << quint8(0) << quint8(0)                                 // no palette
            << quint16(1) << quint16(32)                              // planes, bits
            << quint32(data.at(i).size()) << offset;
        offset += quint32(data.at(i).size());
    }
    // Written raw, since streaming a QByteArray with << would put its length in front.
    for (const QByteArray &bytes : data)
        out.writeRawData(bytes.constData(), bytes.size());
    return file;
}

QByteArray IconFile::png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray IconFile::bitmap(const QImage &image)
{
    const int width = image.width(), height = image.height();
    // A width of 48 gives 79 / 32 * 4 = 8 bytes, 6 of them used. A 48x48 image thus has 9216
    // colour bytes and 384 mask bytes.
    const int maskStride = (width + 31) / 32 * 4;    // 1 bit a pixel, rows of whole 32-bit words

    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    // BITMAPINFOHEADER; the height counts the colour rows and the mask rows.
    out << quint32(40) << qint32(width) << qint32(2 * height) << quint16(1) << quint16(32)
        << quint32(0) << quint32(width * height * 4 + maskStride * height)
        << qint32(0) << qint32(0) << quint32(0) << quint32(0);

    // Colour rows bottom-up, blue green red alpha, not premultiplied.
    for (int y = height - 1; y >= 0; --y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < width; ++x)
            out << quint8(qBlue(row[x])) << quint8(qGreen(row[x])) << quint8(qRed(row[x]))
                << quint8(qAlpha(row[x]));
    }
    // The AND mask, for renderers that ignore alpha: set where fully transparent.
    for (int y = height - 1; y >= 0; --y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        QByteArray mask(maskStride, '\0');
        for (int x = 0; x < width; ++x) {
            // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
            if (qAlpha(row[x]) == 0)
                mask[x / 8] = char(mask.at(x / 8) | (0x80 >> (x % 8)));
        }
        out.writeRawData(mask.constData(), mask.size());
    }
    return bytes;
}
