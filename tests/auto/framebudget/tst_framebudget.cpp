// The frame budget's choice, driven with frame times of the test's own: a
// driver that keeps up gets every frame at the whole size; slow frames
// lower the resolution to what fits the interval, fast ones raise it back
// one step at a time; a hiccup moves nothing, and the choice settles.

#include "flame/framebudget.h"

#include <QtTest>

#include <cmath>

namespace {

constexpr qint64 interval = 25000000;    // nanoseconds: 40 frames a second

// A driver as the budget meets it: so many nanoseconds for each pixel
// drawn, and so many to show a frame.
struct Driver
{
    double nsPerPixel;
    double showingNs;

    qint64 drawing(const QSize &drawn) const { return qint64(nsPerPixel * drawn.width() * drawn.height()); }
    double frameNs(const QSize &drawn) const { return double(drawing(drawn)) + showingNs; }
};

// Draws frames at the sizes the budget says, for as many frames as given;
// the scales chosen, one for each frame.
QVector<int> run(FrameBudget &budget, const Driver &driver, int frames)
{
    QVector<int> scales;
    for (int i = 0; i < frames; ++i) {
        scales.append(budget.scaleSixteenths());
        budget.frameTook(driver.drawing(budget.drawnSize()), qint64(driver.showingNs));
    }
    return scales;
}

// The driver at one scale or another: llvmpipe here, 64 ms for a frame of
// 1280x720, 2 ms to show one.
const Driver llvmpipe { 64e6 / (1280.0 * 720.0), 2e6 };

} // namespace

Q_DECLARE_METATYPE(Driver)

class tst_FrameBudget : public QObject
{
    Q_OBJECT

private slots:
    void settlesWhereFramesFit_data();
    void settlesWhereFramesFit();
    void raisesItBackOneStepAtATime();
    void aHiccupMovesNothing();
    void aSlowStartComesBack();
    void anotherSizeStartsWhole();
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
    QTest::addRow("3840x2160 on a GPU") << QSize(3840, 2160) << Driver{ 0.5, 1e6 } << true;
}

// The budget settles on the largest scale whose frames fit the interval,
// or the smallest it has, and stays there: the whole size wherever the
// driver keeps up.
void tst_FrameBudget::settlesWhereFramesFit()
{
    QFETCH(QSize, shown);
    QFETCH(Driver, driver);
    QFETCH(bool, whole);

    FrameBudget budget(interval);
    budget.setShownSize(shown);
    const QVector<int> start = run(budget, driver, 3);
    // The first frames, while the budget measures, are whole.
    QCOMPARE(start, QVector<int>(3, FrameBudget::wholeScale));
    run(budget, driver, 20);
    const int settled = budget.scaleSixteenths();
    QCOMPARE(run(budget, driver, 400), QVector<int>(400, settled));

    QCOMPARE(settled == FrameBudget::wholeScale, whole);
    if (whole)
        return;
    const auto frameNs = [&](int sixteenths) {
        const int side = sixteenths;
        return driver.frameNs(QSize(std::max(1, (shown.width() * side + 8) / 16),
                                    std::max(1, (shown.height() * side + 8) / 16)));
    };
    QCOMPARE(budget.drawnSize(), QSize((shown.width() * settled + 8) / 16, (shown.height() * settled + 8) / 16));
    // Frames fit, or the scale is the smallest there is; one step up they
    // would not fit with room to spare.
    QVERIFY2(frameNs(settled) <= 0.9 * interval || settled == FrameBudget::smallestScale,
             qPrintable(QStringLiteral("%1/16: %2 ms").arg(settled).arg(frameNs(settled) / 1e6)));
    QVERIFY2(frameNs(settled + 1) >= 0.8 * interval,
             qPrintable(QStringLiteral("%1/16: %2 ms").arg(settled + 1).arg(frameNs(settled + 1) / 1e6)));
}

// Once the driver is fast again (the machine's other work is done), the
// resolution comes back to the whole size one step at a time, each step
// after frames that measured it.
void tst_FrameBudget::raisesItBackOneStepAtATime()
{
    FrameBudget budget(interval);
    budget.setShownSize(QSize(1920, 1080));
    run(budget, llvmpipe, 30);
    QVERIFY(budget.scaleSixteenths() < 10);

    const QVector<int> scales = run(budget, Driver{ 1.0, 1e6 }, 200);
    QCOMPARE(scales.constLast(), FrameBudget::wholeScale);
    // The scale the slow frames left had frames before these.
    int framesAtScale = -1;
    for (int i = 1; i < scales.size(); ++i) {
        if (framesAtScale >= 0)
            ++framesAtScale;
        if (scales.at(i) == scales.at(i - 1))
            continue;
        QCOMPARE(scales.at(i), scales.at(i - 1) + 1);
        QVERIFY2(framesAtScale == -1 || framesAtScale >= 5,
                 qPrintable(QStringLiteral("up after %1 frames").arg(framesAtScale)));
        framesAtScale = 0;
    }
}

// A single slow frame, as when the machine is busy for a moment, lowers
// nothing; two in a row do.
void tst_FrameBudget::aHiccupMovesNothing()
{
    const Driver fast { 1.0, 1e6 };
    FrameBudget budget(interval);
    budget.setShownSize(QSize(1280, 720));
    run(budget, fast, 10);
    QCOMPARE(budget.scaleSixteenths(), FrameBudget::wholeScale);

    budget.frameTook(200000000, 1000000);
    run(budget, fast, 10);
    QCOMPARE(budget.scaleSixteenths(), FrameBudget::wholeScale);

    budget.frameTook(200000000, 1000000);
    budget.frameTook(200000000, 1000000);
    QVERIFY(budget.isScaled());
}

// A driver that draws whole frames in three quarters of the interval (a
// small screen here) keeps them whole after two slow frames at the start,
// when the machine is busy starting the saver, lowered the scale a step:
// it comes back and stays.
void tst_FrameBudget::aSlowStartComesBack()
{
    const QSize shown(640, 360);
    const Driver steady { (0.76 * double(interval) - 0.5e6) / (640.0 * 360.0), 0.5e6 };
    FrameBudget budget(interval);
    budget.setShownSize(shown);
    run(budget, steady, 3);
    budget.frameTook(qint64(1.2 * double(interval)), 500000);
    budget.frameTook(qint64(1.2 * double(interval)), 500000);
    QVERIFY(budget.isScaled());

    run(budget, steady, 30);
    QCOMPARE(run(budget, steady, 400), QVector<int>(400, FrameBudget::wholeScale));
}

// A window that changes size starts over at the whole size.
void tst_FrameBudget::anotherSizeStartsWhole()
{
    FrameBudget budget(interval);
    budget.setShownSize(QSize(1920, 1080));
    run(budget, llvmpipe, 30);
    QVERIFY(budget.isScaled());
    budget.setShownSize(QSize(1920, 1080));
    QVERIFY(budget.isScaled());
    budget.setShownSize(QSize(640, 360));
    QCOMPARE(budget.drawnSize(), QSize(640, 360));
    QCOMPARE(run(budget, llvmpipe, 50), QVector<int>(50, FrameBudget::wholeScale));
}

QTEST_APPLESS_MAIN(tst_FrameBudget)
#include "tst_framebudget.moc"
