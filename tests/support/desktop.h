#ifndef DESKTOP_H
#define DESKTOP_H

#include "flamepicture.h"

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

// An X display seen and driven from outside, as a user would: windows found
// with xdotool, input sent through XTest. Every input call says whether the
// input was sent.
class Desktop
{
public:
    explicit Desktop(const QString &display = QString::fromLocal8Bit(qgetenv("DISPLAY")));

    QString display() const { return xDisplay; }

    // Visible windows of a process, waiting up to timeoutMs for at least
    // count of them.
    QList<quint64> windowsOf(qint64 pid, int count = 1, int timeoutMs = 20000) const;
    // Visible windows of this class (the program's name, for Qt's).
    QList<quint64> windowsOfClass(const QString &windowClass, int timeoutMs = 20000) const;
    // Visible windows with exactly this title (plain text, no regular
    // expression characters), waiting up to timeoutMs for one.
    QList<quint64> windowsNamed(const QString &title, int timeoutMs = 20000) const;
    QRect geometry(quint64 window) const;
    QString title(quint64 window) const;
    bool exists(quint64 window) const;

    // The size limits the window asks the window manager to keep.
    QSize minimumSize(quint64 window) const;
    QSize maximumSize(quint64 window) const;
    // What a window manager does when the user clicks the close box: asks
    // the window's client to close it (WM_DELETE_WINDOW).
    void closeWindow(quint64 window) const;
    // What any other client may do to any window: destroys it. False when
    // the request failed.
    bool destroyWindow(quint64 window) const;
    // The states a window manager keeps for the window (_NET_WM_STATE), by
    // their atoms' names.
    QStringList windowStates(quint64 window) const;
    // Sets them, as a window manager does; false when that failed.
    bool setWindowStates(quint64 window, const QStringList &states) const;

    // Waits until the window's client has handled everything sent to it
    // before: it answers a _NET_WM_PING from its event loop, in order with
    // its input. False when no answer came within timeoutMs.
    bool sync(quint64 window, int timeoutMs = 30000) const;
    // The window with the keyboard focus.
    quint64 focus() const;
    // The root window of the display's default screen.
    quint64 root() const;
    // How many connections to the display a process has open, as the
    // server's X-Resource extension tells; -1 where it cannot tell.
    int connectionsOf(qint64 pid) const;
    // Gives the window the keyboard focus, as a window manager gives it to a
    // dialog that has just opened; there is none on the test displays.
    bool giveFocus(quint64 window) const;
    // Waits until the window has the keyboard focus.
    bool waitForFocus(quint64 window, int timeoutMs = 20000) const;
    // Waits until the window's client is ready for input: the window has
    // the focus and its event loop runs.
    bool waitForInput(quint64 window) const { return waitForFocus(window) && sync(window); }

    bool key(const QString &keys) const;
    bool keyDown(const QString &keys) const;
    bool keyUp(const QString &keys) const;
    bool click(int button) const;
    // A key held down repeats its press unless auto-repeat is off.
    bool setAutoRepeat(bool on) const;
    // One pointer move. Given the window under the pointer, also waits for
    // that window's client to take it, so that it arrives as a move of its
    // own rather than merged with the next.
    bool moveTo(const QPoint &position, quint64 window = 0) const;

    // The whole screen, read from the X server (the test's own display).
    QImage grab() const;
    // Grabs the window's area of the screen until its picture differs from
    // the first grab: a moving flame changes it, a frozen one does not.
    // False when it stayed the same for timeoutMs.
    bool waitForChange(quint64 window, int timeoutMs = 30000) const;
    // Grabs the area of the screen (all of it when empty) until it shows
    // the flame, or for timeoutMs; returns the last picture.
    FlamePicture waitForFlame(const QRect &area = QRect(), int timeoutMs = 60000) const;

    // xdotool's standard output; ok tells whether it succeeded.
    QString xdotool(const QStringList &arguments, bool *ok = nullptr) const;

private:
    QList<quint64> searchWindows(const QStringList &criteria, int count, int timeoutMs) const;
    QString run(const QString &program, const QStringList &arguments, bool *ok = nullptr) const;

    QString xDisplay;
};

#endif // DESKTOP_H
