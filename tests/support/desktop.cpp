#include "desktop.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

namespace {

// The saver is busy drawing most of the time; motion events that queue up
// behind a frame are merged into one, so moves are spaced by more than a
// frame of the slowest view the tests open.
constexpr int movePause = 300;

struct DisplayCloser
{
    void operator()(Display *display) const { XCloseDisplay(display); }
};
using DisplayConnection = std::unique_ptr<Display, DisplayCloser>;

DisplayConnection connectTo(const QString &display)
{
    return DisplayConnection(XOpenDisplay(display.toLocal8Bit().constData()));
}

XSizeHints sizeHints(const QString &display, quint64 window)
{
    XSizeHints hints = {};
    long supplied = 0;
    if (const DisplayConnection connection = connectTo(display))
        XGetWMNormalHints(connection.get(), Window(window), &hints, &supplied);
    return hints;
}

} // namespace

Desktop::Desktop(const QString &display)
    : xDisplay(display)
{
}

QString Desktop::run(const QString &program, const QStringList &arguments) const
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), xDisplay);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

QString Desktop::xdotool(const QStringList &arguments) const
{
    return run(QStringLiteral("xdotool"), arguments);
}

QList<quint64> Desktop::windowsOf(qint64 pid, int count, int timeoutMs) const
{
    return searchWindows({ QStringLiteral("--pid"), QString::number(pid) }, count, timeoutMs);
}

QList<quint64> Desktop::windowsNamed(const QString &title, int timeoutMs) const
{
    return searchWindows({ QStringLiteral("--name"), QLatin1Char('^') + title + QLatin1Char('$') },
                         1, timeoutMs);
}

QList<quint64> Desktop::searchWindows(const QStringList &criteria, int count, int timeoutMs) const
{
    QList<quint64> windows;
    QElapsedTimer timer;
    timer.start();
    do {
        windows.clear();
        const QString found = xdotool(QStringList { QStringLiteral("search"), QStringLiteral("--onlyvisible") } + criteria);
        for (const QString &line : found.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            windows.append(line.trimmed().toULongLong());
        if (windows.size() >= count)
            break;
        QThread::msleep(100);
    } while (timer.elapsed() < timeoutMs);
    return windows;
}

QRect Desktop::geometry(quint64 window) const
{
    const QString shell = xdotool({ QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"),
                                    QString::number(window) });
    auto value = [&shell](const char *name) {
        const QRegularExpression pattern(QStringLiteral("^%1=(-?\\d+)$").arg(QLatin1String(name)),
                                         QRegularExpression::MultilineOption);
        return pattern.match(shell).captured(1).toInt();
    };
    return QRect(value("X"), value("Y"), value("WIDTH"), value("HEIGHT"));
}

QString Desktop::title(quint64 window) const
{
    return xdotool({ QStringLiteral("getwindowname"), QString::number(window) }).trimmed();
}

bool Desktop::exists(quint64 window) const
{
    return !xdotool({ QStringLiteral("getwindowname"), QString::number(window) }).isEmpty();
}

QSize Desktop::minimumSize(quint64 window) const
{
    const XSizeHints hints = sizeHints(xDisplay, window);
    return hints.flags & PMinSize ? QSize(hints.min_width, hints.min_height) : QSize();
}

QSize Desktop::maximumSize(quint64 window) const
{
    const XSizeHints hints = sizeHints(xDisplay, window);
    return hints.flags & PMaxSize ? QSize(hints.max_width, hints.max_height) : QSize();
}

void Desktop::closeWindow(quint64 window) const
{
    const DisplayConnection connection = connectTo(xDisplay);
    if (!connection)
        return;
    Display *display = connection.get();
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = Window(window);
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, Window(window), False, NoEventMask, &event);
    XFlush(display);
}

void Desktop::key(const QString &keys) const
{
    xdotool({ QStringLiteral("key"), keys });
}

void Desktop::keyDown(const QString &keys) const
{
    xdotool({ QStringLiteral("keydown"), keys });
}

void Desktop::keyUp(const QString &keys) const
{
    xdotool({ QStringLiteral("keyup"), keys });
}

void Desktop::click(int button) const
{
    xdotool({ QStringLiteral("click"), QString::number(button) });
}

void Desktop::setAutoRepeat(bool on) const
{
    run(QStringLiteral("xset"), { QStringLiteral("r"), on ? QStringLiteral("on") : QStringLiteral("off") });
}

void Desktop::moveTo(const QPoint &position) const
{
    xdotool({ QStringLiteral("mousemove"), QString::number(position.x()), QString::number(position.y()) });
    QThread::msleep(movePause);
}

QImage Desktop::grab() const
{
    // The test's own connection reads the screen; other displays are not
    // grabbed.
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen || QString::fromLocal8Bit(qgetenv("DISPLAY")) != xDisplay)
        return QImage();
    return screen->grabWindow(0).toImage();
}
