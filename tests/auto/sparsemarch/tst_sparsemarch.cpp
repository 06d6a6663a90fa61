#include "countingsteps.h"
#include "flame/qtflame.h"
#include "flamerenderer.h"

#include <QtTest>

#include <QImage>

#include <algorithm>
#include <cstdlib>

// The sparse march marches the flame at the corners of blocks of pixels and
// then only the blocks whose samples around them differ; the others take
// the samples' step. This holds its frames to the full march's of the same
// time, as they reach the screen: over black, and each over its own frame
// 25 ms before, as the view draws them. Off by more than 8 levels of 255
// on at most one pixel in a thousand: single pixels, where a ray grazes the
// flame between samples that agree, take a step that is not theirs.
class tst_SparseMarch : public QObject
{
    Q_OBJECT

private slots:
    void nearTheFullMarch_data();
    void nearTheFullMarch();
    void checkSeesALaterFrame();
    void bandsDrawTheWholeFrame_data();
    void bandsDrawTheWholeFrame();
    void marchesFewerPixels();
    void brokenSparseProgramMarchesEveryPixel();
    void endPointOnTheSphere_data();
    void endPointOnTheSphere();
};

namespace {

constexpr float frameStep = 0.0125f;    // 25 ms of animation

// The pixels of two screens with a colour channel more than 8 levels apart,
// if they are more than one in a thousand; and the most.
QString moreThanEightLevelsOff(const QImage &expected, const QImage &actual)
{
    if (expected.size() != actual.size() || expected.isNull())
        return QStringLiteral("no frames to compare");
    int off = 0;
    int most = 0;
    for (int y = 0; y < expected.height(); ++y) {
        const auto *e = reinterpret_cast<const QRgb *>(expected.constScanLine(y));
        const auto *a = reinterpret_cast<const QRgb *>(actual.constScanLine(y));
        for (int x = 0; x < expected.width(); ++x) {
            const int difference = std::max({ std::abs(qRed(e[x]) - qRed(a[x])), std::abs(qGreen(e[x]) - qGreen(a[x])),
                                              std::abs(qBlue(e[x]) - qBlue(a[x])) });
            most = std::max(most, difference);
            off += difference > 8;
        }
    }
    const int pixels = expected.width() * expected.height();
    return off * 1000 <= pixels
        ? QString()
        : QStringLiteral("%1 of %2 pixels off by more than 8 levels, by up to %3").arg(off).arg(pixels).arg(most);
}

// A frame at this time, over black or over the same march's frame before.
QImage frame(FlameRenderer &renderer, const QSize &size, float time, bool overBefore)
{
    if (overBefore) {
        renderer.render(size, time - frameStep);
        renderer.renderOver(time);
    } else {
        renderer.render(size, time);
    }
    return renderer.readScreen();
}

// The share of the pixels that marched, if it is more than two in five.
QString mostPixelsMarch(const QVector<QVector4D> &marks)
{
    const auto marched = std::count_if(marks.begin(), marks.end(), [](const QVector4D &p) { return p.y() > 0.5f; });
    return marched * 5 <= marks.size() * 2
        ? QString()
        : QStringLiteral("%1 of %2 pixels marched").arg(qlonglong(marched)).arg(marks.size());
}

} // namespace

void tst_SparseMarch::nearTheFullMarch_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<float>("time");
    QTest::addColumn<bool>("overBefore");
    QTest::addColumn<bool>("lookingUp");

    QTest::addRow("5 s, 320x180, over black") << QSize(320, 180) << QtFlame::animationTime(5000) << false << true;
    QTest::addRow("5 s, 320x180, over the frame before") << QSize(320, 180) << QtFlame::animationTime(5000) << true
                                                         << true;
    QTest::addRow("2 min, 641x359 (blocks cut at the edges)") << QSize(641, 359) << QtFlame::animationTime(120000)
                                                              << true << true;
    QTest::addRow("50 min, 480x270") << QSize(480, 270) << QtFlame::animationTime(3000000) << true << true;
    QTest::addRow("an hour, 200x300 (tall)") << QSize(200, 300) << QtFlame::animationTime(3600 * 1000) << false
                                             << true;
    QTest::addRow("as the time starts over, 1600x90") << QSize(1600, 90) << QtFlame::animationTime(4096000 - 1)
                                                      << true << true;
    QTest::addRow("10 s, 400x300, the noise computed") << QSize(400, 300) << QtFlame::animationTime(10000) << true
                                                       << false;
}

void tst_SparseMarch::nearTheFullMarch()
{
    QFETCH(QSize, size);
    QFETCH(float, time);
    QFETCH(bool, overBefore);
    QFETCH(bool, lookingUp);

    const FlameRenderer::Noise noise = lookingUp ? FlameRenderer::LookedUp : FlameRenderer::Computed;
    FlameRenderer full(FlameRenderer::shippedFragmentShader(), noise);
    QVERIFY2(full.isValid(), qPrintable(full.log()));
    FlameRenderer sparse(FlameRenderer::shippedFragmentShader(), noise, FlamePass::Sparse);
    QVERIFY2(sparse.isValid(), qPrintable(sparse.log()));
    const QString off = moreThanEightLevelsOff(frame(full, size, time, overBefore), frame(sparse, size, time, overBefore));
    QVERIFY2(off.isEmpty(), qPrintable(off));
}

// The check tells the full march's frame from the sparse march's 25 ms
// later.
void tst_SparseMarch::checkSeesALaterFrame()
{
    const QSize size(320, 180);
    const float time = QtFlame::animationTime(5000);
    FlameRenderer full;
    FlameRenderer sparse(FlameRenderer::shippedFragmentShader(), FlameRenderer::LookedUp, FlamePass::Sparse);
    QVERIFY2(full.isValid() && sparse.isValid(), qPrintable(full.log() + sparse.log()));
    const QString off = moreThanEightLevelsOff(frame(full, size, time, true), frame(sparse, size, time + frameStep, true));
    QVERIFY2(!off.isEmpty(), "a later frame passed");
    qInfo("%s", qPrintable(off));
}

void tst_SparseMarch::bandsDrawTheWholeFrame_data()
{
    QTest::addColumn<int>("bandRows");

    QTest::addRow("bands of 1 row") << 1;
    QTest::addRow("bands of 7 rows") << 7;
    QTest::addRow("bands of 64 rows") << 64;
}

// Drawn in bands, the frame is the whole one to the bit: the first band
// marches the frame's coarse samples, and the others take them as they are,
// even after a frame of another time. The check tells a frame 25 ms later.
void tst_SparseMarch::bandsDrawTheWholeFrame()
{
    QFETCH(int, bandRows);

    const QSize size(333, 190);
    const float time = QtFlame::animationTime(120000);
    FlameRenderer whole(FlameRenderer::shippedFragmentShader(), FlameRenderer::LookedUp, FlamePass::Sparse);
    FlameRenderer banded(FlameRenderer::shippedFragmentShader(), FlameRenderer::LookedUp, FlamePass::Sparse);
    QVERIFY2(whole.isValid() && banded.isValid(), qPrintable(whole.log() + banded.log()));
    whole.render(size, time);
    const QImage expected = whole.readScreen();
    banded.render(size, time - frameStep, FlameRenderer::Screen, bandRows);
    banded.render(size, time, FlameRenderer::Screen, bandRows);
    QCOMPARE(banded.readScreen(), expected);

    banded.render(size, time + frameStep, FlameRenderer::Screen, bandRows);
    QVERIFY2(banded.readScreen() != expected, "a later frame passed");
}

// The blocks that agree take up most of the frame, at the start, at an
// hour and as the time starts over: were they never to agree, the picture
// would be the same, and as slow as the full march. The check tells the
// full march, whose every pixel marches.
// A sparse program that the driver cannot make (here the one that takes the
// blocks' steps does not compile, while the coarse half does) leaves the
// pass marching every pixel: the full march's frame to the bit, not a quad
// of its own.
void tst_SparseMarch::brokenSparseProgramMarchesEveryPixel()
{
    QString broken = FlameRenderer::shippedFragmentShader();
    const QString sparseOnly = QStringLiteral("#ifdef SPARSE_MARCH\n");
    const int at = broken.indexOf(sparseOnly);
    QVERIFY(at >= 0);
    broken.insert(at + sparseOnly.size(), QStringLiteral("this does not compile;\n"));
    FlameRenderer full(FlameRenderer::shippedFragmentShader());
    QVERIFY2(full.isValid(), qPrintable(full.log()));
    FlameRenderer fallenBack(broken, FlameRenderer::LookedUp, FlamePass::Sparse);
    QVERIFY2(fallenBack.pass().isLinked(), qPrintable(fallenBack.log()));
    QCOMPARE(fallenBack.pass().marching(), FlamePass::EveryPixel);
    const QSize size(320, 180);
    const float time = QtFlame::animationTime(5000);
    QCOMPARE(frame(fallenBack, size, time, true), frame(full, size, time, true));
}

void tst_SparseMarch::marchesFewerPixels()
{
    // Green is 1 where a pixel marched.
    const QString marking = countingSteps(FlameRenderer::shippedFragmentShader());
    QVERIFY2(!marking.isEmpty(), "the shader's march or colour is no longer where the test marks it");
    FlameRenderer sparse(marking, FlameRenderer::LookedUp, FlamePass::Sparse);
    QVERIFY2(sparse.isValid(), qPrintable(sparse.log()));
    const QSize size(640, 360);
    for (const qint64 ms : { qint64(0), qint64(3600 * 1000), qint64(4096000 - 1) }) {
        sparse.render(size, QtFlame::animationTime(ms), FlameRenderer::Raw);
        const QString marched = mostPixelsMarch(sparse.readRaw());
        QVERIFY2(marched.isEmpty(), qPrintable(QStringLiteral("at %1 ms: %2").arg(ms).arg(marched)));
    }

    FlameRenderer full(marking);
    QVERIFY2(full.isValid(), qPrintable(full.log()));
    full.render(size, 0.0f, FlameRenderer::Raw);
    const QString marched = mostPixelsMarch(full.readRaw());
    QVERIFY2(!marched.isEmpty(), "the full march passed");
    qInfo("the full march: %s", qPrintable(marched));
}

void tst_SparseMarch::endPointOnTheSphere_data()
{
    QTest::addColumn<QString>("radius");
    QTest::addColumn<bool>("matches");

    QTest::addRow("as shipped") << QString() << true;
    QTest::addRow("a sphere of radius 99.9 (the check sees it)") << QStringLiteral("99.9") << false;
}

// Where the blocks agree, the pixels meet the sphere where a straight ray
// does, instead of settling onto it step by step: the hue moves 0.02 a unit
// of the end point's height. For every ray that settled, as the blocks ask
// of their samples, the two end points are within a thousandth of a unit,
// a hue of 2e-5; the frame's pixels cannot tell, as the blocks that agree
// are nearly all faint, so the end points are compared as they are.
void tst_SparseMarch::endPointOnTheSphere()
{
    QFETCH(QString, radius);
    QFETCH(bool, matches);

    QString probe = QStringLiteral("#define SPARSE_MARCH\n") + FlameRenderer::shippedFragmentShader();
    const QString sphere = QStringLiteral("100.02 * 100.02");
    QVERIFY2(probe.contains(QStringLiteral("void main()")) && probe.contains(sphere),
             "the shader's main or sphere is no longer where the test finds it");
    probe.replace(QStringLiteral("void main()"), QStringLiteral("void flameMain()"));
    if (!radius.isEmpty())
        probe.replace(sphere, radius + QStringLiteral(" * ") + radius);
    probe += QStringLiteral(R"(
void main()
{
    vec3 origin = vec3(0.0, -2.0, 4.0);
    vec3 direction = rayThrough(gl_FragCoord.xy);
    vec3 settled = raymarch(origin, direction).xyz;
    vec3 straight = onSphere(origin, direction);
    vec3 apart = abs(settled - straight);
    gl_FragColor = vec4(max(apart.x, max(apart.y, apart.z)), 0.0,
                        abs(length(settled) - 100.02) < 0.001 ? 1.0 : 0.0, 1.0);
}
)");
    FlameRenderer renderer(probe);
    QVERIFY2(renderer.isValid(), qPrintable(renderer.log()));
    const QSize size(320, 180);
    int settledRays = 0;
    float most = 0;
    for (const qint64 ms : { qint64(5000), qint64(3600 * 1000) }) {
        renderer.render(size, QtFlame::animationTime(ms), FlameRenderer::Raw);
        for (const QVector4D &pixel : renderer.readRaw()) {
            if (pixel.z() > 0.5f) {
                ++settledRays;
                most = std::max(most, pixel.x());
            }
        }
    }
    // Nearly every ray settles: the check is not of a few.
    QVERIFY2(settledRays * 10 > 2 * size.width() * size.height() * 9, qPrintable(QString::number(settledRays)));
    qInfo("the end points of %d rays that settled are up to %g apart", settledRays, double(most));
    QCOMPARE(most <= 0.001f, matches);
}

QTEST_MAIN(tst_SparseMarch)

#include "tst_sparsemarch.moc"
