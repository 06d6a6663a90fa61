/*
 * Looks at and drives an X display by two routes: child processes (xdotool, xset) for searches,
 * titles and input, and short-lived Xlib connections for properties, messages and events. The
 * object keeps just the display's name, so each call opens what it needs and closes it again.
 * Waiting is done by asking again through waitUntil, or, in sync() and waitForFocus(), by reading
 * events in waitForEvent. Those two select their events before they check the window's state, so
 * that no change slips in between. Pictures come from the test's own Qt screen instead, and are
 * judged by FlamePicture.
 */
#include "desktop.h"

#include "waituntil.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include <poll.h>

namespace {

// unique_ptr does not call its deleter on a null pointer, so a connection that failed to open
// needs no care here.
struct DisplayCloser
{
    void operator()(Display *display) const { XCloseDisplay(display); }
};
using DisplayConnection = std::unique_ptr<Display, DisplayCloser>;

DisplayConnection connectTo(const QString &display)
{
    // Null when the display cannot be opened; callers test for that before using it.
    return DisplayConnection(XOpenDisplay(display.toLocal8Bit().constData()));
}

XSizeHints sizeHints(const QString &display, quint64 window)
{
    // Zeroed, so that without a connection the flags stay 0 and the callers see no limits at all.
    XSizeHints hints = {};
    long supplied = 0;
    if (const DisplayConnection connection = connectTo(display))
        XGetWMNormalHints(connection.get(), Window(window), &hints, &supplied);
    return hints;
}

// Reads the connection's events until one meets the condition, for up to
// timeoutMs. A window that goes meanwhile never will: false then, as when
// the time is up.
bool waitForEvent(Display *display, Window window, const std::function<bool(const XEvent &)> &meets,
                  int timeoutMs)
{
    // The caller must have selected StructureNotifyMask on the window, or its DestroyNotify never
    // arrives and the wait lasts the full time.
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // Xlib may already have read events from the socket into its own queue, where poll()
        // cannot see them. The queue is therefore emptied before sleeping; XPending also sends
        // requests still in the output buffer.
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (meets(event))
                return true;
            if (event.type == DestroyNotify && event.xdestroywindow.window == window)
                return false;
        }
        pollfd descriptor = { ConnectionNumber(display), POLLIN, 0 };
        // Sleeps until the server sends something, at most 100 ms at a time and never past the
        // deadline: with 40 ms left it sleeps 40 ms at most.
        poll(&descriptor, 1, int(std::min<qint64>(100, deadline.remainingTime())));
    }
    return false;
}
} // namespace

Desktop::Desktop(const QString &display)
    : xDisplay(display)
{
}

QString Desktop::run(const QString &program, const QStringList &arguments, bool *ok) const
{
    QProcess process;
    // The child gets this object's display, which need not be the one the test itself runs on.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), xDisplay);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    const bool finished = process.waitForFinished(30000);
    // Success takes all three: done within 30 seconds, not crashed, exit code 0. A program that
    // could not be started fails the first. The output is returned in any case.
    if (ok)
        *ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

QString Desktop::xdotool(const QStringList &arguments, bool *ok) const
{
    return run(QStringLiteral("xdotool"), arguments, ok);
}

QList<quint64> Desktop::windowsOf(qint64 pid, int count, int timeoutMs) const
{
    return searchWindows({ QStringLiteral("--pid"), QString::number(pid) }, count, timeoutMs);
}

QList<quint64> Desktop::windowsOfClass(const QString &windowClass, int timeoutMs) const
{
    // xdotool takes the text as a regular expression; the anchors keep out classes that merely
    // contain the name.
    return searchWindows({ QStringLiteral("--class"), QLatin1Char('^') + windowClass + QLatin1Char('$') }, 1,
                         timeoutMs);
}

QList<quint64> Desktop::windowsNamed(const QString &title, int timeoutMs) const
{
    return searchWindows({ QStringLiteral("--name"), QLatin1Char('^') + title + QLatin1Char('$') },
                         1, timeoutMs);
}

QList<quint64> Desktop::searchWindows(const QStringList &criteria, int count, int timeoutMs) const
{
    QList<quint64> windows;
    waitUntil(
        [&] {
            // Runs once for each try, so the finds of the try before must go, or the same window
            // would be counted twice. When time runs out the list of the last try is returned,
            // perhaps empty or shorter than count.
            windows.clear();
            const QString found = xdotool(QStringList{ QStringLiteral("search"), QStringLiteral("--onlyvisible") }
                                          + criteria);
            for (const QString &line : found.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                windows.append(line.trimmed().toULongLong());
            return windows.size() >= count;
        },
        timeoutMs);
    return windows;
}

QRect Desktop::geometry(quint64 window) const
{
    const QString shell = xdotool({ QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"),
                                    QString::number(window) });
    // The output has one NAME=value pair a line, and the multiline option lets ^ and $ match at
    // each of them. "X=-12" gives -12, for a window partly off the screen. A name that is not
    // found captures nothing and gives 0.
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
    // The output is not trimmed here, unlike in title(): a bare newline is enough to count as
    // existing.
    return !xdotool({ QStringLiteral("getwindowname"), QString::number(window) }).isEmpty();
}

QSize Desktop::minimumSize(quint64 window) const
{
    const XSizeHints hints = sizeHints(xDisplay, window);
    // The numbers mean something only when the window has set the flag; otherwise the size
    // returned is an invalid QSize, not 0 x 0.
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
    // Format 32 makes the data an array of longs: the protocol's atom first, then a time stamp.
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the message to the client that created the
    // window. That client decides what happens next, so the window may still be there when this
    // returns.
    XSendEvent(display, Window(window), False, NoEventMask, &event);
    XFlush(display);
}

bool Desktop::destroyWindow(quint64 window) const
{
    bool ok = false;
    // xdotool's windowclose destroys the window outright; closeWindow() is the one that asks the
    // client.
    xdotool({ QStringLiteral("windowclose"), QString::number(window) }, &ok);
    return ok;
}

QStringList Desktop::windowStates(quint64 window) const
{
    QStringList states;
    const DisplayConnection connection = connectTo(xDisplay);
    if (!connection)
        return states;
    Display *display = connection.get();
    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char *data = nullptr;
    // Reads up to 64 items of 32 bits, that is 64 states. A window without the property gives
    // format 0, and the list stays empty.
    if (XGetWindowProperty(display, Window(window), XInternAtom(display, "_NET_WM_STATE", False), 0, 64, False,
                           XA_ATOM, &type, &format, &count, &left, &data)
            == Success
        && format == 32) {
        // Xlib hands over items of format 32 as longs, whatever the size of a long, so they can be
        // read as Atoms directly.
        const auto *atoms = reinterpret_cast<const Atom *>(data);
        for (unsigned long i = 0; i < count; ++i) {
            char *name = XGetAtomName(display, atoms[i]);
            states << QString::fromLatin1(name);
            XFree(name);
        }
    }
    XFree(data);
    return states;
}

bool Desktop::setWindowStates(quint64 window, const QStringList &states) const
{
    const DisplayConnection connection = connectTo(xDisplay);
    if (!connection)
        return false;
    Display *display = connection.get();
    std::vector<Atom> atoms;
    // False lets the server create an atom it does not know yet, so any name can be set.
    for (const QString &state : states)
        atoms.push_back(XInternAtom(display, state.toLatin1().constData(), False));
    // Replaces the whole list: states not named here are gone afterwards.
    XChangeProperty(display, Window(window), XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char *>(atoms.data()), int(atoms.size()));
    // windowStates() reads over a connection of its own, and the server keeps no order between two
    // connections. Waiting here until the change is made keeps that read from finding the old
    // list.
    XSync(display, False);
    // The same names in the same order are needed for true.
    return windowStates(window) == states;
}

bool Desktop::key(const QString &keys) const
{
    bool ok = false;
    xdotool({ QStringLiteral("key"), keys }, &ok);
    return ok;
}

bool Desktop::keyDown(const QString &keys) const
{
    // The key stays down on the server after xdotool has ended, until keyUp() lets it go.
    bool ok = false;
    xdotool({ QStringLiteral("keydown"), keys }, &ok);
    return ok;
}

bool Desktop::keyUp(const QString &keys) const
{
    bool ok = false;
    xdotool({ QStringLiteral("keyup"), keys }, &ok);
    return ok;
}

bool Desktop::click(int button) const
{
    bool ok = false;
    xdotool({ QStringLiteral("click"), QString::number(button) }, &ok);
    return ok;
}

bool Desktop::setAutoRepeat(bool on) const
{
    // The setting belongs to the server: it outlasts this call and holds for all its clients until
    // it is set again.
    bool ok = false;
    run(QStringLiteral("xset"), { QStringLiteral("r"), on ? QStringLiteral("on") : QStringLiteral("off") }, &ok);
    return ok;
}

bool Desktop::moveTo(const QPoint &position, quint64 window) const
{
    bool ok = false;
    xdotool({ QStringLiteral("mousemove"), QString::number(position.x()), QString::number(position.y()) }, &ok);
    // Window 0 stands for no window, and then nothing is waited for.
    return ok && (window == 0 || sync(window));
}

bool Desktop::sync(quint64 window, int timeoutMs) const
{
    const DisplayConnection connection = connectTo(xDisplay);
    if (!connection)
        return false;
    Display *display = connection.get();
    const Window root = DefaultRootWindow(display);
    // The answer goes to the root window, to whoever listens there for its
    // structure changes. A window that goes meanwhile will never answer.
    XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    XSelectInput(display, root, StructureNotifyMask);
    // Also brings the window's DestroyNotify, which ends the wait early.
    XSelectInput(display, Window(window), StructureNotifyMask);
    XWindowAttributes attributes;
    // Comes after the selection on purpose. A window already gone fails here; one that goes later
    // is reported by an event. The other way round, it could go unnoticed between the two steps.
    if (!XGetWindowAttributes(display, Window(window), &attributes))
        return false;
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
    // Numbers the pings of all Desktop objects in the process, so that a late answer to a ping
    // that timed out is not taken for the answer to this one.
    static long serial = 0;
    const long stamp = ++serial;

    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = Window(window);
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(ping);
    event.xclient.data.l[1] = stamp;
    event.xclient.data.l[2] = long(window);
    XSendEvent(display, Window(window), False, NoEventMask, &event);
    XFlush(display);

    // Other messages reach the root window too. Only one that carries back the ping atom, this
    // call's number and this window counts.
    const auto answered = [&](const XEvent &answer) {
        return answer.type == ClientMessage && answer.xclient.message_type == protocols
               && Atom(answer.xclient.data.l[0]) == ping && answer.xclient.data.l[1] == stamp
               && quint64(answer.xclient.data.l[2]) == window;
    };
    return waitForEvent(display, Window(window), answered, timeoutMs);
}

quint64 Desktop::focus() const
{
    // With -f xdotool names the very window that has the focus, without going up to a parent. No
    // output gives 0.
    return xdotool({ QStringLiteral("getwindowfocus"), QStringLiteral("-f") }).trimmed().toULongLong();
}

quint64 Desktop::root() const
{
    const DisplayConnection connection = connectTo(xDisplay);
    return connection ? DefaultRootWindow(connection.get()) : 0;
}

int Desktop::connectionsOf(qint64 pid) const
{
    const DisplayConnection connection = connectTo(xDisplay);
    int eventBase = 0, errorBase = 0;
    if (!connection || !XResQueryExtension(connection.get(), &eventBase, &errorBase))
        return -1;
    // Client 0 stands for all clients of the server; the mask asks for nothing but their process
    // ids.
    XResClientIdSpec everyClient { 0, XRES_CLIENT_ID_PID_MASK };
    long count = 0;
    XResClientIdValue *ids = nullptr;
    if (XResQueryClientIds(connection.get(), 1, &everyClient, &count, &ids) != Success)
        return -1;
    int connections = 0;
    // Each matching entry adds 1. Asked about the calling process, the connection opened above is
    // counted too.
    for (long i = 0; i < count; ++i)
        connections += XResGetClientPid(&ids[i]) == pid;
    XResClientIdsDestroy(count, ids);
    return connections;
}

bool Desktop::giveFocus(quint64 window) const
{
    bool ok = false;
    // With --sync xdotool returns only after the focus has arrived.
    xdotool({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window) }, &ok);
    return ok;
}

bool Desktop::waitForFocus(quint64 window, int timeoutMs) const
{
    const DisplayConnection connection = connectTo(xDisplay);
    if (!connection)
        return false;
    Display *display = connection.get();
    // The window's focus changes are told to this connection before the
    // focus is first asked for: none can come unseen between the two. A
    // window that goes meanwhile gets no focus.
    XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    XSelectInput(display, Window(window), FocusChangeMask | StructureNotifyMask);
    // Asks the server afresh at each call, so it tells the present state and not that of an event
    // that waited in the queue.
    const auto focused = [display, window] {
        Window focus = 0;
        int revertTo = 0;
        XGetInputFocus(display, &focus, &revertTo);
        return focus == Window(window);
    };
    if (focused())
        return true;
    // A FocusIn alone does not prove that this window holds the focus now, so the event only
    // prompts the question.
    const auto focusCame = [&](const XEvent &event) { return event.type == FocusIn && focused(); };
    // Asks once more after a failed wait, for a focus that came just as time ran out.
    return waitForEvent(display, Window(window), focusCame, timeoutMs) || focused();
}

QImage Desktop::grab() const
{
    // The test's own connection reads the screen; other displays are not
    // grabbed.
    QScreen *screen = QGuiApplication::primaryScreen();
    // A null image makes waitForChange() fail at once, while waitForFlame() goes on trying until
    // its time is up.
    if (!screen || QString::fromLocal8Bit(qgetenv("DISPLAY")) != xDisplay)
        return QImage();
    return screen->grabWindow(0).toImage();
}

bool Desktop::waitForChange(quint64 window, int timeoutMs) const
{
    // The geometry is asked for at each grab, so the picture follows a window that moves.
    const auto picture = [this, window] { return grab().copy(geometry(window)); };
    const QImage first = picture();
    return !first.isNull() && waitUntil([&] { return picture() != first; }, timeoutMs);
}

FlamePicture Desktop::waitForFlame(const QRect &area, int timeoutMs) const
{
    // A null picture is no flame. Each try replaces it, so after a timeout the caller still gets
    // the last one to describe.
    FlamePicture picture{ QImage() };
    waitUntil(
        [&] {
            const QImage screen = grab();
            picture = FlamePicture(area.isEmpty() ? screen : screen.copy(area));
            return picture.isFlame();
        },
        timeoutMs);
    return picture;
}
