// The plain window that shows the full-screen frames, on a real X server:
// black from the start; then a frame of the window's size is read straight
// into the window's own pixels, one of another size comes in a picture of
// its own; the screen shows the frame either way, on black where the frame
// does not reach, and goes on showing it when the window is painted again
// with no new frame, on the screen or into a grab.

#include "desktop.h"
#include "flame/framewindow.h"

#include <QApplication>
#include <QBackingStore>
#include <QProcess>
#include <QtTest>

namespace {

QRgb pattern(int x, int y)
{
    return qRgb(x % 256, y % 256, (x + y) % 256);
}

// What the saver's reader does: a frame in the picture it is given where
// that is a 32-bit image of the frame's size, or else in a new one.
struct PatternReader
{
    QSize frameSize;
    bool readIntoWindow = false;

    void operator()(QImage &picture, const QImage *window)
    {
        if (picture.size() != frameSize || picture.depth() != 32)
            picture = QImage(frameSize, QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
            for (int x = 0; x < picture.width(); ++x)
                line[x] = pattern(x, y);
        }
        readIntoWindow = window && picture.constBits() == window->constBits();
    }
};

// The window's area of the screen, as the X server has it.
QImage onScreen(const QWidget &window)
{
    return Desktop().grab().copy(window.geometry()).convertToFormat(QImage::Format_RGB32);
}

// The pixels of the screen's picture that are not the frame where the frame
// reaches, nor black beyond it.
int wrongPixels(const QImage &screen, const QSize &frameSize)
{
    int wrong = 0;
    for (int y = 0; y < screen.height(); ++y) {
        for (int x = 0; x < screen.width(); ++x) {
            const bool inFrame = x < frameSize.width() && y < frameSize.height();
            wrong += screen.pixel(x, y) != (inFrame ? pattern(x, y) : qRgb(0, 0, 0));
        }
    }
    return wrong;
}

} // namespace

class tst_FrameWindow : public QObject
{
    Q_OBJECT

private slots:
    void showsTheFrame_data();
    void showsTheFrame();
};

void tst_FrameWindow::showsTheFrame_data()
{
    QTest::addColumn<QSize>("frameSize");
    QTest::addColumn<bool>("intoWindow");

    QTest::addRow("the window's size") << QSize(240, 130) << true;
    QTest::addRow("smaller than the window") << QSize(100, 70) << false;
    QTest::addRow("wider and lower") << QSize(300, 50) << false;
}

void tst_FrameWindow::showsTheFrame()
{
    QFETCH(QSize, frameSize);
    QFETCH(bool, intoWindow);

    // A grey desktop, so that black is the window's.
    QCOMPARE(QProcess::execute(QStringLiteral("xsetroot"), { QStringLiteral("-solid"), QStringLiteral("grey50") }), 0);
    FrameWindow window;
    window.setWindowFlags(Qt::FramelessWindowHint);
    QVERIFY(wrongPixels(onScreen(window), QSize()) > 0);
    window.setGeometry(30, 40, 240, 130);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Black until the first frame: the X server fills the window itself,
    // before Qt paints anything.
    QCOMPARE(wrongPixels(onScreen(window), QSize()), 0);

    PatternReader reader{ frameSize };
    window.showFrame([&](QImage &picture) {
        reader(picture, dynamic_cast<QImage *>(window.backingStore()->paintDevice()));
    });
    QCOMPARE(reader.readIntoWindow, intoWindow);
    const int wrong = wrongPixels(onScreen(window), frameSize);
    QVERIFY2(wrong == 0, qPrintable(QStringLiteral("%1 pixels are not the frame").arg(wrong)));

    // Painted again, as Qt may paint it at any time: the frame stays. The
    // screen is read on the window's own connection, after the paint.
    window.repaint();
    window.update();
    QCoreApplication::sendPostedEvents(&window);
    const int afterRepaint = wrongPixels(onScreen(window), frameSize);
    QVERIFY2(afterRepaint == 0, qPrintable(QStringLiteral("%1 pixels lost the frame").arg(afterRepaint)));

    // Painted into a picture of the window (a grab), the frame is there too.
    const int grabbed = wrongPixels(window.grab().toImage().convertToFormat(QImage::Format_RGB32), frameSize);
    QVERIFY2(grabbed == 0, qPrintable(QStringLiteral("%1 pixels of the grab are not the frame").arg(grabbed)));
}

QTEST_MAIN(tst_FrameWindow)
#include "tst_framewindow.moc"
