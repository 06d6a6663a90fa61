// The view's schedule driven from the event loop without a window, with
// band times of the test's own: a frame's bands cover every row once, in
// order, each fitted to take about 8 ms; slow frames make the frames
// smaller; the ticks come to their receiver until they rest.

#include "frames/frameschedule.h"

#include <QtTest>

#include <algorithm>
#include <functional>

namespace {

// A driver as the schedule meets it: so many nanoseconds a pixel, from the
// given band on.
struct Driver
{
    double nsPerPixel;
    double laterNsPerPixel = 0;     // from laterBand on, if not 0
    int laterBand = 0;

    qint64 bandNs(int band, int pixels) const
    {
        const double perPixel = laterNsPerPixel > 0 && band >= laterBand ? laterNsPerPixel : nsPerPixel;
        return qint64(perPixel * pixels);
    }
};

struct Band
{
    int firstRow;
    int rows;
    qint64 ns;
};

// Draws one frame as the view does, a band at each call from the event loop.
class FrameDrawer
{
public:
    explicit FrameDrawer(const Driver &drawing)
        : schedule([this] { drawBand(); })
        , driver(drawing)
    {
    }

    QVector<Band> drawFrame(const QSize &shown)
    {
        bands.clear();
        complete = false;
        schedule.beginFrame(shown);
        QTimer timeout;
        timeout.setSingleShot(true);
        QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
        timeout.start(20000);
        loop.exec();
        if (!complete)
            return {};
        schedule.frameShown(1000000);
        return bands;
    }

    FrameSchedule schedule;
    int calls = 0;

private:
    void drawBand()
    {
        ++calls;
        const Band band { schedule.firstRow(), schedule.bandRows(),
                          driver.bandNs(int(bands.size()), schedule.bandRows() * schedule.drawnSize().width()) };
        bands.append(band);
        complete = schedule.bandDrawn(band.ns);
        if (complete)
            loop.quit();
    }

    Driver driver;
    QEventLoop loop;
    QVector<Band> bands;
    bool complete = false;
};

class TickCounter : public QObject
{
public:
    int ticks = 0;

protected:
    void timerEvent(QTimerEvent *) override { ++ticks; }
};

} // namespace

Q_DECLARE_METATYPE(Driver)

class tst_FrameSchedule : public QObject
{
    Q_OBJECT

private slots:
    void bandsCoverTheFrame_data();
    void bandsCoverTheFrame();
    void slowFramesAreDrawnSmaller();
    void aFrameStartsOverOrIsLeft();
    void ticksUntilTheyRest();
};

void tst_FrameSchedule::bandsCoverTheFrame_data()
{
    QTest::addColumn<QSize>("shown");
    QTest::addColumn<Driver>("driver");

    QTest::addRow("a fast driver, 640x360") << QSize(640, 360) << Driver{ 0.5 };
    QTest::addRow("llvmpipe, 1280x720") << QSize(1280, 720) << Driver{ 70.0 };
    QTest::addRow("a row takes longer than a band, 3840x2160") << QSize(3840, 2160) << Driver{ 4000.0 };
    QTest::addRow("slower from the fourth band on") << QSize(1280, 720) << Driver{ 20.0, 200.0, 3 };
    QTest::addRow("a single row") << QSize(700, 1) << Driver{ 70.0 };
}

// Every row of the frame is drawn once, the bands in order from the bottom;
// after the first, each band takes at most the 8 ms a band should, but for
// a band of a single row, and no less than a row short of it, but for the
// last; a band grows at most twofold on the one before. The band calls stop
// once the frame is complete.
void tst_FrameSchedule::bandsCoverTheFrame()
{
    QFETCH(QSize, shown);
    QFETCH(Driver, driver);

    FrameDrawer drawer(driver);
    // The first frames teach the schedule the driver; the last is checked.
    QVector<Band> bands;
    for (int frame = 0; frame < 3; ++frame)
        bands = drawer.drawFrame(shown);
    QVERIFY(!bands.isEmpty());
    const QSize drawn = drawer.schedule.drawnSize();
    QVERIFY(!drawer.schedule.isDrawing());

    int row = 0;
    for (int i = 0; i < bands.size(); ++i) {
        const Band &band = bands.at(i);
        const QString where = QStringLiteral("band %1 of %2: rows %3 to %4, %5 ms")
                                  .arg(i)
                                  .arg(bands.size())
                                  .arg(band.firstRow)
                                  .arg(band.firstRow + band.rows)
                                  .arg(double(band.ns) / 1e6);
        QVERIFY2(band.firstRow == row && band.rows >= 1, qPrintable(where));
        row += band.rows;
        if (i == 0 || driver.laterBand == i)
            continue;
        const Band &before = bands.at(i - 1);
        const qint64 rowNs = driver.bandNs(i, drawn.width());
        QVERIFY2(band.rows <= 2 * before.rows, qPrintable(where));
        QVERIFY2(band.ns <= FrameSchedule::bandNs || band.rows == 1, qPrintable(where));
        const bool last = i == bands.size() - 1;
        QVERIFY2(band.ns > FrameSchedule::bandNs - rowNs || last || band.rows == 2 * before.rows,
                 qPrintable(where));
    }
    QCOMPARE(row, drawn.height());

    // The band calls have stopped: the event loop's next turns call nothing.
    const int calls = drawer.calls;
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents();
    QCOMPARE(drawer.calls, calls);
}

// Frames whose bands add up to more than the interval are drawn smaller,
// the same fraction of each side, until they fit; a fast driver keeps the
// whole size.
void tst_FrameSchedule::slowFramesAreDrawnSmaller()
{
    const QSize shown(1920, 1080);
    FrameDrawer fast(Driver{ 1.0 });
    FrameDrawer slow(Driver{ 70.0 });
    for (int frame = 0; frame < 20; ++frame) {
        QVERIFY(!fast.drawFrame(shown).isEmpty());
        QVERIFY(!slow.drawFrame(shown).isEmpty());
    }
    QCOMPARE(fast.schedule.drawnSize(), shown);
    const QSize drawn = slow.schedule.drawnSize();
    QVERIFY2(drawn.width() < shown.width(), qPrintable(QStringLiteral("%1x%2").arg(drawn.width()).arg(drawn.height())));
    QCOMPARE(drawn.width() * 16 / shown.width(), drawn.height() * 16 / shown.height());
    QVERIFY(70.0 * drawn.width() * drawn.height() < 25e6);
}

// A frame started over is drawn again from its first row; one left is
// drawn no further, and the next starts at its first row.
void tst_FrameSchedule::aFrameStartsOverOrIsLeft()
{
    FrameSchedule schedule([] {});
    schedule.beginFrame(QSize(640, 360));
    QVERIFY(schedule.isDrawing());
    QCOMPARE(schedule.firstRow(), 0);
    QVERIFY(!schedule.bandDrawn(4000000));
    QVERIFY(schedule.firstRow() > 0);
    schedule.restartFrame();
    QCOMPARE(schedule.firstRow(), 0);

    QVERIFY(!schedule.bandDrawn(4000000));
    schedule.abandonFrame();
    QVERIFY(!schedule.isDrawing());
    QCOMPARE(schedule.bandRows(), 0);
    QVERIFY(!schedule.bandDrawn(4000000));
    schedule.beginFrame(QSize(640, 360));
    QCOMPARE(schedule.firstRow(), 0);
}

// The receiver gets its ticks from the first tick() on, once each interval
// however often it is asked; at rest, none, until asked again.
void tst_FrameSchedule::ticksUntilTheyRest()
{
    TickCounter counter;
    FrameSchedule schedule([] {});
    QVERIFY(schedule.isResting());
    schedule.tick(&counter);
    schedule.tick(&counter);
    QVERIFY(!schedule.isResting());
    QTRY_VERIFY(counter.ticks >= 3);
    schedule.rest();
    QVERIFY(schedule.isResting());
    const int ticks = counter.ticks;
    schedule.tick(&counter);
    QTRY_VERIFY(counter.ticks > ticks);
}

QTEST_GUILESS_MAIN(tst_FrameSchedule)
#include "tst_frameschedule.moc"
