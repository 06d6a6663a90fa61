// A saver runs for days and weeks. The view's clock, started where a long
// run would have it, turns elapsed time into the shaders' time as in the
// first hour, and the flame it gives moves and looks as in the first hour.

#include "flame/qtflame.h"
#include "flamepicture.h"
#include "flamerenderer.h"
#include "gluniform.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QtTest>

#include <algorithm>
#include <cmath>

namespace {

constexpr qint64 hour = 3600 * 1000;
constexpr qint64 day = 24 * hour;
constexpr qint64 repaint = 25;     // milliseconds
const QSize size(320, 240);

// The Part's time: half the elapsed seconds, as a single-precision float.
float plainTime(qint64 elapsedMs)
{
    return float(elapsedMs) * 0.0005f;
}

// What the flame at a given time looks like, and how much it moves over
// one repaint and over four.
struct Look
{
    double oneRepaint = 0, fourRepaints = 0;
    double litFraction = 0, centre = 0, baseBlue = 0, tipRed = 0;
};

Look lookAt(FlameRenderer &renderer, qint64 elapsedMs)
{
    renderer.render(size, QtFlame::animationTime(elapsedMs));
    const QImage frame = renderer.readScreen();
    renderer.render(size, QtFlame::animationTime(elapsedMs + repaint));
    const QImage next = renderer.readScreen();
    renderer.render(size, QtFlame::animationTime(elapsedMs + 4 * repaint));
    const QImage fourth = renderer.readScreen();
    const FlamePicture picture(frame);
    return { FlamePicture::change(frame, next), FlamePicture::change(frame, fourth), picture.litFraction,
             picture.litBounds.center().x() / double(size.width()), picture.baseBlue, picture.tipRed };
}

// The range of a figure over the first hour, widened by a quarter of its
// span on each side.
struct Range
{
    double low = 1e300, high = -1e300;
    void add(double value) { low = std::min(low, value); high = std::max(high, value); }
    bool holds(double value) const
    {
        const double margin = (high - low) / 4;
        return value >= low - margin && value <= high + margin;
    }
    QString text() const { return QStringLiteral("%1..%2").arg(low, 0, 'f', 3).arg(high, 0, 'f', 3); }
};

} // namespace

class tst_LongRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void firstHourKeepsItsTime();
    void firstHourKeepsItsPicture_data();
    void firstHourKeepsItsPicture();
    void millisecondsStayMilliseconds_data();
    void millisecondsStayMilliseconds();
    void flameAfter_data();
    void flameAfter();
    void checkSeesAFrozenFlame();

private:
    void addLongRuns();

    Range oneRepaint, fourRepaints, litFraction, centre, baseBlue, tipRed;
};

// The first hour's figures, from a dozen moments spread over it.
void tst_LongRun::initTestCase()
{
    FlameRenderer renderer;
    QVERIFY2(renderer.isValid(), qPrintable(renderer.log()));
    for (qint64 at = 10 * 1000; at < hour; at += 5 * 60 * 1000 + 7) {
        const Look look = lookAt(renderer, at);
        oneRepaint.add(look.oneRepaint);
        fourRepaints.add(look.fourRepaints);
        litFraction.add(look.litFraction);
        centre.add(look.centre);
        baseBlue.add(look.baseBlue);
        tipRed.add(look.tipRed);
    }
    qInfo("first hour: change over one repaint %s, over four %s; lit %s, centre %s, base blue %s, tip red %s",
          qPrintable(oneRepaint.text()), qPrintable(fourRepaints.text()), qPrintable(litFraction.text()),
          qPrintable(centre.text()), qPrintable(baseBlue.text()), qPrintable(tipRed.text()));
}

// Every millisecond of the first hour gets exactly the Part's time.
void tst_LongRun::firstHourKeepsItsTime()
{
    for (qint64 elapsed = 0; elapsed <= hour; ++elapsed)
        if (QtFlame::animationTime(elapsed) != plainTime(elapsed))
            QFAIL(qPrintable(QStringLiteral("%1 ms: %2 instead of %3").arg(elapsed)
                                 .arg(double(QtFlame::animationTime(elapsed))).arg(double(plainTime(elapsed)))));
}

void tst_LongRun::firstHourKeepsItsPicture_data()
{
    QTest::addColumn<qint64>("elapsed");
    QTest::addRow("start") << qint64(0);
    QTest::addRow("a minute") << qint64(60 * 1000);
    QTest::addRow("half an hour") << hour / 2;
    QTest::addRow("an hour") << hour;
}

// In its first hour the flame is the one the noise without a period gives,
// bit for bit.
void tst_LongRun::firstHourKeepsItsPicture()
{
    QFETCH(qint64, elapsed);

    QString unrepeated = FlameRenderer::shippedFragmentShader();
    QVERIFY(unrepeated.contains(QLatin1String("const float rowPeriod = 4096.0;")));
    unrepeated.replace(QLatin1String("const float rowPeriod = 4096.0;"),
                       QLatin1String("const float rowPeriod = 1073741824.0;"));
    FlameRenderer plain(unrepeated), shipped;
    QVERIFY2(plain.isValid() && shipped.isValid(), qPrintable(plain.log() + shipped.log()));
    plain.render(size, plainTime(elapsed), FlameRenderer::Raw);
    shipped.render(size, QtFlame::animationTime(elapsed), FlameRenderer::Raw);
    QVERIFY(plain.readRaw() == shipped.readRaw());
}

void tst_LongRun::addLongRuns()
{
    QTest::addColumn<qint64>("elapsed");
    QTest::addRow("ten hours") << 10 * hour;
    QTest::addRow("a week") << 7 * day;
    QTest::addRow("a month") << 30 * day;
    QTest::addRow("a year") << 365 * day;
    // The time starts over every 4,096,000 ms: the first repaint here
    // crosses that turn.
    QTest::addRow("a year, as the time starts over") << (365 * day / 4096000 + 1) * 4096000 - 10;
}

void tst_LongRun::millisecondsStayMilliseconds_data()
{
    addLongRuns();
    QTest::addRow("the end of the first hour") << hour - 1000;
}

// One millisecond later the time is a millisecond on, to the rounding of
// single precision that the first hour has.
void tst_LongRun::millisecondsStayMilliseconds()
{
    QFETCH(qint64, elapsed);
    const float firstHourRounding = 1.0f / 8192.0f;    // a float's step from 1024 to 2048
    for (qint64 at = elapsed; at < elapsed + 1000; ++at) {
        const float step = QtFlame::animationTime(at + 1) - QtFlame::animationTime(at);
        if (step < 0)
            continue;   // the time starting over
        QVERIFY2(std::abs(step - 0.0005f) <= firstHourRounding,
                 qPrintable(QStringLiteral("%1 ms: a step of %2").arg(at).arg(double(step))));
    }
}

void tst_LongRun::flameAfter_data()
{
    addLongRuns();
}

// A view whose clock stands where a long run would have it sends the time
// that its clock gives, shows the flame, and that flame moves and looks as
// in the first hour; no repaint jumps.
void tst_LongRun::flameAfter()
{
    QFETCH(qint64, elapsed);

    QtFlame view(nullptr);
    view.resize(size);
    QElapsedTimer sinceStart;
    view.startClockAt(elapsed);
    sinceStart.start();
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Frames are drawn a band at a time: the first shows once complete.
    QImage shown;
    QTRY_VERIFY_WITH_TIMEOUT(FlamePicture(shown = view.grabFramebuffer()).isFlame(), 20000);
    const qint64 latest = sinceStart.elapsed();

    view.makeCurrent();
    QOpenGLFunctions &f = *view.context()->functions();
    GLint program = 0;
    f.glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    const float sent = uniformValue(f, GLuint(program), "iTime");
    view.doneCurrent();
    bool fromTheClock = false;
    for (qint64 at = 0; at <= latest && !fromTheClock; ++at)
        fromTheClock = sent == QtFlame::animationTime(elapsed + at);
    QVERIFY2(fromTheClock, qPrintable(QStringLiteral("sent %1").arg(double(sent))));
    const FlamePicture picture(shown);
    QVERIFY2(picture.isFlame(), qPrintable(picture.describe()));

    FlameRenderer renderer;
    const Look look = lookAt(renderer, elapsed);
    const QString figures = QStringLiteral("change %1 and %2, lit %3, centre %4, base blue %5, tip red %6")
                                .arg(look.oneRepaint).arg(look.fourRepaints).arg(look.litFraction)
                                .arg(look.centre).arg(look.baseBlue).arg(look.tipRed);
    qInfo("%s", qPrintable(figures));
    QVERIFY2(oneRepaint.holds(look.oneRepaint), qPrintable(figures));
    QVERIFY2(fourRepaints.holds(look.fourRepaints), qPrintable(figures));
    QVERIFY2(litFraction.holds(look.litFraction) && centre.holds(look.centre), qPrintable(figures));
    QVERIFY2(baseBlue.holds(look.baseBlue) && tipRed.holds(look.tipRed), qPrintable(figures));
}

// The motion check fails on the fault it is there for: the Part's time,
// which stands still after a thousand hours.
void tst_LongRun::checkSeesAFrozenFlame()
{
    FlameRenderer renderer;
    const qint64 elapsed = 1000 * hour;
    renderer.render(size, plainTime(elapsed));
    const QImage frame = renderer.readScreen();
    renderer.render(size, plainTime(elapsed + 4 * repaint));
    QVERIFY(!fourRepaints.holds(FlamePicture::change(frame, renderer.readScreen())));
}

QTEST_MAIN(tst_LongRun)
#include "tst_longrun.moc"
