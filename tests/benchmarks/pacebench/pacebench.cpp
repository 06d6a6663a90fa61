// Counts the full-screen saver's frames as they reach the screen, told by
// the X server's Damage events on the saver's windows: on an Xvfb screen
// of 640x360, 1280x720, 1920x1080 and 3840x2160, on two X screens of
// 1280x720, and on 1920x1080 beside 1280x720. Once its frame budget has
// settled (two seconds in a row bring
// as many frames, within a tenth), it prints for each window the frames a
// second over the period and the interval between them, median and 95th
// percentile, in ms; the size its frames were drawn at, as the saver tells
// it, and how often a minute that size changed over the period; and how
// far a frame drawn at that size and scaled up is from the
// whole frame of every ray marched at the same moment (each drawn alone, at
// three moments): the pixels off by more than 8 and by more than 32
// levels, in %, and the largest difference. With --no-glx the servers run without GLX, as some VNC
// servers do (Qt then reaches the driver through EGL).
//
//   build/tests/pacebench [--no-glx] [seconds [program]]

#include "desktop.h"
#include "frames/framescaler.h"
#include "flame/qtflame.h"
#include "flamerenderer.h"
#include "framecounter.h"
#include "picturedifference.h"
#include "saverprocess.h"
#include "waituntil.h"
#include "xclient.h"
#include "xserver.h"

#include <QGuiApplication>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Seconds given to the frame budget to settle, at the most.
constexpr int settlingSeconds = 20;

// The sizes the saver said it draws this window's frames at, in turn.
QVector<QSize> drawnSizes(const QString &told, quint64 window)
{
    const QRegularExpression line(QStringLiteral("window 0x%1: frames drawn at (\\d+)x(\\d+)")
                                      .arg(window, 0, 16));
    QVector<QSize> drawn;
    for (auto match = line.globalMatch(told); match.hasNext();) {
        const QRegularExpressionMatch next = match.next();
        drawn.append(QSize(next.captured(1).toInt(), next.captured(2).toInt()));
    }
    return drawn;
}

struct Difference
{
    double over8 = 0;       // share of pixels with a channel off by more than 8 levels
    double over32 = 0;      // by more than 32
    int largest = 0;
};

// Frames as the saver draws them on the driver (the sparse march, at the
// smaller size and scaled up), against the whole frames of every ray
// marched at the same moments.
Difference pictureDifference(FlameRenderer &whole, FlameRenderer &drawing, const QSize &shown, const QSize &drawn)
{
    Difference difference;
    FrameScaler scaler;
    qint64 over8 = 0, over32 = 0, pixels = 0;
    for (const qint64 ms : { 60000, 600000, 3600000 }) {
        const float time = QtFlame::animationTime(ms);
        whole.render(shown, time);
        const QImage reference = whole.readScreen();
        drawing.render(drawn, time);
        QImage scaled(shown, QImage::Format_RGB32);
        scaler.scale(drawing.readScreen(), scaled);
        const PictureDifference moment(reference, scaled, PictureDifference::Colours);
        over8 += moment.offBy(8);
        over32 += moment.offBy(32);
        difference.largest = std::max(difference.largest, moment.largest());
        pixels += moment.pixels();
    }
    difference.over8 = 100.0 * double(over8) / double(pixels);
    difference.over32 = 100.0 * double(over32) / double(pixels);
    return difference;
}

struct Layout
{
    const char *name;
    QStringList screens;
};

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    const bool withoutGlx = arguments.removeAll(QStringLiteral("--no-glx")) > 0;
    const int seconds = !arguments.isEmpty() ? std::max(1, arguments.at(0).toInt()) : 5;
    const QString program = arguments.size() > 1 ? arguments.at(1) : SaverProcess::executable();
    const QStringList serverOptions = withoutGlx ? QStringList{ QStringLiteral("-extension"), QStringLiteral("GLX") }
                                                 : QStringList();

    const Layout layouts[] = {
        { "640x360", { QStringLiteral("640x360x24") } },
        { "1280x720", { QStringLiteral("1280x720x24") } },
        { "1920x1080", { QStringLiteral("1920x1080x24") } },
        { "3840x2160", { QStringLiteral("3840x2160x24") } },
        { "two of 1280x720", { QStringLiteral("1280x720x24"), QStringLiteral("1280x720x24") } },
        { "1920x1080+720p", { QStringLiteral("1920x1080x24"), QStringLiteral("1280x720x24") } },
    };
    FlameRenderer renderer;
    FlameRenderer sparse(FlameRenderer::shippedFragmentShader(), FlameRenderer::LookedUp, FlamePass::Sparse);
    if (!renderer.isValid() || !sparse.isValid()) {
        std::fprintf(stderr, "pacebench: no flame renderer: %s\n", qPrintable(renderer.log()));
        return 1;
    }
    std::printf("%-16s %-7s %9s %12s %12s %10s %9s %6s %6s %4s\n", "screens", "window", "frames/s", "median ms",
                "95th pct ms", "drawn", "changes/m", ">8 %", ">32 %", "max");
    for (const Layout &layout : layouts) {
        XServer server(QStringLiteral("Xvfb"), serverOptions + XServer::xvfbScreens(layout.screens));
        if (!server.isRunning()) {
            std::fprintf(stderr, "pacebench: Xvfb did not start: %s\n", qPrintable(server.errors()));
            return 1;
        }
        SaverProcess saver({ QStringLiteral("/s") }, server.display(),
                           { QStringLiteral("QT_LOGGING_RULES=tarnwick.budget.debug=true") }, program);
        const QList<quint64> windows = Desktop(server.display()).windowsOf(saver.pid(), int(layout.screens.size()));
        const XClient client(server.display());
        const QSize first = QSize(layout.screens.first().section(QLatin1Char('x'), 0, 0).toInt(),
                                  layout.screens.first().section(QLatin1Char('x'), 1, 1).toInt());
        if (windows.size() < layout.screens.size()
            || !waitUntil([&] { return client.flameShown(QRect(QPoint(0, 0), first)); }, 60000)) {
            std::fprintf(stderr, "pacebench: no flame on %s: %s\n", layout.name, qPrintable(saver.standardError()));
            return 1;
        }
        // Every window is counted before any picture is drawn here. What
        // the saver writes reaches its process object from the event loop.
        QVector<QVector<quint32>> times;
        QVector<QSize> drawn;
        QVector<double> changes;
        for (int i = 0; i < windows.size(); ++i) {
            FrameCounter counter(server.display(), windows.at(i));
            counter.waitUntilSettled(settlingSeconds);
            QCoreApplication::processEvents();
            const int before = drawnSizes(saver.standardError(), windows.at(i)).size();
            times.append(counter.collect(seconds * 1000));
            QCoreApplication::processEvents();
            const QVector<QSize> sizes = drawnSizes(saver.standardError(), windows.at(i));
            drawn.append(sizes.value(sizes.size() - 1));
            changes.append(double(sizes.size() - before) * 60.0 / seconds);
        }
        for (int i = 0; i < windows.size(); ++i) {
            const QVector<double> intervals = FrameCounter::intervals(times.at(i));
            const QString &screen = layout.screens.at(i);
            const QSize shown(screen.section(QLatin1Char('x'), 0, 0).toInt(), screen.section(QLatin1Char('x'), 1, 1).toInt());
            const QSize drawnAt = drawn.at(i).isValid() ? drawn.at(i) : shown;
            const Difference difference = pictureDifference(renderer, sparse, shown, drawnAt);
            std::printf("%-16s %-7d %9.1f %12.1f %12.1f %10s %9.1f %6.2f %6.2f %4d\n", layout.name, i + 1,
                        double(times.at(i).size()) / seconds, FrameCounter::percentile(intervals, 0.5),
                        FrameCounter::percentile(intervals, 0.95),
                        qPrintable(QStringLiteral("%1x%2").arg(drawnAt.width()).arg(drawnAt.height())), changes.at(i),
                        difference.over8, difference.over32, difference.largest);
            std::fflush(stdout);
        }
    }
    // What the picture at 1920x1080 is held to: frames drawn at half the
    // width and height, scaled up.
    const Difference half = pictureDifference(renderer, renderer, QSize(1920, 1080), QSize(960, 540));
    std::printf("%-16s %-7s %9s %12s %12s %10s %9s %6.2f %6.2f %4d\n", "1920x1080", "-", "-", "-", "-", "960x540", "-",
                half.over8, half.over32, half.largest);
    return 0;
}
