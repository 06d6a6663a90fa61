#include "countingview.h"
#include "desktop.h"
#include "flamepicture.h"
#include "fullscreen/qtmain.h"
#include "timergate.h"

#include <QApplication>
#include <QtTest>

namespace {

// The id of the tick that the test sends itself; no real timer has it.
constexpr int testTick = 0x7ffffff0;

} // namespace

// The saver gives the screen back at the first touch, however long a frame
// takes: a frame of a window this large takes the better part of a second
// on a software renderer, and the input must not wait for it.
class tst_FirstTouch : public QObject
{
    Q_OBJECT

private slots:
    void endsBeforeTheFrameCompletes_data();
    void endsBeforeTheFrameCompletes();
};

void tst_FirstTouch::endsBeforeTheFrameCompletes_data()
{
    QTest::addColumn<QString>("input");
    QTest::addRow("key press") << QStringLiteral("key");
    QTest::addRow("mouse button") << QStringLiteral("click");
}

// Two saver windows, as on two screens, the first of them large. Input to it
// arrives while a frame is being drawn: the event loop ends, with both
// windows hidden, before that frame completes.
void tst_FirstTouch::endsBeforeTheFrameCompletes()
{
    QFETCH(QString, input);

    const Desktop desktop;
    CountingView<QtMain> large;
    QtMain small;
    // Frames begin only when the test says: with the view's own ticks held
    // back, only its own tick passes.
    TimerGate gate;
    gate.allowedTimer = testTick;
    large.installEventFilter(&gate);
    large.setGeometry(0, 0, 3840, 2160);
    small.setGeometry(100, 100, 320, 200);
    small.show();
    large.show();
    QWidget *const screen = large.screenWindow();
    QVERIFY(QTest::qWaitForWindowExposed(screen) && QTest::qWaitForWindowExposed(small.screenWindow()));
    QVERIFY(desktop.giveFocus(screen->winId()));
    QTRY_VERIFY(screen->hasFocus());

    // The first frame is drawn and shown, and nothing more is due. A grab
    // this large is slow: it waits for the frame first.
    QTRY_VERIFY_WITH_TIMEOUT(large.completed >= 1 && FlamePicture(screen->grab().toImage()).isFlame(), 120000);
    const int completed = large.completed;

    // A tick begins the next frame; the input follows at once, sent while
    // this process waits for xdotool, so it is there before the loop turns
    // again and meets a frame that has barely begun.
    QTimerEvent tick(testTick);
    QCoreApplication::sendEvent(&large, &tick);
    const bool sent = input == QLatin1String("key") ? desktop.key(QStringLiteral("space"))
                                                    : desktop.moveTo(QPoint(200, 200)) && desktop.click(1);
    QVERIFY(sent);
    QTimer::singleShot(60000, qApp, [] { QCoreApplication::exit(1); });
    QCOMPARE(QCoreApplication::exec(), 0);

    QCOMPARE(large.completed, completed);
    QVERIFY(!screen->isVisible() && !small.screenWindow()->isVisible());
    const QList<quint64> visible = desktop.windowsOf(QCoreApplication::applicationPid(), 1, 0);
    QVERIFY2(!visible.contains(screen->winId()) && !visible.contains(small.screenWindow()->winId()),
             "a saver window is still mapped");
}

QTEST_MAIN(tst_FirstTouch)
#include "tst_firsttouch.moc"
