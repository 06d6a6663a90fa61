#ifndef ICONFILEREADER_H
#define ICONFILEREADER_H

#include <QByteArray>
#include <QList>
#include <QString>

// Reads the directory of a Windows icon (.ico) and checks each image's data
// where the directory says it is.
class IconFileReader
{
public:
    struct Image {
        int width = 0;              // from the directory; 0 there means 256
        int height = 0;
        int bitCount = 0;
        bool png = false;           // stored as PNG rather than as a bitmap
        int bitmapBitCount = 0;     // a bitmap's own header: bits per pixel
        int bitmapHeight = 0;       //   and its height (colour and mask rows)
        QByteArray data;
    };

    explicit IconFileReader(const QByteArray &file);

    bool isValid() const { return error.isEmpty(); }
    QString errorString() const { return error; }
    QList<Image> images() const { return entries; }

private:
    QList<Image> entries;
    QString error;
};

#endif // ICONFILEREADER_H
