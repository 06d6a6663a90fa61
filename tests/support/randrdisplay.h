#ifndef RANDRDISPLAY_H
#define RANDRDISPLAY_H

#include "xserver.h"

#include <QColor>
#include <QList>
#include <QRect>
#include <QScopedPointer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// An X server of the test's own whose screens change while it runs, driven
// through RandR as a user's monitors, docks and remote sessions drive them:
// Xvfb, whose one output changes its mode, or a real Xorg with the dummy
// video driver (run as root), whose outputs go off and on. The desktop is
// one plain colour that the flame never shows.
class RandrDisplay
{
public:
    enum Server {
        Xvfb,       // output "screen", 1280x720, able to grow to 1920x1080
        Xorg,       // outputs DUMMY0 (1280x720) and DUMMY1 (off) to DUMMY15
    };
    static constexpr QRgb desktopColour = 0xffff00ff;

    // A change of the screens, as a user's hardware makes it.
    struct Change
    {
        QString name;
        QList<QStringList> xrandr;      // run in this order
        bool screensLeft;               // false: every output is off
    };
    // The changes the saver is put through on this server, in order, from
    // the screens it starts with.
    static QList<Change> changes(Server server);

    explicit RandrDisplay(Server server);
    ~RandrDisplay();

    bool isValid() const;
    QString display() const;
    QString errors() const { return problems; }

    // Runs xrandr on the display; false, with the reason in errors(), when
    // it fails.
    bool xrandr(const QStringList &arguments);
    // Makes the change; false, with the reason in errors(), when it fails.
    bool apply(const Change &change);
    // The monitors RandR lists now, in its order.
    QList<QRect> monitors();
    enum Cover {
        DesktopHidden,      // no pixel of the desktop shows
        FlameShown,         // and every screen shows the flame
    };
    // What keeps the process's windows from covering the screens as asked,
    // or an empty string: one visible window on each monitor, with that
    // monitor's geometry, and on every monitor no pixel of the desktop and,
    // for FlameShown, the flame.
    QString uncovered(qint64 pid, Cover cover = FlameShown);

private:
    QTemporaryDir scratch;
    QScopedPointer<XServer> server;
    QString problems;
};

#endif // RANDRDISPLAY_H
