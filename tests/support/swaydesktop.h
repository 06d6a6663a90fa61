#ifndef SWAYDESKTOP_H
#define SWAYDESKTOP_H

#include "saverprocess.h"

#include <QImage>
#include <QScopedPointer>
#include <QStringList>
#include <QTemporaryDir>

// A Wayland desktop of the test's own: sway on its headless backend, with
// outputs of 1280x720 on a plain desktop colour that the flame never shows,
// and XWayland. sway refuses to run as root; where the test is root, sway
// runs as nobody, and the test's clients reach its socket by its path.
// A virtual keyboard is plugged in for as long as the desktop runs, as a
// user's keyboard is: a client learns of the seat's keyboard as it starts.
class SwayDesktop
{
public:
    static constexpr QRgb desktopColour = 0xffff00ff;

    explicit SwayDesktop(int outputs = 2);
    ~SwayDesktop();

    bool isValid() const { return !socket.isEmpty(); }
    QString errors() const;

    // The environment of a client of this desktop: natively on Wayland, or
    // through XWayland.
    QStringList waylandClient() const;
    QStringList xwaylandClient() const;
    // XWayland's display, empty where it cannot be had.
    QString xwaylandDisplay() const { return xDisplay; }

    // The outputs' names, in sway's order.
    QStringList outputs() const;
    // What an output shows now; a null picture where it cannot be read.
    QImage grab(const QString &output) const;
    // Types the keys (wtype's -k names) on a virtual keyboard of their own.
    bool key(const QString &name) const;
    // Runs swaymsg with these arguments; its output, and whether it succeeded.
    QString swaymsg(const QStringList &arguments, bool *ok = nullptr) const;

private:
    QString runTool(const QString &program, const QStringList &arguments, bool *ok) const;

    QTemporaryDir scratch;
    QString runtime;        // sway's XDG_RUNTIME_DIR
    QString clientRuntime;  // its clients'
    QString socket;         // the Wayland socket's path
    QString ipc;            // sway's own
    QString xDisplay;
    QScopedPointer<GroupProcess> sway;
    QScopedPointer<GroupProcess> keyboard;
};

#endif // SWAYDESKTOP_H
