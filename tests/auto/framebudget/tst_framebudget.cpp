// The frame budget's choice, driven with frame times of the test's own: a
// driver that keeps up gets every frame at the whole size, and the first
// frame comes at once whatever the size; slow frames lower the resolution to
// what fits the interval. Frame times as noisy as a busy two-core machine's
// (one frame twice as long as another at one size) leave the size where it
// is; another program taking the cores brings it down within a few frames,
// and it is back within a second or two once they are free. Views share the
// interval, and a window being resized keeps its resolution.

#include "frames/framebudget.h"

#include <QtTest>

#include <cmath>
#include <random>

namespace {

constexpr qint64 interval = 25000000;    // nanoseconds: 40 frames a second
constexpr int framesAMinute = 60 * 1000 / 25;

// A driver as the budget meets it: so many nanoseconds for each pixel
// drawn, and so many to show a frame; each frame's time spread around that
// by a factor whose logarithm is normal with this deviation. With 0.2, the
// frames of one size take from two thirds to one and a half times their
// median, as on two cores here (12 to 27 ms at one size); the noise comes
// from a generator of its own, the same in every run.
struct Driver
{
    double nsPerPixel;
    double showingNs;
    double spread = 0;

    double frameNs(const QSize &drawn) const { return nsPerPixel * drawn.width() * drawn.height() + showingNs; }
    Driver slowerBy(double factor) const { return { nsPerPixel * factor, showingNs * factor, spread }; }
};

class FrameClock
{
public:
    explicit FrameClock(unsigned seed = 1)
        : numbers(seed)
    {
    }

    // One frame at drawnSize(), told to the budget; the scale it was drawn at.
    int frame(FrameBudget &budget, const Driver &driver)
    {
        const int scale = budget.scaleSixteenths();
        const double factor = driver.spread > 0 ? std::exp(driver.spread * normal()) : 1.0;
        const QSize drawn = budget.drawnSize();
        budget.frameTook(qint64(factor * driver.nsPerPixel * drawn.width() * drawn.height()),
                         qint64(factor * driver.showingNs));
        return scale;
    }

    // The scales of so many frames, one for each.
    QVector<int> run(FrameBudget &budget, const Driver &driver, int frames)
    {
        QVector<int> scales;
        for (int i = 0; i < frames; ++i)
            scales.append(frame(budget, driver));
        return scales;
    }

private:
    // Box and Muller's, spelled out: the standard library's distributions
    // may differ from one library to the next.
    double normal()
    {
        const double u = (double(numbers()) + 1.0) / (double(std::mt19937::max()) + 2.0);
        const double v = (double(numbers()) + 1.0) / (double(std::mt19937::max()) + 2.0);
        return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * M_PI * v);
    }

    std::mt19937 numbers;
};

int changes(const QVector<int> &scales)
{
    int count = 0;
    for (int i = 1; i < scales.size(); ++i)
        count += scales.at(i) != scales.at(i - 1);
    return count;
}

QSize drawnAt(const QSize &shown, int sixteenths)
{
    return sixteenths == FrameBudget::wholeScale ? shown
                                                 : QSize(std::max(1, (shown.width() * sixteenths + 8) / 16),
                                                         std::max(1, (shown.height() * sixteenths + 8) / 16));
}

// llvmpipe on two cores here: 72 ms for a whole frame of 1280x720 and 2 ms
// to show one; a whole frame of 640x360 takes 80% of the interval.
const Driver llvmpipe { 72e6 / (1280.0 * 720.0), 2e6 };
const Driver noisyLlvmpipe { llvmpipe.nsPerPixel, llvmpipe.showingNs, 0.2 };
const Driver gpu { 0.5, 1e6 };

} // namespace

Q_DECLARE_METATYPE(Driver)

class tst_FrameBudget : public QObject
{
    Q_OBJECT

private slots:
    void settlesWhereFramesFit_data();
    void settlesWhereFramesFit();
    void holdsOneSizeThroughNoise_data();
    void holdsOneSizeThroughNoise();
    void holdsOneSizeAsTheMachineWanders();
    void followsALoadThatComesAndGoes();
    void comesBackAfterALoad_data();
    void comesBackAfterALoad();
    void aHiccupMovesNothing();
    void aSlowStartComesBack();
    void viewsShareTheInterval();
    void aResizedWindowKeepsItsScale();
};

void tst_FrameBudget::settlesWhereFramesFit_data()
{
    QTest::addColumn<QSize>("shown");
    QTest::addColumn<Driver>("driver");
    QTest::addColumn<bool>("whole");

    QTest::addRow("a dialog's flame") << QSize(288, 192) << llvmpipe << true;
    QTest::addRow("640x360") << QSize(640, 360) << llvmpipe << true;
    QTest::addRow("1280x720") << QSize(1280, 720) << llvmpipe << false;
    QTest::addRow("1920x1080") << QSize(1920, 1080) << llvmpipe << false;
    QTest::addRow("3840x2160") << QSize(3840, 2160) << llvmpipe << false;
    QTest::addRow("3840x2160 on a GPU") << QSize(3840, 2160) << gpu << true;
}

// The first frame is drawn small enough to reach the screen at once; the
// budget then settles within a second on the largest scale whose frames fit
// the interval, or the smallest it has, and stays there: the whole size
// wherever the driver keeps up.
void tst_FrameBudget::settlesWhereFramesFit()
{
    QFETCH(QSize, shown);
    QFETCH(Driver, driver);
    QFETCH(bool, whole);

    FrameBudget budget(interval);
    budget.setShownSize(shown);
    QVERIFY2(qint64(budget.drawnSize().width()) * budget.drawnSize().height() <= FrameBudget::firstFramePixels
                 || budget.scaleSixteenths() == FrameBudget::smallestScale,
             qPrintable(QStringLiteral("the first frame at %1x%2").arg(budget.drawnSize().width()).arg(budget.drawnSize().height())));
    if (shown.width() * shown.height() <= FrameBudget::firstFramePixels)
        QCOMPARE(budget.scaleSixteenths(), FrameBudget::wholeScale);
    FrameClock clock;
    clock.run(budget, driver, 40);
    const int settled = budget.scaleSixteenths();
    QCOMPARE(clock.run(budget, driver, 2 * framesAMinute), QVector<int>(2 * framesAMinute, settled));

    QCOMPARE(settled == FrameBudget::wholeScale, whole);
    QCOMPARE(budget.drawnSize(), drawnAt(shown, settled));
    if (whole)
        return;
    // Frames fit, or the scale is the smallest there is; one step up they
    // would not fit with the room steady frames leave.
    const double atSettled = driver.frameNs(drawnAt(shown, settled));
    const double oneUp = driver.frameNs(drawnAt(shown, settled + 1));
    QVERIFY2(atSettled <= 0.95 * interval || settled == FrameBudget::smallestScale,
             qPrintable(QStringLiteral("%1/16: %2 ms").arg(settled).arg(atSettled / 1e6)));
    QVERIFY2(oneUp > 0.85 * interval, qPrintable(QStringLiteral("%1/16: %2 ms").arg(settled + 1).arg(oneUp / 1e6)));
}

void tst_FrameBudget::holdsOneSizeThroughNoise_data()
{
    QTest::addColumn<QSize>("shown");
    QTest::addColumn<unsigned>("seed");

    for (const QSize &shown : { QSize(640, 360), QSize(1280, 720), QSize(1920, 1080), QSize(3840, 2160) })
        for (unsigned seed = 1; seed <= 8; ++seed)
            QTest::addRow("%dx%d, noise %u", shown.width(), shown.height(), seed) << shown << seed;
}

// Frames as noisy as a busy machine's, ten minutes of them: after the first
// seconds the size changes at most twice in any minute, the frames keep to
// the interval (their median takes at most the interval, where the smallest
// scale lets them), and 640x360, whose
// whole frames fit with a fifth to spare, is drawn whole throughout.
void tst_FrameBudget::holdsOneSizeThroughNoise()
{
    QFETCH(QSize, shown);
    QFETCH(unsigned, seed);

    FrameBudget budget(interval);
    budget.setShownSize(shown);
    FrameClock clock(seed);
    const QVector<int> start = clock.run(budget, noisyLlvmpipe, 200);
    const QVector<int> scales = clock.run(budget, noisyLlvmpipe, 10 * framesAMinute);
    for (int minute = 0; minute < 10; ++minute) {
        const QVector<int> thatMinute = scales.mid(minute * framesAMinute, framesAMinute + 1);
        QVERIFY2(changes(thatMinute) <= 2,
                 qPrintable(QStringLiteral("minute %1: %2 changes").arg(minute + 1).arg(changes(thatMinute))));
    }
    QVector<double> frames;
    for (int scale : scales)
        frames.append(noisyLlvmpipe.frameNs(drawnAt(shown, scale)));
    std::sort(frames.begin(), frames.end());
    QVERIFY2(frames.at(frames.size() / 2) <= interval || budget.scaleSixteenths() == FrameBudget::smallestScale,
             qPrintable(QString::number(frames.at(frames.size() / 2) / 1e6)));
    if (shown == QSize(640, 360))
        QCOMPARE(start + scales, QVector<int>(start.size() + scales.size(), FrameBudget::wholeScale));
}

// A shared machine's speed wanders: the same frames take a third longer for
// ten seconds, then less again, and so on. The size holds through it, at
// one that fits the slower seconds, after the first minute.
void tst_FrameBudget::holdsOneSizeAsTheMachineWanders()
{
    for (const QSize &shown : { QSize(1280, 720), QSize(1920, 1080) }) {
        FrameBudget budget(interval);
        budget.setShownSize(shown);
        FrameClock clock;
        QVector<int> scales;
        for (int phase = 0; phase < 2 * 10 * 6; ++phase)
            scales += clock.run(budget, phase % 2 ? noisyLlvmpipe.slowerBy(1.35) : noisyLlvmpipe, 10 * 40);
        for (int minute = 1; minute < 10; ++minute) {
            const QVector<int> thatMinute = scales.mid(minute * framesAMinute, framesAMinute + 1);
            QVERIFY2(changes(thatMinute) <= 2, qPrintable(QStringLiteral("%1x%2, minute %3: %4 changes")
                                                                .arg(shown.width()).arg(shown.height())
                                                                .arg(minute + 1).arg(changes(thatMinute))));
        }
    }
}

// Another program takes the cores, and every frame takes more than twice as
// long: within a few frames they are smaller. Once it is done, they are as
// sharp as before within two seconds.
void tst_FrameBudget::followsALoadThatComesAndGoes()
{
    for (const QSize &shown : { QSize(640, 360), QSize(1920, 1080) }) {
        FrameBudget budget(interval);
        budget.setShownSize(shown);
        FrameClock clock;
        clock.run(budget, noisyLlvmpipe, 30 * 40);
        const int settled = budget.scaleSixteenths();

        const QVector<int> loaded = clock.run(budget, noisyLlvmpipe.slowerBy(2.5), 8);
        QVERIFY2(loaded.constLast() < settled, qPrintable(QStringLiteral("%1x%2").arg(shown.width()).arg(shown.height())));
        clock.run(budget, noisyLlvmpipe.slowerBy(2.5), 5 * 40);

        const QVector<int> freed = clock.run(budget, noisyLlvmpipe, 2 * 40);
        QVERIFY2(freed.constLast() >= settled,
                 qPrintable(QStringLiteral("%1x%2: %3/16, %4/16 before").arg(shown.width()).arg(shown.height()).arg(freed.constLast()).arg(settled)));
    }
}

void tst_FrameBudget::comesBackAfterALoad_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<double>("slowdown");
    for (const int seconds : { 5, 40, 90 }) {
        for (const double slowdown : { 1.3, 2.5 })
            QTest::addRow("%d s, %.1f times slower", seconds, slowdown) << seconds << slowdown;
    }
}

// However long the load and however hard, the frames are as sharp as
// before within a few seconds of its end: the seconds it slowed are not
// the machine's own, and a step up need not fit them. The size is settled
// first through a whole minute of the machine as it is.
void tst_FrameBudget::comesBackAfterALoad()
{
    QFETCH(int, seconds);
    QFETCH(double, slowdown);
    for (const QSize &shown : { QSize(1280, 720), QSize(1920, 1080) }) {
        FrameBudget budget(interval);
        budget.setShownSize(shown);
        FrameClock clock;
        clock.run(budget, noisyLlvmpipe, 90 * 40);
        const int settled = budget.scaleSixteenths();
        clock.run(budget, noisyLlvmpipe.slowerBy(slowdown), seconds * 40);
        const QVector<int> freed = clock.run(budget, noisyLlvmpipe, 5 * 40);
        QVERIFY2(freed.constLast() >= settled,
                 qPrintable(QStringLiteral("%1x%2: %3/16 five seconds after, %4/16 before")
                                .arg(shown.width()).arg(shown.height()).arg(freed.constLast()).arg(settled)));
    }
}

// A few slow frames, as when the machine is busy for a moment, lower
// nothing.
void tst_FrameBudget::aHiccupMovesNothing()
{
    FrameBudget budget(interval);
    budget.setShownSize(QSize(1280, 720));
    FrameClock clock;
    clock.run(budget, gpu, 10);
    QCOMPARE(budget.scaleSixteenths(), FrameBudget::wholeScale);
    for (int hiccups = 1; hiccups <= 3; ++hiccups) {
        for (int i = 0; i < hiccups; ++i)
            budget.frameTook(200000000, 1000000);
        QCOMPARE(clock.run(budget, gpu, 40), QVector<int>(40, FrameBudget::wholeScale));
    }
    // Sustained, they do.
    for (int i = 0; i < 8; ++i)
        budget.frameTook(200000000, 1000000);
    QVERIFY(budget.isScaled());
}

// A driver that draws whole frames in three quarters of the interval (a
// small screen here) keeps them whole after the slow frames of the start,
// when the machine is busy starting the saver, lowered the scale: it comes
// back and stays.
void tst_FrameBudget::aSlowStartComesBack()
{
    const QSize shown(640, 360);
    const Driver steady { (0.77 * double(interval) - 0.5e6) / (640.0 * 360.0), 0.5e6 };
    FrameBudget budget(interval);
    budget.setShownSize(shown);
    FrameClock clock;
    clock.run(budget, steady.slowerBy(1.5), 40);
    QVERIFY(budget.isScaled());

    clock.run(budget, steady, 160);
    QCOMPARE(clock.run(budget, steady, framesAMinute), QVector<int>(framesAMinute, FrameBudget::wholeScale));
}

// Views draw in one event loop: together their frames fit the interval,
// each by its share of the pixels; one that rests leaves its share to the
// others.
void tst_FrameBudget::viewsShareTheInterval()
{
    FrameBudget large(interval), small(interval);
    large.setShownSize(QSize(1920, 1080));
    small.setShownSize(QSize(1280, 720));
    FrameClock clock;
    for (int i = 0; i < 200; ++i) {
        clock.frame(large, llvmpipe);
        clock.frame(small, llvmpipe);
    }
    const double both = llvmpipe.frameNs(large.drawnSize()) + llvmpipe.frameNs(small.drawnSize());
    QVERIFY2(both <= interval, qPrintable(QString::number(both / 1e6)));
    QVERIFY2(std::abs(large.scaleSixteenths() - small.scaleSixteenths()) <= 1,
             qPrintable(QStringLiteral("%1/16 and %2/16").arg(large.scaleSixteenths()).arg(small.scaleSixteenths())));

    const int together = small.scaleSixteenths();
    large.setDrawing(false);
    clock.run(small, llvmpipe, 200);
    QVERIFY2(small.scaleSixteenths() > together, qPrintable(QString::number(small.scaleSixteenths())));
    QVERIFY(llvmpipe.frameNs(small.drawnSize()) <= interval);
}

// A dialog being resized a few pixels at a time keeps the resolution its
// frames settled on; a window made small enough for whole frames gets them
// within a second.
void tst_FrameBudget::aResizedWindowKeepsItsScale()
{
    FrameBudget budget(interval);
    const QSize shown(1280, 720);
    budget.setShownSize(shown);
    FrameClock clock;
    clock.run(budget, noisyLlvmpipe, 400);
    const int settled = budget.scaleSixteenths();
    QVERIFY(budget.isScaled());
    QVector<int> scales;
    for (int resize = 0; resize < 80; ++resize) {
        budget.setShownSize(shown + QSize(resize % 7 * 3, resize % 5 * 2));
        scales += clock.run(budget, noisyLlvmpipe, 3);
    }
    QCOMPARE(scales, QVector<int>(scales.size(), settled));

    budget.setShownSize(QSize(400, 300));
    clock.run(budget, noisyLlvmpipe, 40);
    QCOMPARE(budget.scaleSixteenths(), FrameBudget::wholeScale);
}

QTEST_APPLESS_MAIN(tst_FrameBudget)
#include "tst_framebudget.moc"
