// Measures the full-screen saver as a user meets it, on the X display it is
// started on: the time from starting the program to the first frame of the
// flame on screen, and from a key press (through XTest) to the process's
// exit. Prints the median of a few runs. Run it under Xvfb:
//
//   TARNWICK_SCREEN=1280x720 scripts/headless build/tests/latencybench [runs]

#include "desktop.h"
#include "saverprocess.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The flame's round base stands just below the middle of the screen.
bool flameOnScreen(QScreen *screen)
{
    const QRect geometry = screen->geometry();
    const QRect base(geometry.width() / 2 - 40, geometry.height() * 11 / 16, 80, geometry.height() / 8);
    const QImage image = screen->grabWindow(0, base.x(), base.y(), base.width(), base.height()).toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qBlue(image.pixel(x, y)) >= 128)
                return true;
    return false;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 5;
    QScreen *screen = QGuiApplication::primaryScreen();
    const Desktop desktop;

    std::vector<double> firstFrame, keyToExit;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        SaverProcess saver({ QStringLiteral("/s") });
        while (!flameOnScreen(screen)) {
            if (!saver.isRunning() || timer.elapsed() > 60000) {
                std::fprintf(stderr, "latencybench: the flame never appeared\n");
                return 1;
            }
            QThread::msleep(5);
        }
        firstFrame.push_back(double(timer.nsecsElapsed()) / 1e6);

        QThread::msleep(1000);
        timer.restart();
        desktop.key(QStringLiteral("space"));
        if (!saver.waitForExit(60000)) {
            std::fprintf(stderr, "latencybench: the saver did not end on a key press\n");
            return 1;
        }
        keyToExit.push_back(double(timer.nsecsElapsed()) / 1e6);
        QThread::msleep(500);
    }

    const QSize size = screen->geometry().size();
    std::printf("screen %dx%d, %d runs\n", size.width(), size.height(), runs);
    std::printf("start to first frame on screen: median %.0f ms\n", median(firstFrame));
    std::printf("key press to exit:              median %.0f ms\n", median(keyToExit));
    return 0;
}
