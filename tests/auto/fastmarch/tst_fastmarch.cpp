#include "flame/qtflame.h"
#include "flamerenderer.h"

#include <QtTest>

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

// The shipped shader stops evaluating the flame once a ray has left the
// bounding sphere, and looks the noise's lattice values up in a table rather
// than computing their sines and cosines at every step, where the driver can
// hold the table. This guards that the picture stayed the same: its output,
// with the noise looked up and computed, against the full 64-step march,
// pixel by pixel. Wide and tall views send rays to the sides and the top of the
// sphere, where the table's keys are at their extremes.
//
// The shader also eases the noise across a cell with a polynomial rather than
// a cosine. That is not exact: the march's step counts are a threshold, and
// the last bit of the easing flips a few. So the march is held to the full
// march eased the same way, to the rounding, and the easing apart, to the
// plain march, to one level in 255 of what reaches the screen.
class tst_FastMarch : public QObject
{
    Q_OBJECT

private slots:
    void samePicture_data();
    void samePicture();
    void withinALevelOfThePlainMarch_data();
    void withinALevelOfThePlainMarch();
    void levelCheckSeesAWrongEasing();
    void tableHoldsEveryKey();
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
    QTest::addRow("a panorama, 1600x90") << QSize(1600, 90) << 7.0f;
    QTest::addRow("a tower, 60x900, as the time starts over") << QSize(60, 900) << QtFlame::animationTime(4095000);
}

namespace {

// The pixels of two raw outputs that differ by more than the rounding, and
// the largest difference.
QString compare(const QVector<QVector4D> &expected, const QVector<QVector4D> &actual)
{
    constexpr float rounding = 1.0f / 65536.0f;
    int differing = 0;
    float worst = 0;
    for (int i = 0; i < expected.size(); ++i) {
        const float difference = FlameRenderer::difference(expected[i], actual[i]);
        worst = std::max(worst, difference);
        differing += !(difference <= rounding);
    }
    return differing == 0 ? QString()
                          : QStringLiteral("%1 pixels differ, by up to %2").arg(differing).arg(double(worst));
}

// The pixels of two raw outputs with a colour channel, as it reaches the
// screen over black (the colour times its alpha), more than one level in 255
// apart, if they are more than one in a thousand; and the largest difference.
QString moreThanALevelOff(const QVector<QVector4D> &expected, const QVector<QVector4D> &actual)
{
    auto onScreen = [](const QVector4D &pixel, int channel) {
        return std::clamp(pixel[channel], 0.0f, 1.0f) * std::clamp(pixel.w(), 0.0f, 1.0f);
    };
    int off = 0;
    float worst = 0;
    for (int i = 0; i < expected.size(); ++i) {
        float difference = 0;
        for (int channel = 0; channel < 3; ++channel)
            difference = std::max(difference, std::abs(onScreen(expected[i], channel) - onScreen(actual[i], channel)));
        // Not a number is never near.
        if (std::isnan(difference))
            difference = 1;
        worst = std::max(worst, difference);
        off += difference > 1.0f / 255.0f;
    }
    return off * 1000 <= expected.size()
        ? QString()
        : QStringLiteral("%1 of %2 pixels off by more than a level, by up to %3")
              .arg(off).arg(expected.size()).arg(double(worst));
}

// One frame of the plain march and of a shader, raw.
QPair<QVector<QVector4D>, QVector<QVector4D>> plainAndEased(const QString &shader, const QSize &size, float time)
{
    FlameRenderer plain(FlameRenderer::referenceFragmentShader());
    FlameRenderer eased(shader);
    if (!plain.isValid() || !eased.isValid())
        return {};
    plain.render(size, time, FlameRenderer::Raw);
    eased.render(size, time, FlameRenderer::Raw);
    return { plain.readRaw(), eased.readRaw() };
}

} // namespace

// The march takes the same steps: every pixel agrees to the rounding of the
// last settling steps, far below one level of 255, and none is not a number.
// The noise looked up in the table and the noise the shader computes, on a
// driver without the table, give the same picture.
void tst_FastMarch::samePicture()
{
    QFETCH(QSize, size);
    QFETCH(float, time);

    // The full march, eased as the shipped shader eases.
    const QString shippedEasing = FlameRenderer::easing(FlameRenderer::shippedFragmentShader());
    const QString reference = FlameRenderer::withEasing(FlameRenderer::referenceFragmentShader(), shippedEasing);
    QVERIFY2(!reference.isEmpty(), "the shaders' easing is no longer where the test finds it");
    FlameRenderer full(reference);
    QVERIFY2(full.isValid(), qPrintable(full.log()));
    full.render(size, time, FlameRenderer::Raw);
    const QVector<QVector4D> expected = full.readRaw();

    FlameRenderer lookingUp(FlameRenderer::shippedFragmentShader(), FlameRenderer::LookedUp);
    QVERIFY2(lookingUp.isValid(), qPrintable(lookingUp.log()));
    lookingUp.render(size, time, FlameRenderer::Raw);
    const QVector<QVector4D> lookedUp = lookingUp.readRaw();

    FlameRenderer computing(FlameRenderer::shippedFragmentShader(), FlameRenderer::Computed);
    QVERIFY2(computing.isValid(), qPrintable(computing.log()));
    computing.render(size, time, FlameRenderer::Raw);
    const QVector<QVector4D> computed = computing.readRaw();

    QCOMPARE(FlameRenderer::notANumber(lookedUp), 0);
    QCOMPARE(FlameRenderer::notANumber(computed), 0);
    const QString lookedUpOff = compare(expected, lookedUp);
    QVERIFY2(lookedUpOff.isEmpty(), qPrintable(QStringLiteral("looked up: ") + lookedUpOff));
    const QString computedOff = compare(expected, computed);
    QVERIFY2(computedOff.isEmpty(), qPrintable(QStringLiteral("computed: ") + computedOff));
    const QString between = compare(lookedUp, computed);
    QVERIFY2(between.isEmpty(), qPrintable(QStringLiteral("looked up against computed: ") + between));
}

void tst_FastMarch::withinALevelOfThePlainMarch_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<float>("time");

    QTest::addRow("start, 320x180") << QSize(320, 180) << 0.0f;
    QTest::addRow("10 s, 288x192") << QSize(288, 192) << 5.0f;
    QTest::addRow("ten minutes, 200x300 (tall)") << QSize(200, 300) << QtFlame::animationTime(600 * 1000);
    QTest::addRow("half an hour, 480x270") << QSize(480, 270) << QtFlame::animationTime(1800 * 1000);
    QTest::addRow("an hour, 400x300") << QSize(400, 300) << QtFlame::animationTime(3600 * 1000);
    QTest::addRow("as the time starts over, 1200x100") << QSize(1200, 100) << QtFlame::animationTime(4096000 - 1);
    QTest::addRow("a day, 360x240") << QSize(360, 240) << QtFlame::animationTime(24 * 3600 * 1000);
}

// The picture the shipped shader draws, easing and all, is within a level of
// the plain march's on all but one pixel in a thousand.
void tst_FastMarch::withinALevelOfThePlainMarch()
{
    QFETCH(QSize, size);
    QFETCH(float, time);

    const auto frames = plainAndEased(FlameRenderer::shippedFragmentShader(), size, time);
    QVERIFY2(!frames.first.isEmpty(), "cannot render the flame");
    const QString off = moreThanALevelOff(frames.first, frames.second);
    QVERIFY2(off.isEmpty(), qPrintable(off));
}

// The level check finds an easing that is plainly not the cosine's: the
// cubic smoothstep, which differs from it by up to 0.01 across a cell.
void tst_FastMarch::levelCheckSeesAWrongEasing()
{
    const QString smoothstep = QStringLiteral("vec3 ease(vec3 f)\n{\n    return f * f * (3.0 - 2.0 * f);\n}\n");
    const QString wrong = FlameRenderer::withEasing(FlameRenderer::shippedFragmentShader(), smoothstep);
    QVERIFY(!wrong.isEmpty());
    const auto frames = plainAndEased(wrong, QSize(320, 180), 5.0f);
    QVERIFY2(!frames.first.isEmpty(), "cannot render the flame");
    const QString off = moreThanALevelOff(frames.first, frames.second);
    QVERIFY2(!off.isEmpty(), "a wrong easing passed");
    qInfo("%s", qPrintable(off));
}

// Every key that the noise can meet, looked up as the shipped shader looks
// it up, gives exactly the computed h(k) = sin(k cos k) at the cell's four
// x-edge corners. The march evaluates the noise only within the bounding
// sphere, up to its radius plus eps (a step ends at most eps beyond it), so
// x and z lie within that reach for the coarse noise and three times it for
// the fine noise, and the rows after their repeat within rowBase and
// rowBase + rowPeriod - 1: k = x + 57 y + 21 z runs from -24,862 to 221,775
// with the shader's constants as they stand, within the table's 512 x 512
// from firstKey. The range is taken from the shader's own source, so that a
// change there moves it.
void tst_FastMarch::tableHoldsEveryKey()
{
    const QString shader = FlameRenderer::shippedFragmentShader();
    auto constant = [&shader](const QString &pattern) {
        const QRegularExpressionMatch match = QRegularExpression(pattern).match(shader);
        return match.hasMatch() ? match.captured(1).toDouble() : qQNaN();
    };
    const double rowBase = constant(QStringLiteral(R"(const float rowBase = (-?[\d.]+);)"));
    const double rowPeriod = constant(QStringLiteral(R"(const float rowPeriod = ([\d.]+);)"));
    const double sphere = constant(QStringLiteral(R"(return min\(([\d.]+) - length\(p\), abs\(flame\(p\)\)\);)"));
    const double eps = constant(QStringLiteral(R"(const float eps = ([\d.]+);)"));
    const double fineScale = constant(QStringLiteral(R"(0\.5 \* noise\(([\d.]+) \* p\))"));
    const double firstKey = constant(QStringLiteral(R"(const float firstKey = (-?[\d.]+);)"));
    const double tableWidth = constant(QStringLiteral(R"(const float tableWidth = ([\d.]+);)"));
    for (double value : { rowBase, rowPeriod, sphere, eps, fineScale, firstKey, tableWidth })
        QVERIFY2(!qIsNaN(value), "the shader's constants are no longer where the test reads them");

    // The cells x and z reach, and the rows.
    const int reach = int(std::floor(fineScale * (sphere + eps)));
    const int firstRow = int(rowBase);
    const int lastRow = int(rowBase + rowPeriod) - 1;
    const int lowest = -(reach + 1) + 57 * firstRow - 21 * (reach + 1);
    const int highest = reach + 57 * lastRow + 21 * reach;
    // The table reaches them all.
    QVERIFY2(lowest >= firstKey && highest - firstKey < tableWidth * tableWidth,
             qPrintable(QStringLiteral("keys %1 to %2").arg(lowest).arg(highest)));
    constexpr int width = 512;
    const QSize size(width, (highest - lowest) / width + 1);

    // The shipped shader's own functions, with a main of the test's.
    QString probe = FlameRenderer::shippedFragmentShader();
    probe.replace(QStringLiteral("void main()"), QStringLiteral("void flameMain()"));
    probe += QStringLiteral(R"(
void main()
{
    vec2 pixel = floor(gl_FragCoord.xy);
    float k = %1.0 + pixel.y * %2.0 + pixel.x;
    vec4 a = k + vec4(0.0, 1.0, 21.0, 22.0);
    gl_FragColor = abs(lattice(k) - sin(a * cos(a)));
}
)").arg(lowest).arg(width);

    FlameRenderer renderer(probe);
    QVERIFY2(renderer.isValid(), qPrintable(renderer.log()));
    renderer.render(size, 0.0f, FlameRenderer::Raw);
    const QVector<QVector4D> differences = renderer.readRaw();
    for (int i = 0; i <= highest - lowest; ++i) {
        const QVector4D &d = differences.at(i);
        QVERIFY2(d == QVector4D(), qPrintable(QStringLiteral("key %1 differs by %2 %3 %4 %5").arg(lowest + i)
                                                  .arg(double(d.x())).arg(double(d.y())).arg(double(d.z()))
                                                  .arg(double(d.w()))));
    }
}

QTEST_MAIN(tst_FastMarch)
#include "tst_fastmarch.moc"
