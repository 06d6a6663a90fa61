#include "frames/framescaler.h"
#include "glcontext.h"
#include "picturedifference.h"

#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QRandomGenerator>
#include <QtTest>

namespace {

// Noise: every pixel unlike its neighbours, the hardest picture to scale.
QImage noise(const QSize &size)
{
    QRandomGenerator random(quint32(size.width() * 7919 + size.height()));
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = 0xff000000u | (random.generate() & 0xffffffu);
    }
    return image;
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

    const QImage frame = noise(from);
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

QTEST_MAIN(tst_FrameScaler)

#include "tst_framescaler.moc"
