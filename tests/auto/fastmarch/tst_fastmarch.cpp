#include "flame/qtflame.h"
#include "flamerenderer.h"

#include <QtTest>

#include <algorithm>

// The shipped shader stops evaluating the flame once a ray has left the
// bounding sphere. This guards that the picture stayed the same: its output
// against the full 64-step march, pixel by pixel.
class tst_FastMarch : public QObject
{
    Q_OBJECT

private slots:
    void samePicture_data();
    void samePicture();
};

void tst_FastMarch::samePicture_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<float>("time");

    QTest::addRow("start, 288x192") << QSize(288, 192) << 0.0f;
    QTest::addRow("4 s, 320x180") << QSize(320, 180) << 2.0f;
    QTest::addRow("a minute, 200x300 (tall)") << QSize(200, 300) << 30.0f;
    QTest::addRow("an hour, 480x270") << QSize(480, 270) << QtFlame::animationTime(3600 * 1000);
    QTest::addRow("as the time starts over, 400x300") << QSize(400, 300) << QtFlame::animationTime(4096000 - 1);
    QTest::addRow("ten hours and a bit, 97x61") << QSize(97, 61) << QtFlame::animationTime(36000600);
}

void tst_FastMarch::samePicture()
{
    QFETCH(QSize, size);
    QFETCH(float, time);

    FlameRenderer full(FlameRenderer::referenceFragmentShader());
    QVERIFY2(full.isValid(), qPrintable(full.log()));
    full.render(size, time, FlameRenderer::Raw);
    const QVector<QVector4D> expected = full.readRaw();

    FlameRenderer shipped;
    QVERIFY2(shipped.isValid(), qPrintable(shipped.log()));
    shipped.render(size, time, FlameRenderer::Raw);
    const QVector<QVector4D> actual = shipped.readRaw();

    // The march takes the same steps: every pixel agrees to the rounding
    // of the last settling steps, far below one level of 255, and none is
    // not a number.
    QCOMPARE(FlameRenderer::notANumber(actual), 0);
    constexpr float rounding = 1.0f / 65536.0f;
    int differing = 0;
    float worst = 0;
    for (int i = 0; i < expected.size(); ++i) {
        const float difference = FlameRenderer::difference(expected[i], actual[i]);
        worst = std::max(worst, difference);
        differing += !(difference <= rounding);
    }
    QVERIFY2(differing == 0, qPrintable(QStringLiteral("%1 pixels differ, by up to %2").arg(differing).arg(double(worst))));
}

QTEST_MAIN(tst_FastMarch)
#include "tst_fastmarch.moc"
