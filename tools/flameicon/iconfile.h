#ifndef ICONFILE_H
#define ICONFILE_H

#include <QByteArray>
#include <QImage>
#include <QList>

// A Windows icon file (.ico) of square images: 256 pixels and larger are
// stored as PNG, smaller ones as 32-bit bitmaps with an AND mask, as
// Windows Vista and later expect them.
class IconFile
{
public:
    void addImage(const QImage &image);
    QByteArray toByteArray() const;

private:
    static QByteArray bitmap(const QImage &image);
    static QByteArray png(const QImage &image);

    QList<QImage> images;
};

#endif // ICONFILE_H
