#include "frames/framescaler.h"
#include "glcontext.h"
#include "noisepicture.h"
#include "picturedifference.h"
#include "scalarscaler.h"

#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QRandomGenerator>
#include <QtTest>

namespace {

// Noise in every bit of a frame whose rows are padding bytes longer than
// its pixels, alpha too: the rows blend it as any other channel. The
// padding holds a pattern that must not show in the picture.
QImage noiseInEveryBit(const QSize &size, int padding, QByteArray &memory)
{
    QRandomGenerator random(quint32(size.width() * 7919 + size.height() * 31 + padding));
    const int stride = size.width() * 4 + padding;
    memory = QByteArray(stride * size.height(), char(0xcd));
    QImage image(reinterpret_cast<uchar *>(memory.data()), size.width(), size.height(), stride, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = random.generate();
    }
    return image;
}

// Where the rows firstRow to endRow of a picture in memory, rows stride
// bytes long, differ from the reference: the first pixel that does, or
// the first byte past a row's pixels that is no longer untouched; empty
// where none. The other rows must be untouched throughout.
QString firstDifference(const QByteArray &memory, int stride, const QImage &reference, int firstRow, int endRow,
                        uchar untouched)
{
    const int width = reference.width();
    for (int y = 0; y < reference.height(); ++y) {
        const auto *line = reinterpret_cast<const quint32 *>(memory.constData() + stride * y);
        const auto *expected = reinterpret_cast<const quint32 *>(reference.constScanLine(y));
        const bool scaled = y >= firstRow && y < endRow;
        for (int byte = scaled ? width * 4 : 0; byte < stride; ++byte) {
            if (uchar(memory.at(stride * y + byte)) != untouched)
                return QStringLiteral("row %1, byte %2 touched").arg(y).arg(byte);
        }
        for (int x = 0; scaled && x < width; ++x) {
            if (line[x] != expected[x])
                return QStringLiteral("row %1, column %2: %3 instead of %4")
                    .arg(y)
                    .arg(x)
                    .arg(line[x], 8, 16, QLatin1Char('0'))
                    .arg(expected[x], 8, 16, QLatin1Char('0'));
        }
    }
    return QString();
}

// The picture scaled by the driver's linear filter (a framebuffer blit),
// and read back: rows in the same order as they went in.
QImage scaledByDriver(GLContext &gl, const QImage &from, const QSize &to)
{
    QOpenGLFramebufferObject source(from.size());
    QOpenGLFramebufferObject target(to);
    QOpenGLFunctions &f = gl.functions();
    f.glBindTexture(GL_TEXTURE_2D, source.texture());
    f.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    f.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, from.width(), from.height(), GL_BGRA, GL_UNSIGNED_BYTE,
                      from.constBits());
    QOpenGLExtraFunctions &extra = *gl.context().extraFunctions();
    extra.glBindFramebuffer(GL_READ_FRAMEBUFFER, source.handle());
    extra.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target.handle());
    extra.glBlitFramebuffer(0, 0, from.width(), from.height(), 0, 0, to.width(), to.height(), GL_COLOR_BUFFER_BIT,
                            GL_LINEAR);
    QImage read(to, QImage::Format_RGB32);
    extra.glBindFramebuffer(GL_READ_FRAMEBUFFER, target.handle());
    f.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    f.glReadPixels(0, 0, to.width(), to.height(), GL_BGRA, GL_UNSIGNED_BYTE, read.bits());
    return read;
}

} // namespace

class tst_FrameScaler : public QObject
{
    Q_OBJECT

private slots:
    void scalesAsTheDriver_data();
    void scalesAsTheDriver();
    void vectorsAsScalar_data();
    void vectorsAsScalar();
};

void tst_FrameScaler::scalesAsTheDriver_data()
{
    QTest::addColumn<QSize>("from");
    QTest::addColumn<QSize>("to");

    QTest::addRow("fourfold, as 960x540 to 3840x2160") << QSize(240, 135) << QSize(960, 540);
    QTest::addRow("16/5, odd sizes") << QSize(97, 61) << QSize(311, 197);
    QTest::addRow("a little larger") << QSize(100, 100) << QSize(113, 101);
    QTest::addRow("one row") << QSize(7, 1) << QSize(40, 9);
    QTest::addRow("one pixel") << QSize(1, 1) << QSize(5, 3);
    QTest::addRow("the same size") << QSize(50, 40) << QSize(50, 40);
}

// Scaled up on the processor, a frame is the driver's scaled up, to three
// levels in every channel even on noise, where the driver's weights, a
// 256th coarser here and there, move a channel by a level along each side
// and once more in the rounding; the frame moved by one of its pixels, or
// the nearest pixel taken instead, is off by tens of levels. Into a
// picture whose rows are longer than its pixels (the window system's own,
// say), the rest of each row stays untouched.
void tst_FrameScaler::scalesAsTheDriver()
{
    QFETCH(QSize, from);
    QFETCH(QSize, to);
    GLContext gl;
    QVERIFY(gl.isValid());

    const QImage frame = NoisePicture::make(from);
    const QImage driver = scaledByDriver(gl, frame, to);

    constexpr int padding = 64;
    constexpr uchar untouched = 0xab;
    const int stride = to.width() * 4 + padding;
    QByteArray memory(stride * to.height(), char(untouched));
    QImage picture(reinterpret_cast<uchar *>(memory.data()), to.width(), to.height(), stride,
                   QImage::Format_RGB32);
    FrameScaler scaler;
    scaler.scale(frame, picture);
    QCOMPARE(picture.constBits(), reinterpret_cast<const uchar *>(memory.constData()));

    // Alpha included: the scaler writes the alpha byte too.
    const int largest = PictureDifference(driver, picture, PictureDifference::ColoursAndAlpha).largest();
    QVERIFY2(largest <= 3, qPrintable(QStringLiteral("off by %1 levels").arg(largest)));
    for (int y = 0; y < to.height(); ++y) {
        const QByteArray rest = memory.mid(stride * y + to.width() * 4, padding);
        QVERIFY2(rest == QByteArray(padding, char(untouched)), qPrintable(QStringLiteral("row %1").arg(y)));
    }
    // Again, into the same picture: the taps fitted before serve.
    picture.fill(0);
    scaler.scale(frame, picture);
    QCOMPARE(PictureDifference(driver, picture, PictureDifference::ColoursAndAlpha).largest(), largest);

    if (from != to && from.width() > 1) {
        const QImage nearest = frame.scaled(to, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        QVERIFY(PictureDifference(driver, nearest, PictureDifference::ColoursAndAlpha).largest() > 3);
        const QImage shifted = frame.copy(1, 0, from.width(), from.height());
        scaler.scale(shifted, picture);
        QVERIFY(PictureDifference(driver, picture, PictureDifference::ColoursAndAlpha).largest() > 3);
    }
}

void tst_FrameScaler::vectorsAsScalar_data()
{
    QTest::addColumn<QSize>("from");
    QTest::addColumn<QSize>("to");
    QTest::addColumn<int>("framePadding");      // bytes past each row's pixels
    QTest::addColumn<int>("picturePadding");
    QTest::addColumn<int>("vectors");

    const struct
    {
        const char *name;
        QSize from, to;
        int framePadding, picturePadding;
    } cases[] = {
        { "3/4, as 1440x810 to 1920x1080", QSize(1440, 810), QSize(1920, 1080), 0, 0 },
        { "half, as 960x540 to 1920x1080", QSize(960, 540), QSize(1920, 1080), 0, 0 },
        { "a quarter, as 480x270 to 1920x1080", QSize(480, 270), QSize(1920, 1080), 0, 64 },
        { "16/5, odd sizes", QSize(97, 61), QSize(311, 197), 12, 64 },
        { "twofold, odd sizes", QSize(101, 37), QSize(203, 75), 4, 4 },
        { "a little larger", QSize(100, 100), QSize(113, 101), 0, 36 },
        { "eight pixels wide", QSize(8, 8), QSize(16, 16), 0, 0 },
        { "narrower than a vector", QSize(3, 5), QSize(7, 11), 4, 20 },
        { "one pixel wide", QSize(1, 9), QSize(7, 20), 8, 8 },
        { "one pixel high", QSize(9, 1), QSize(20, 7), 8, 8 },
        { "into one pixel wide", QSize(1, 3), QSize(1, 10), 0, 12 },
        { "one pixel", QSize(1, 1), QSize(5, 3), 4, 4 },
        { "smaller", QSize(100, 100), QSize(61, 37), 0, 8 },
        { "wider and lower", QSize(50, 80), QSize(121, 40), 4, 0 },
        { "the same size, copied by every core", QSize(61, 37), QSize(61, 37), 12, 20 },
    };
    for (const auto &c : cases) {
        QTest::addRow("%s, baseline", c.name) << c.from << c.to << c.framePadding << c.picturePadding
                                              << int(FrameScaler::Baseline);
        QTest::addRow("%s, widest", c.name) << c.from << c.to << c.framePadding << c.picturePadding
                                            << int(FrameScaler::Widest);
    }
}

// Through the vector unit, the picture comes out as it did a pixel at a
// time, to the bit: an off-by-one weight or a pixel taken from the next
// vector moves a channel by a level here and there. Nothing past a row's
// pixels is written, and the caller's share alone writes only its rows.
void tst_FrameScaler::vectorsAsScalar()
{
    QFETCH(QSize, from);
    QFETCH(QSize, to);
    QFETCH(int, framePadding);
    QFETCH(int, picturePadding);
    QFETCH(int, vectors);
    FrameScaler scaler{ FrameScaler::Vectors(vectors) };
    if (vectors == FrameScaler::Widest && scaler.lanes() == FrameScaler(FrameScaler::Baseline).lanes())
        QSKIP("the processor has no wider vectors than the baseline's");

    QByteArray frameMemory;
    const QImage frame = noiseInEveryBit(from, framePadding, frameMemory);
    QImage reference(to, QImage::Format_RGB32);
    ScalarScaler::scale(frame, reference);

    constexpr uchar untouched = 0xab;
    const int stride = to.width() * 4 + picturePadding;
    QByteArray memory(stride * to.height(), char(untouched));
    QImage picture(reinterpret_cast<uchar *>(memory.data()), to.width(), to.height(), stride,
                   QImage::Format_RGB32);
    scaler.scale(frame, picture);
    QCOMPARE(picture.constBits(), reinterpret_cast<const uchar *>(memory.constData()));
    QString difference = firstDifference(memory, stride, reference, 0, to.height(), untouched);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));

    memory.fill(char(untouched));
    const int firstRow = to.height() / 3, endRow = to.height() * 2 / 3 + 1;
    scaler.scale(frame, picture, firstRow, endRow);
    difference = firstDifference(memory, stride, reference, firstRow, endRow, untouched);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

QTEST_MAIN(tst_FrameScaler)

#include "tst_framescaler.moc"
