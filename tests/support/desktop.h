#ifndef DESKTOP_H
#define DESKTOP_H

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

// An X display seen and driven from outside, as a user would: windows found
// with xdotool, input sent through XTest.
class Desktop
{
public:
    explicit Desktop(const QString &display = QString::fromLocal8Bit(qgetenv("DISPLAY")));

    QString display() const { return xDisplay; }

    // Visible windows of a process, waiting up to timeoutMs for at least
    // count of them.
    QList<quint64> windowsOf(qint64 pid, int count = 1, int timeoutMs = 10000) const;
    // Visible windows with exactly this title (plain text, no regular
    // expression characters), waiting up to timeoutMs for one.
    QList<quint64> windowsNamed(const QString &title, int timeoutMs = 10000) const;
    QRect geometry(quint64 window) const;
    QString title(quint64 window) const;
    bool exists(quint64 window) const;

    // The size limits the window asks the window manager to keep.
    QSize minimumSize(quint64 window) const;
    QSize maximumSize(quint64 window) const;
    // What a window manager does when the user clicks the close box: asks
    // the window's client to close it (WM_DELETE_WINDOW).
    void closeWindow(quint64 window) const;

    void key(const QString &keys) const;
    void keyDown(const QString &keys) const;
    void keyUp(const QString &keys) const;
    void click(int button) const;
    // A key held down repeats its press unless auto-repeat is off.
    void setAutoRepeat(bool on) const;
    // One pointer move; waits long enough for it to arrive as its own event.
    void moveTo(const QPoint &position) const;

    // The whole screen, read from the X server (the test's own display).
    QImage grab() const;

    QString xdotool(const QStringList &arguments) const;

private:
    QList<quint64> searchWindows(const QStringList &criteria, int count, int timeoutMs) const;
    QString run(const QString &program, const QStringList &arguments) const;

    QString xDisplay;
};

#endif // DESKTOP_H
