#include "flame/qtflame.h"
#include "flamerenderer.h"
#include "flamepicture.h"

#include <QVector3D>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The flame's maths written out again on the CPU, in single precision, from
// the description of the picture rather than from the shader's source.
struct FlameModel
{
    float time;

    static float mix(float a, float b, float t) { return a * (1.0f - t) + b * t; }
    static float hash(float k) { return std::sin(k * std::cos(k)); }

    static float noise(float x, float y, float z)
    {
        const float ix = std::floor(x), iy = std::floor(y), iz = std::floor(z);
        auto ease = [](float f) { return 0.5f - 0.5f * std::cos(f * 3.1415926f); };
        const float fx = ease(x - ix), fy = ease(y - iy), fz = ease(z - iz);
        const float s = ix * 1.0f + iy * 57.0f + iz * 21.0f;
        float corner[2][2];    // [z][y], blended along x
        for (int cz = 0; cz < 2; ++cz)
            for (int cy = 0; cy < 2; ++cy) {
                const float k = s + 57.0f * float(cy) + 21.0f * float(cz);
                corner[cz][cy] = mix(hash(k), hash(k + 1.0f), fx);
            }
        return mix(mix(corner[0][0], corner[0][1], fy), mix(corner[1][0], corner[1][1], fy), fz);
    }

    float flame(const QVector3D &p) const
    {
        const QVector3D q(p.x(), 0.5f * p.y(), p.z());
        const float body = (QVector3D(0.0f, -1.0f, 0.0f) - q).length() - 1.0f;
        const float n = noise(p.x(), p.y() + 2.0f * time, p.z()) + 0.5f * noise(3.0f * p.x(), 3.0f * p.y(), 3.0f * p.z());
        return body + 0.25f * p.y() * n;
    }

    float scene(const QVector3D &p) const { return std::min(100.0f - p.length(), std::abs(flame(p))); }

    QVector4D pixel(float fragX, float fragY, float width, float height) const
    {
        float ux = 2.0f * fragX / width - 1.0f;
        const float uy = 2.0f * fragY / height - 1.0f;
        ux *= width / height;
        const QVector3D direction = QVector3D(1.6f * ux, -uy, -1.5f).normalized();
        QVector3D p(0.0f, -2.0f, 4.0f);
        float glow = 0.0f;
        for (int i = 0; i < 64; ++i) {
            const float d = scene(p);
            p += (d + 0.02f) * direction;
            if (d > 0.0f)
                glow = float(i) / 64.0f;
        }
        const float t = 0.4f + 0.02f * p.y();
        const QVector4D colour(mix(1.0f, 0.1f, t), 0.5f, mix(0.1f, 1.0f, t), 1.0f);
        const float weight = std::pow(2.0f * glow, 4.0f);
        return colour * weight;
    }
};

constexpr qint64 hour = 3600 * 1000;    // milliseconds

// Four repaints of the view: 100 ms, in the shader's time.
constexpr float fourRepaints = 0.05f;
// Over four repaints the flame of the first hour changes its picture by a
// mean of one to two levels of 255; a frozen one by nothing.
constexpr double leastChange = 0.5;

// The shipped shader with the noise taken out: the glowing, undisplaced body.
QString eggShader()
{
    QString source = FlameRenderer::shippedFragmentShader();
    source.replace(QStringLiteral("float noise(vec3 p)\n{"), QStringLiteral("float noise(vec3 p)\n{\n    return 0.0;"));
    return source;
}

} // namespace

class tst_FlameShader : public QObject
{
    Q_OBJECT

private slots:
    void agreesWithModel_data();
    void agreesWithModel();
    void lookLikeAFlame_data();
    void lookLikeAFlame();
    void heightAloneSetsTheScale();
    void checksSeeTheirFaults();
};

void tst_FlameShader::agreesWithModel_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<float>("time");

    QTest::addRow("start, 96x64") << QSize(96, 64) << 0.0f;
    QTest::addRow("1 s, 120x90") << QSize(120, 90) << 0.5f;
    QTest::addRow("7.3 s, 64x128 (tall)") << QSize(64, 128) << 3.65f;
    QTest::addRow("a minute, 160x90") << QSize(160, 90) << 30.0f;
}

// Every pixel's output, clamped as the colour buffer clamps it, agrees with
// the model within two levels of 255 on nearly every pixel. The march
// amplifies rounding differences near the flame's surface, so a few pixels
// are allowed to differ more.
void tst_FlameShader::agreesWithModel()
{
    QFETCH(QSize, size);
    QFETCH(float, time);

    FlameRenderer renderer;
    QVERIFY2(renderer.isValid(), qPrintable(renderer.log()));
    renderer.render(size, time, FlameRenderer::Raw);
    const QVector<QVector4D> shader = renderer.readRaw();
    QCOMPARE(FlameRenderer::notANumber(shader), 0);

    const FlameModel model{ time };
    int agreeing = 0;
    double worst = 0;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const QVector4D expected = model.pixel(float(x) + 0.5f, float(y) + 0.5f,
                                                   float(size.width()), float(size.height()));
            const QVector4D actual = shader.at(y * size.width() + x);
            const float difference = FlameRenderer::difference(expected, actual);
            worst = std::max(worst, double(difference));
            agreeing += difference <= 2.0f / 255.0f;
        }
    }
    const double share = double(agreeing) / (size.width() * size.height());
    qInfo("%.2f%% of the pixels agree; worst difference %.3f", 100.0 * share, worst);
    QVERIFY2(share >= 0.995, qPrintable(QStringLiteral("only %1% agree").arg(100.0 * share)));
}

void tst_FlameShader::lookLikeAFlame_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<float>("time");

    QTest::addRow("288x192 at start") << QSize(288, 192) << 0.0f;
    QTest::addRow("288x192 after 20 s") << QSize(288, 192) << 10.0f;
    QTest::addRow("320x240 after 3 min") << QSize(320, 240) << 90.0f;
    // The time as the view sends it after a long run.
    QTest::addRow("320x240 after 10 hours") << QSize(320, 240) << QtFlame::animationTime(10 * hour);
    QTest::addRow("320x240 after 100 hours") << QSize(320, 240) << QtFlame::animationTime(100 * hour);
    QTest::addRow("640x360 after 100 hours and a bit") << QSize(640, 360) << QtFlame::animationTime(100 * hour + 1400);
}

// As it reaches the screen: black around, blue at the base, orange at the
// tip, with tongues; and moving.
void tst_FlameShader::lookLikeAFlame()
{
    QFETCH(QSize, size);
    QFETCH(float, time);

    FlameRenderer renderer;
    QVERIFY2(renderer.isValid(), qPrintable(renderer.log()));
    renderer.render(size, time);
    const QImage frame = renderer.readScreen();
    const FlamePicture picture(frame);
    QVERIFY2(picture.isFlame(), qPrintable(picture.describe()));

    renderer.render(size, time + fourRepaints);
    const double change = FlamePicture::change(frame, renderer.readScreen());
    qInfo("%s; change over four repaints %.2f", qPrintable(picture.describe()), change);
    QVERIFY2(change >= leastChange, qPrintable(QStringLiteral("changed by %1 over four repaints").arg(change)));
}

// Widening the view adds black at the sides and leaves the flame as it is.
void tst_FlameShader::heightAloneSetsTheScale()
{
    FlameRenderer renderer;
    QVERIFY2(renderer.isValid(), qPrintable(renderer.log()));
    renderer.render(QSize(200, 160), 2.0f);
    const QImage narrow = renderer.readScreen();
    renderer.render(QSize(400, 160), 2.0f);
    const QImage wide = renderer.readScreen();

    int differing = 0;
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 200; ++x)
            differing += QColor(narrow.pixel(x, y)) != QColor(wide.pixel(x + 100, y));
    QVERIFY2(differing < 200 * 160 / 100, qPrintable(QString::number(differing)));
    for (int y = 0; y < 160; ++y) {
        QCOMPARE(QColor(wide.pixel(0, y)).value(), 0);
        QCOMPARE(QColor(wide.pixel(399, y)).value(), 0);
    }
}

// Each check fails on the fault it guards against: the flame without its
// noise, a flame that barely moves, a pixel that is not a number.
void tst_FlameShader::checksSeeTheirFaults()
{
    FlameRenderer egg(eggShader());
    QVERIFY2(egg.isValid(), qPrintable(egg.log()));
    egg.render(QSize(320, 240), 10.0f);
    const FlamePicture smooth(egg.readScreen());
    QVERIFY2(!smooth.tongues && !smooth.isFlame(), qPrintable(smooth.describe()));

    // A flame that moves, but by far less than over four repaints: the
    // motion check must tell it from a live one. A frozen flame (the same
    // frame after 1000 hours) is tst_longrun's.
    FlameRenderer renderer;
    renderer.render(QSize(320, 240), 10.0f);
    const QImage frame = renderer.readScreen();
    renderer.render(QSize(320, 240), 10.0f + fourRepaints / 8);
    const double slowChange = FlamePicture::change(frame, renderer.readScreen());
    qInfo("a flame an eighth as fast changes by %.2f", slowChange);
    QVERIFY2(slowChange > 0 && slowChange < leastChange,
             qPrintable(QStringLiteral("a slow flame changed by %1").arg(slowChange)));

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const QVector4D black(0, 0, 0, 0);
    QVERIFY(!(FlameRenderer::difference(QVector4D(nan, 0, 0, 0), black) <= 2.0f / 255.0f));
    QVERIFY(!(FlameRenderer::difference(black, QVector4D(0, 0, 0, nan)) <= 2.0f / 255.0f));
    QCOMPARE(FlameRenderer::notANumber({ black, QVector4D(0, nan, 0, 1), black }), 1);
}

QTEST_MAIN(tst_FlameShader)
#include "tst_flameshader.moc"
