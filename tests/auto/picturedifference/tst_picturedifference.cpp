// The test helper that tells how far two pictures are apart: each pixel by
// its largest channel, counted on the right side of the levels asked, the
// same colours in two formats alike, and pictures of different sizes
// never alike.

#include "picturedifference.h"

#include <QtTest>

#include <cstring>

Q_DECLARE_METATYPE(PictureDifference::Channels)

namespace {

// Every pixel a colour of its own, none near 0 or 255.
QImage base(QImage::Format format = QImage::Format_RGB32)
{
    QImage image(4, 3, format);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(30 + 40 * x, 40 + 50 * y, 200 - 30 * x));
    }
    return image;
}

// The picture with one pixel's channels moved by so many levels.
QImage moved(QImage image, int x, int y, int red, int green, int blue, int alpha = 0)
{
    auto *pixel = reinterpret_cast<QRgb *>(image.scanLine(y)) + x;
    *pixel = qRgba(qRed(*pixel) + red, qGreen(*pixel) + green, qBlue(*pixel) + blue, qAlpha(*pixel) + alpha);
    return image;
}

// The picture in memory of its own whose rows are longer than its pixels,
// the rest of each row filled with the given byte.
QImage padded(const QImage &image, char filler)
{
    const int stride = image.width() * 4 + 12;
    auto *memory = new QByteArray(stride * image.height(), filler);
    QImage copy(reinterpret_cast<uchar *>(memory->data()), image.width(), image.height(), stride, image.format(),
                [](void *data) { delete static_cast<QByteArray *>(data); }, memory);
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(copy.scanLine(y), image.constScanLine(y), size_t(image.width()) * 4);
    return copy;
}

// A translucent magenta that survives premultiplication unchanged.
QImage translucent()
{
    QImage image(4, 3, QImage::Format_ARGB32);
    image.fill(qRgba(255, 0, 255, 128));
    return image;
}

} // namespace

class tst_PictureDifference : public QObject
{
    Q_OBJECT

private slots:
    void countsPixels_data();
    void countsPixels();
    void differentSizesNeverPass_data();
    void differentSizesNeverPass();
};

void tst_PictureDifference::countsPixels_data()
{
    QTest::addColumn<QImage>("a");
    QTest::addColumn<QImage>("b");
    QTest::addColumn<PictureDifference::Channels>("channels");
    QTest::addColumn<int>("levels");
    QTest::addColumn<int>("off");       // pixels off by more than the levels
    QTest::addColumn<int>("largest");

    const auto colours = PictureDifference::Colours;
    const auto withAlpha = PictureDifference::ColoursAndAlpha;
    const QImage image = base();
    QTest::addRow("the same picture") << image << image << colours << 0 << 0 << 0;
    // Off by exactly the levels is within them.
    QTest::addRow("red 8 up, by more than 8") << image << moved(image, 3, 2, 8, 0, 0) << colours << 8 << 0 << 8;
    QTest::addRow("red 8 up, by more than 7") << image << moved(image, 3, 2, 8, 0, 0) << colours << 7 << 1 << 8;
    QTest::addRow("green 9 up, by more than 8") << image << moved(image, 3, 2, 0, 9, 0) << colours << 8 << 1 << 9;
    QTest::addRow("blue 9 down, by more than 8") << image << moved(image, 0, 0, 0, 0, -9) << colours << 8 << 1 << 9;
    QTest::addRow("blue 9 down, by more than 9") << image << moved(image, 0, 0, 0, 0, -9) << colours << 9 << 0 << 9;
    // The channels are not added up.
    QTest::addRow("every channel 3 up") << image << moved(image, 1, 1, 3, 3, 3) << colours << 3 << 0 << 3;
    QTest::addRow("the first and the last pixel")
        << image << moved(moved(image, 0, 0, -20, 0, 0), 3, 2, 0, 0, 20) << colours << 0 << 2 << 20;
    QTest::addRow("a pixel off by more than asked, another by less")
        << image << moved(moved(image, 2, 0, 0, 33, 0), 1, 2, 0, 0, 32) << colours << 32 << 1 << 33;
    QTest::addRow("three pixels in a row")
        << image << moved(moved(moved(image, 1, 1, 10, 0, 0), 2, 1, 0, 10, 0), 3, 1, 0, 0, 10)
        << colours << 9 << 3 << 10;

    const QImage opaque = base(QImage::Format_ARGB32);
    QTest::addRow("alpha only, colours compared")
        << opaque << moved(opaque, 2, 1, 0, 0, 0, -55) << colours << 0 << 0 << 0;
    QTest::addRow("alpha only, alpha compared")
        << opaque << moved(opaque, 2, 1, 0, 0, 0, -55) << withAlpha << 54 << 1 << 55;
    // An RGB32 picture's alpha byte as stored: the scaler writes it.
    QTest::addRow("RGB32 alpha byte, colours compared")
        << image << moved(image, 3, 0, 0, 0, 0, -255) << colours << 0 << 0 << 0;
    QTest::addRow("RGB32 alpha byte, alpha compared")
        << image << moved(image, 3, 0, 0, 0, 0, -255) << withAlpha << 0 << 1 << 255;

    QTest::addRow("RGB32 and ARGB32 premultiplied, opaque")
        << image << image.convertToFormat(QImage::Format_ARGB32_Premultiplied) << withAlpha << 0 << 0 << 0;
    QTest::addRow("RGB32 and RGB888")
        << image << image.convertToFormat(QImage::Format_RGB888) << withAlpha << 0 << 0 << 0;
    QTest::addRow("RGB32 and RGB888, a pixel off")
        << moved(image, 2, 2, 0, 7, 0) << image.convertToFormat(QImage::Format_RGB888) << colours << 6 << 1 << 7;
    QTest::addRow("ARGB32 and ARGB32 premultiplied, translucent")
        << translucent() << translucent().convertToFormat(QImage::Format_ARGB32_Premultiplied)
        << withAlpha << 0 << 0 << 0;

    // Whatever lies past the pixels of a row is no part of the picture.
    QTest::addRow("rows longer than their pixels")
        << padded(image, 0) << padded(image, char(0xff)) << withAlpha << 0 << 0 << 0;
    QTest::addRow("rows longer than their pixels, the last pixel off")
        << padded(image, 0) << padded(moved(image, 3, 2, 1, 0, 0), char(0xff)) << colours << 0 << 1 << 1;
}

void tst_PictureDifference::countsPixels()
{
    QFETCH(QImage, a);
    QFETCH(QImage, b);
    QFETCH(PictureDifference::Channels, channels);
    QFETCH(int, levels);
    QFETCH(int, off);
    QFETCH(int, largest);

    const PictureDifference difference(a, b, channels);
    QVERIFY(difference.sameSize());
    QCOMPARE(difference.pixels(), qint64(12));
    QCOMPARE(difference.offBy(levels), qint64(off));
    QCOMPARE(difference.shareOffBy(levels), off / 12.0);
    QCOMPARE(difference.shareWithin(levels), (12 - off) / 12.0);
    QCOMPARE(difference.largest(), largest);
    // No pixel is off by more than the largest difference, and one is off
    // by as much.
    QCOMPARE(difference.offBy(largest), qint64(0));
    QVERIFY(difference.offBy(largest - 1) > 0);
    // The same either way round.
    QCOMPARE(PictureDifference(b, a, channels).offBy(levels), qint64(off));
}

void tst_PictureDifference::differentSizesNeverPass_data()
{
    QTest::addColumn<QImage>("a");
    QTest::addColumn<QImage>("b");

    const QImage image = base();
    QTest::addRow("wider") << image << QImage(5, 3, QImage::Format_RGB32);
    QTest::addRow("as many pixels, turned") << image << image.transformed(QTransform().rotate(90));
    QTest::addRow("a part of it") << image << image.copy(0, 0, 4, 2);
    QTest::addRow("and a null one") << image << QImage();
    QTest::addRow("two null ones") << QImage() << QImage();
}

void tst_PictureDifference::differentSizesNeverPass()
{
    QFETCH(QImage, a);
    QFETCH(QImage, b);

    for (const auto channels : { PictureDifference::Colours, PictureDifference::ColoursAndAlpha }) {
        for (const auto &[first, second] : { std::make_pair(a, b), std::make_pair(b, a) }) {
            const PictureDifference difference(first, second, channels);
            QVERIFY(!difference.sameSize());
            QVERIFY(difference.largest() > 255);
            QVERIFY(difference.offBy(255) > 0);
            QCOMPARE(difference.offBy(0), difference.pixels());
            QCOMPARE(difference.shareOffBy(255), 1.0);
            QCOMPARE(difference.shareWithin(255), 0.0);
        }
    }
}

QTEST_GUILESS_MAIN(tst_PictureDifference)

#include "tst_picturedifference.moc"
