/*
 * Parses the whole file in the constructor: the 6-byte header, then 16 bytes per image, each
 * followed to its data. The first fault sets error and stops, leaving in entries the images read
 * before it, so isValid() has to be asked first.
 */
#include "iconfilereader.h"

#include <QtEndian>

namespace {

quint16 word(const QByteArray &bytes, int at)
{
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

quint32 dword(const QByteArray &bytes, int at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

} // namespace

IconFileReader::IconFileReader(const QByteArray &file)
{
    if (file.size() < 6 || word(file, 0) != 0 || word(file, 2) != 1) {
        error = QStringLiteral("no icon directory");
        return;
    }
    const int count = word(file, 4);
    if (file.size() < 6 + 16 * count) {
        error = QStringLiteral("directory of %1 images is cut short").arg(count);
        return;
    }
    for (int i = 0; i < count; ++i) {
        const int at = 6 + 16 * i;
        Image image;
        // The cast to unsigned keeps sizes from 128 to 255 from turning negative where char is
        // signed.
        image.width = quint8(file.at(at)) ? quint8(file.at(at)) : 256;
        image.height = quint8(file.at(at + 1)) ? quint8(file.at(at + 1)) : 256;
        image.bitCount = word(file, at + 6);
        const quint32 size = dword(file, at + 8), offset = dword(file, at + 12);
        // Added in 64 bits, as an offset near 4 GiB plus a size would wrap in 32 and seem to fit.
        if (quint64(offset) + size > quint64(file.size())) {
            error = QStringLiteral("image %1 lies outside the file").arg(i);
            return;
        }
        image.data = file.mid(int(offset), int(size));
        image.png = image.data.startsWith("\x89PNG\r\n\x1a\n");
        if (!image.png) {
            // The size check comes first, so the header fields read here and below lie within the
            // data.
            if (image.data.size() < 40 || dword(image.data, 0) != 40) {
                error = QStringLiteral("image %1 is neither PNG nor a bitmap").arg(i);
                return;
            }
            image.bitmapHeight = int(dword(image.data, 8));
            image.bitmapBitCount = word(image.data, 14);
        }
        entries.append(image);
    }
}
