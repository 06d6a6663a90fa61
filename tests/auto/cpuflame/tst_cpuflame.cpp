#include "flame/cpuflame.h"
#include "flame/qtflame.h"
#include "flamerenderer.h"
#include "flamepicture.h"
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
    void sparseNearTheFullMarch_data();
    void sparseNearTheFullMarch();
    void everyWidthDrawsTheSamePicture_data();
    void everyWidthDrawsTheSamePicture();
};

void tst_CpuFlame::matchesTheShader_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<CpuFlame::Vectors>("vectors");
    for (const qint64 ms : { qint64(0), qint64(1000), qint64(60000), qint64(3600000), qint64(86400000) })
        QTest::addRow("320x180 at %lld ms", ms) << QSize(320, 180) << ms << CpuFlame::Widest;
    QTest::addRow("odd size") << QSize(203, 157) << qint64(5000) << CpuFlame::Widest;
    // Where the processor has wider vectors, the baseline's are held too.
    QTest::addRow("baseline vectors, at an hour") << QSize(320, 180) << qint64(3600000) << CpuFlame::Baseline;
    QTest::addRow("baseline vectors, odd size") << QSize(203, 157) << qint64(5000) << CpuFlame::Baseline;
}

void tst_CpuFlame::matchesTheShader()
{
    QFETCH(QSize, size);
    QFETCH(qint64, elapsedMs);
    QFETCH(CpuFlame::Vectors, vectors);
    FlameRenderer shader;
    QVERIFY2(shader.isValid(), qPrintable(shader.log()));
    const float time = QtFlame::animationTime(elapsedMs);
    shader.render(size, time);
    const QImage expected = shader.readScreen();

    CpuFlame cpu(vectors, CpuFlame::EveryPixel);
    QImage drawn = black(size);
    cpu.draw(drawn, time, 0, size.height());
    QVERIFY(FlamePicture(drawn).isFlame());
    const PictureDifference difference(drawn, expected, PictureDifference::Colours);
    const double within = difference.shareWithin(2);
    qInfo("%d lanes: %.5f of the pixels within 2 levels; at most %d off", cpu.lanes(), within, difference.largest());
    QVERIFY2(within >= 0.999, qPrintable(QString::number(within)));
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

void tst_CpuFlame::sparseNearTheFullMarch_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<CpuFlame::Vectors>("vectors");
    QTest::addRow("5 s, 480x270") << QSize(480, 270) << qint64(5000) << CpuFlame::Widest;
    QTest::addRow("2 min, 641x359 (blocks cut at the edges)") << QSize(641, 359) << qint64(120000) << CpuFlame::Widest;
    QTest::addRow("50 min, 480x270, eight lanes") << QSize(480, 270) << qint64(3000000) << CpuFlame::AtMostEight;
    QTest::addRow("a year, 480x270, four lanes") << QSize(480, 270) << qint64(365) * 86400000 << CpuFlame::Baseline;
}

// Only the blocks whose coarse samples disagree march, and the picture is
// the driver's whole march but for a pixel in a thousand, by more than 8
// levels, as the driver's own sparse march is.
void tst_CpuFlame::sparseNearTheFullMarch()
{
    QFETCH(QSize, size);
    QFETCH(qint64, elapsedMs);
    QFETCH(CpuFlame::Vectors, vectors);
    FlameRenderer shader;
    QVERIFY2(shader.isValid(), qPrintable(shader.log()));
    const float time = QtFlame::animationTime(elapsedMs);
    shader.render(size, time);
    const QImage expected = shader.readScreen();

    CpuFlame sparse(vectors, CpuFlame::Sparse);
    QImage drawn = black(size);
    // In bands, as the view draws: the blocks are found once a frame.
    for (int row = 0; row < size.height(); row += 13)
        sparse.draw(drawn, time, row, 13);
    QVERIFY(FlamePicture(drawn).isFlame());
    const PictureDifference difference(drawn, expected, PictureDifference::Colours);
    const double over8 = 1.0 - difference.shareWithin(8);
    qInfo("%d lanes: %.5f of the pixels more than 8 levels off; at most %d", sparse.lanes(), over8,
          difference.largest());
    QVERIFY2(over8 <= 0.001, qPrintable(QString::number(over8)));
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
