/*
 * Runs an X server of its own, changes its screens with xrandr, and checks that a process's
 * windows cover them. The constructor either ends with a running server whose root is painted, or
 * drops the server and leaves the reason in problems, so isValid() comes before the rest. Changes
 * go through apply() in the order changes() lists them. uncovered() then compares the monitors the
 * server reports at that moment with the windows and with the pixels on them.
 */
#include "randrdisplay.h"

#include "desktop.h"
#include "flamepicture.h"
#include "toolrun.h"
#include "xclient.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>

namespace {

// A machine without monitors: the dummy driver's outputs, the two modes the
// tests switch between, and room for several screens side by side.
const char dummyConfig[] = R"(Section "ServerFlags"
    Option "AutoAddDevices" "false"
    Option "DontVTSwitch" "true"
EndSection
Section "Device"
    Identifier "dummy"
    Driver "dummy"
    VideoRam 256000
EndSection
Section "Monitor"
    Identifier "monitor"
    HorizSync 5.0 - 1000.0
    VertRefresh 5.0 - 200.0
    Modeline "1280x720" 74.25 1280 1390 1430 1650 720 725 730 750 +hsync +vsync
    Modeline "1920x1080" 148.5 1920 2008 2052 2200 1080 1084 1089 1125 +hsync +vsync
EndSection
Section "Screen"
    Identifier "screen"
    Device "dummy"
    Monitor "monitor"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Virtual 4096 2160
        Modes "1280x720"
    EndSubSection
EndSection
)";

// Splits at each space, so no single argument written this way can contain one.
QStringList words(const char *text)
{
    return QString::fromLatin1(text).split(QLatin1Char(' '));
}

} // namespace

// The steps build on each other and have to be applied in order: DUMMY1 is placed to the right of
// DUMMY0, which is then turned off before DUMMY1 moves to 0x0. The closing flag is false only for
// the step that leaves no output on.
QList<RandrDisplay::Change> RandrDisplay::changes(Server server)
{
    if (server == Xvfb) {
        return {
            { QStringLiteral("the screen grows to 1920x1080"), { words("--output screen --mode 1920x1080") }, true },
            { QStringLiteral("the screen shrinks to 1280x720"), { words("--output screen --mode 1280x720") }, true },
        };
    }
    return {
        { QStringLiteral("the monitor sleeps and wakes at 1920x1080"),
          { words("--output DUMMY0 --off"), words("--output DUMMY0 --mode 1920x1080 --pos 0x0") }, true },
        { QStringLiteral("a second monitor is plugged in to the right"),
          { words("--output DUMMY1 --mode 1280x720 --right-of DUMMY0") }, true },
        { QStringLiteral("the first monitor goes"), { words("--output DUMMY0 --off") }, true },
        { QStringLiteral("the other monitor moves to the left edge"), { words("--output DUMMY1 --pos 0x0") }, true },
        { QStringLiteral("every monitor goes"), { words("--output DUMMY1 --off") }, false },
        { QStringLiteral("two monitors come back"),
          { words("--output DUMMY0 --mode 1280x720 --pos 0x0"),
            words("--output DUMMY1 --mode 1280x720 --left-of DUMMY0") }, true },
    };
}

RandrDisplay::RandrDisplay(Server kind)
{
    if (kind == Xvfb) {
        // Xvfb's screen can take any mode up to the size it starts with.
        server.reset(new XServer(QStringLiteral("Xvfb"), words("-screen 0 1920x1080x24")));
        // A mode has to be defined, then added to the output, before it can be chosen; the chain
        // stops at the first command that fails. The reset then leaves xrandr's complaint in
        // problems, as the check for a stopped server below is skipped.
        if (server->isRunning()
            && (!xrandr(words("--newmode 1280x720 0 1280 0 0 0 720 0 0 0"))
                || !xrandr(words("--addmode screen 1280x720")) || !xrandr(words("--output screen --mode 1280x720")))) {
            server.reset();
        }
    } else {
        const QString config = scratch.filePath(QStringLiteral("dummy.conf"));
        QFile file(config);
        // QFile buffers, so a write can succeed before anything reaches the disk; flush() brings
        // such a failure to light here, not as a puzzling server error.
        if (!file.open(QIODevice::WriteOnly) || file.write(dummyConfig) < 0 || !file.flush()) {
            problems = QStringLiteral("cannot write ") + config;
            return;
        }
        file.close();
        server.reset(new XServer(QStringLiteral("Xorg"),
                                 { QStringLiteral("-config"), config, QStringLiteral("-logfile"),
                                   scratch.filePath(QStringLiteral("Xorg.log")), QStringLiteral("-novtswitch"),
                                   QStringLiteral("-sharevts") }));
        // The second output takes a mode once it is turned on.
        if (server->isRunning()
            && !xrandr(words("--addmode DUMMY1 1280x720")))
            server.reset();
    }
    // The errors are copied before the reset, which destroys the object that holds them.
    if (server && !server->isRunning()) {
        problems = server->errors();
        server.reset();
    }
    // uncovered() counts pixels of desktopColour as bare desktop, so the root has to be painted in
    // that same colour before any window is judged.
    if (server) {
        const ToolRun root(QStringLiteral("xsetroot"), { QStringLiteral("-display"), display(),
                                                         QStringLiteral("-solid"), QStringLiteral("#ff00ff") });
        if (!root.succeeded()) {
            problems = root.text();
            server.reset();
        }
    }
}

RandrDisplay::~RandrDisplay() = default;

bool RandrDisplay::isValid() const
{
    return server && server->isRunning();
}

QString RandrDisplay::display() const
{
    return server ? server->display() : QString();
}

// Writes problems only on failure, so a later success leaves an earlier message in place.
bool RandrDisplay::xrandr(const QStringList &arguments)
{
    const ToolRun run(QStringLiteral("xrandr"), QStringList { QStringLiteral("-display"), display() } + arguments);
    if (!run.succeeded())
        problems = QStringLiteral("xrandr %1: %2").arg(arguments.join(QLatin1Char(' ')), run.text());
    return run.succeeded();
}

// Stops at the first command that fails; those before it stay in effect, and the screens may be
// left between two layouts.
bool RandrDisplay::apply(const Change &change)
{
    for (const QStringList &arguments : change.xrandr) {
        if (!xrandr(arguments))
            return false;
    }
    return true;
}

// Asks the server anew on each call, so the result follows the latest change. No monitors gives an
// empty list.
QList<QRect> RandrDisplay::monitors()
{
    // " 0: +*DUMMY0 1920/508x1080/286+0+0  DUMMY0"
    const ToolRun run(QStringLiteral("xrandr"),
                      { QStringLiteral("-display"), display(), QStringLiteral("--listmonitors") });
    QList<QRect> found;
    static const QRegularExpression monitor(QStringLiteral(R"(^\s*\d+: \S+ (\d+)/\d+x(\d+)/\d+\+(\d+)\+(\d+))"),
                                            QRegularExpression::MultilineOption);
    for (auto match = monitor.globalMatch(QString::fromLocal8Bit(run.output)); match.hasNext();) {
        const QRegularExpressionMatch line = match.next();
        // The line gives the size before the position, while QRect takes the position first. The
        // example above becomes QRect(0, 0, 1920, 1080); the 508 and 286 after the slashes are
        // matched but not captured.
        found.append(QRect(line.captured(3).toInt(), line.captured(4).toInt(), line.captured(1).toInt(),
                           line.captured(2).toInt()));
    }
    return found;
}

// Returns an empty string when the screens are covered, otherwise a description of the first
// problem found. The window geometry is compared first, then each screen's pixels are read, as a
// window in the right place may still not have drawn.
QString RandrDisplay::uncovered(qint64 pid, Cover cover)
{
    const QList<QRect> screens = monitors();
    const Desktop desktop(display());
    QList<QRect> windows;
    for (quint64 window : desktop.windowsOf(pid, screens.size(), 0))
        windows.append(desktop.geometry(window));
    // Orders by x, then y. Both lists are sorted this way, so the order in which windows or
    // monitors are reported does not matter.
    auto byPosition = [](const QRect &a, const QRect &b) {
        return std::make_pair(a.x(), a.y()) < std::make_pair(b.x(), b.y());
    };
    QList<QRect> expected = screens;
    std::sort(expected.begin(), expected.end(), byPosition);
    std::sort(windows.begin(), windows.end(), byPosition);
    auto list = [](const QList<QRect> &rects) {
        QStringList text;
        for (const QRect &r : rects)
            text.append(QStringLiteral("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y()));
        return text.join(QLatin1Char(' '));
    };
    // The lists have to agree in number as well as in each place and size: a missing window, a
    // surplus one or one a pixel off all fail. With no monitors and no windows both are empty, the
    // loop below does nothing, and the result is success.
    if (windows != expected)
        return QStringLiteral("windows %1 on screens %2").arg(list(windows), list(expected));

    // A connection of its own, which knows the root window's size as it is
    // now.
    const XClient client(display());
    for (const QRect &screen : screens) {
        const QImage picture = client.grab(screen);
        // A grab that fails or comes back cut short shows as a wrong size, and is caught before
        // the pixels are counted.
        if (picture.size() != screen.size())
            return QStringLiteral("screen %1 cannot be read").arg(list({ screen }));
        int desktopPixels = 0;
        for (int y = 0; y < picture.height(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
            desktopPixels += int(std::count(line, line + picture.width(), desktopColour));
        }
        // A single pixel is enough to fail, so a thin gap at a screen's edge is caught.
        if (desktopPixels > 0)
            return QStringLiteral("%1 pixels of the desktop show on screen %2").arg(desktopPixels).arg(list({ screen }));
        // With DesktopHidden, hiding the desktop is enough and the window may show anything, such
        // as plain black; otherwise the picture must also pass as a flame.
        if (cover == DesktopHidden)
            continue;
        const FlamePicture flame(picture);
        if (!flame.isFlame())
            return QStringLiteral("screen %1: %2").arg(list({ screen }), flame.describe());
    }
    return QString();
}
