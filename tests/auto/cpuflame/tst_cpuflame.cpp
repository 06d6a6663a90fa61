#include "flame/qtflame.h"
#include "flamepicture.h"
#include "flamerenderer.h"
#include "march/cpuflame.h"
#include "picturedifference.h"

#include <QtTest>

namespace {

QImage black(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::black);
    return image;
}

} // namespace

Q_DECLARE_METATYPE(CpuFlame::Vectors)
Q_DECLARE_METATYPE(CpuFlame::Marching)

class tst_CpuFlame : public QObject
{
    Q_OBJECT

private slots:
    void matchesTheShader_data();
    void matchesTheShader();
    void blendsAsTheView();
    void checkSeesAWrongFrame();
    void everyWidthDrawsTheSamePicture_data();
    void everyWidthDrawsTheSamePicture();
};

void tst_CpuFlame::matchesTheShader_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<CpuFlame::Vectors>("vectors");
    QTest::addColumn<CpuFlame::Marching>("marching");
    const auto every = CpuFlame::EveryPixel;
    for (const qint64 ms : { qint64(0), qint64(1000), qint64(60000), qint64(3600000), qint64(86400000) })
        QTest::addRow("320x180 at %lld ms", ms) << QSize(320, 180) << ms << CpuFlame::Widest << every;
    QTest::addRow("odd size") << QSize(203, 157) << qint64(5000) << CpuFlame::Widest << every;
    // Where the processor has wider vectors, the baseline's are held too.
    QTest::addRow("baseline vectors, at an hour") << QSize(320, 180) << qint64(3600000) << CpuFlame::Baseline << every;
    QTest::addRow("baseline vectors, odd size") << QSize(203, 157) << qint64(5000) << CpuFlame::Baseline << every;
    // Only the blocks whose coarse samples disagree march.
    const auto sparse = CpuFlame::Sparse;
    QTest::addRow("sparse, 5 s, 480x270") << QSize(480, 270) << qint64(5000) << CpuFlame::Widest << sparse;
    QTest::addRow("sparse, 2 min, 641x359 (blocks cut at the edges)")
        << QSize(641, 359) << qint64(120000) << CpuFlame::Widest << sparse;
    QTest::addRow("sparse, 50 min, 480x270, eight lanes")
        << QSize(480, 270) << qint64(3000000) << CpuFlame::AtMostEight << sparse;
    QTest::addRow("sparse, a year, 480x270, four lanes")
        << QSize(480, 270) << qint64(365) * 86400000 << CpuFlame::Baseline << sparse;
}

// The processor's frame, drawn in bands as the view draws it, is the
// shader's whole frame: every pixel marched, 99.9% of the pixels within 2
// levels; sparse, as the driver's own sparse march is, no more than a
// pixel in a thousand more than 8 levels off.
void tst_CpuFlame::matchesTheShader()
{
    QFETCH(QSize, size);
    QFETCH(qint64, elapsedMs);
    QFETCH(CpuFlame::Vectors, vectors);
    QFETCH(CpuFlame::Marching, marching);
    FlameRenderer shader;
    QVERIFY2(shader.isValid(), qPrintable(shader.log()));
    const float time = QtFlame::animationTime(elapsedMs);
    shader.render(size, time);
    const QImage expected = shader.readScreen();

    CpuFlame cpu(vectors, marching);
    QImage drawn = black(size);
    for (int row = 0; row < size.height(); row += 13)
        cpu.draw(drawn, time, row, 13);
    QVERIFY(FlamePicture(drawn).isFlame());
    const PictureDifference difference(drawn, expected, PictureDifference::Colours);
    const double within2 = difference.shareWithin(2);
    const double over8 = 1.0 - difference.shareWithin(8);
    qInfo("%d lanes: %.5f of the pixels within 2 levels, %.5f more than 8 off; at most %d off", cpu.lanes(), within2,
          over8, difference.largest());
    if (marching == CpuFlame::EveryPixel)
        QVERIFY2(within2 >= 0.999, qPrintable(QString::number(within2)));
    else
        QVERIFY2(over8 <= 0.001, qPrintable(QString::number(over8)));
}

// Each frame blends over the one before as the view's framebuffer blends
// it: after a second of frames, drawn in bands of a few rows, the picture is
// still the shader's.
void tst_CpuFlame::blendsAsTheView()
{
    const QSize size(240, 160);
    FlameRenderer shader;
    QVERIFY2(shader.isValid(), qPrintable(shader.log()));
    CpuFlame cpu;
    QImage drawn = black(size);
    float time = QtFlame::animationTime(30000);
    shader.render(size, time);
    cpu.draw(drawn, time, 0, size.height());
    for (int frame = 1; frame < 40; ++frame) {
        time = QtFlame::animationTime(30000 + 25 * frame);
        shader.renderOver(time);
        for (int row = 0; row < size.height(); row += 7)
            cpu.draw(drawn, time, row, 7);
    }
    const PictureDifference difference(drawn, shader.readScreen(), PictureDifference::Colours);
    const double within = difference.shareWithin(2);
    qInfo("%.5f of the pixels within 2 levels; at most %d off", within, difference.largest());
    QVERIFY2(within >= 0.999, qPrintable(QString::number(within)));
}

// The comparison tells a frame of another moment, one frame later, and a
// frame upside down from the right one.
void tst_CpuFlame::checkSeesAWrongFrame()
{
    const QSize size(320, 180);
    FlameRenderer shader;
    QVERIFY2(shader.isValid(), qPrintable(shader.log()));
    const float time = QtFlame::animationTime(60000);
    shader.render(size, time);
    const QImage expected = shader.readScreen();
    CpuFlame cpu;
    QImage later = black(size);
    cpu.draw(later, QtFlame::animationTime(60025), 0, size.height());
    QVERIFY(PictureDifference(later, expected, PictureDifference::Colours).shareWithin(2) < 0.999);
    QImage right = black(size);
    cpu.draw(right, time, 0, size.height());
    QVERIFY(PictureDifference(right.mirrored(), expected, PictureDifference::Colours).shareWithin(2) < 0.999);
}

void tst_CpuFlame::everyWidthDrawsTheSamePicture_data()
{
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<CpuFlame::Marching>("marching");
    QTest::addRow("start") << qint64(0) << CpuFlame::EveryPixel;
    QTest::addRow("an hour") << qint64(3600000) << CpuFlame::EveryPixel;
    QTest::addRow("a year") << qint64(365) * 86400000 << CpuFlame::EveryPixel;
    QTest::addRow("sparse, an hour") << qint64(3600000) << CpuFlame::Sparse;
}

// Four, eight and sixteen pixels at once, as far as the processor has them,
// draw the same picture to the bit: the same maths, in the same order, and
// the texels fetched whole are the texels.
void tst_CpuFlame::everyWidthDrawsTheSamePicture()
{
    QFETCH(qint64, elapsedMs);
    QFETCH(CpuFlame::Marching, marching);
    const QSize size(203, 157);
    const float time = QtFlame::animationTime(elapsedMs);
    QImage pictures[3];
    int lanes[3] = {};
    const CpuFlame::Vectors widths[3] = { CpuFlame::Baseline, CpuFlame::AtMostEight, CpuFlame::Widest };
    for (int width = 0; width < 3; ++width) {
        CpuFlame cpu(widths[width], marching);
        lanes[width] = cpu.lanes();
        pictures[width] = black(size);
        cpu.draw(pictures[width], time, 0, size.height());
    }
    qInfo("%d, %d and %d lanes", lanes[0], lanes[1], lanes[2]);
    QVERIFY(FlamePicture(pictures[0]).isFlame());
    QVERIFY2(pictures[1] == pictures[0], "eight lanes differ from four");
    QVERIFY2(pictures[2] == pictures[0], "the widest lanes differ from four");
}

QTEST_MAIN(tst_CpuFlame)
#include "tst_cpuflame.moc"
